// Zooming with the mouse as Linux programs do: the wheel with Ctrl held over
// the canvas zooms about the pointer, and the level pop-up follows; the
// keyboard's and the menu's zoom go on working beside it.
#include "E2EHarness.h"

#include <QImage>
#include <gtest/gtest.h>


namespace {

// A picture of 16 x 16 blocks, each of a colour of its own, from which the
// block under any screen pixel can be told.
constexpr int kBlock = 16;

QRgb blockColour(int column, int row)
{
    return qRgb(20 + column * 2, 10 + row * 3, 90);
}

// The block a screen colour belongs to; (-1, -1) for a colour of none.
QPoint blockOf(QRgb colour)
{
    const int column = (qRed(colour) - 20) / 2;
    const int row = (qGreen(colour) - 10) / 3;
    if (qBlue(colour) != 90 || column < 0 || row < 0 || blockColour(column, row) != (colour | 0xFF000000u))
        return {-1, -1};
    return {column, row};
}

QString writeBlocks(E2EHarness& h, const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, blockColour(x / kBlock, y / kBlock));
    const QString path = h.workDir() + QStringLiteral("/blocks.png");
    return picture.save(path, "PNG") ? path : QString();
}

// Turns the wheel over where the pointer is, one notch, with Ctrl held.
void ctrlWheel(E2EHarness& h, bool up)
{
    h.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
                                      up ? QStringLiteral("4") : QStringLiteral("5"), QStringLiteral("keyup"),
                                      QStringLiteral("ctrl")});
}

// Whether the level pop-up comes to show the level: it is named for what it
// is, "Zoom Level", and tells the level it shows as its description.
bool showsLevel(E2EHarness& h, const QString& window, const QString& level)
{
    return E2EHarness::waitUntil(
        [&] { return h.findControl(QStringLiteral("Zoom Level"), window).description == level; });
}

// The blocks under three screen points: one, 12 pixels right of it and 12
// below it.
struct Seen {
    QPoint at, right, below;
};

Seen blocksAround(E2EHarness& h, QPoint point)
{
    const QImage shot = h.screenshot();
    if (shot.isNull() || !shot.rect().contains(point + QPoint(12, 12)))
        return {{-1, -1}, {-1, -1}, {-1, -1}};
    return {blockOf(shot.pixel(point)), blockOf(shot.pixel(point + QPoint(12, 0))),
            blockOf(shot.pixel(point + QPoint(0, 12)))};
}

} // namespace

// The pixel under the pointer stays under it while the wheel zooms in and
// out; without Ctrl the wheel scrolls as before. The level pop-up shows each
// level, and Ctrl+0 and the View menu's Zoom In still set theirs.
TEST(ZoomGestureE2E, CtrlWheelZoomsAboutThePointerAndTheKeysAndTheMenuStillZoom)
{
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString picture = writeBlocks(h, QSize(1600, 1200));
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("blocks.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    h.focus(window);
    ASSERT_TRUE(showsLevel(h, window, QStringLiteral("100%")));

    // A block near the middle of what shows of the canvas, the pointer on
    // its centre.
    const QRect canvas = h.canvasExtents(window);
    const QRect shown = canvas.intersected(h.windowGeometry(window));
    ASSERT_FALSE(shown.isEmpty());
    const QPoint middle = shown.center() - canvas.topLeft();
    const QPoint block(middle.x() / kBlock, middle.y() / kBlock);
    const QPoint pointer = canvas.topLeft() + block * kBlock + QPoint(kBlock / 2, kBlock / 2);
    h.mouseMove(pointer.x(), pointer.y());
    Seen seen;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        seen = blocksAround(h, pointer);
        return seen.at == block;
    })) << "the picture did not show at 100%";
    // At 100% the points 12 pixels away lie in the next blocks.
    EXPECT_EQ(seen.right, block + QPoint(1, 0));
    EXPECT_EQ(seen.below, block + QPoint(0, 1));

    // In: 200%, each block 32 pixels wide, the same one under the pointer.
    ctrlWheel(h, true);
    EXPECT_TRUE(showsLevel(h, window, QStringLiteral("200%"))) << "the level pop-up did not follow";
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        seen = blocksAround(h, pointer);
        return seen.at == block && seen.right == block && seen.below == block;
    })) << "under the pointer: block " << seen.at.x() << "," << seen.at.y() << " instead of " << block.x() << ","
        << block.y();

    // Out again: 100%, and still that block.
    ctrlWheel(h, false);
    EXPECT_TRUE(showsLevel(h, window, QStringLiteral("100%")));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        seen = blocksAround(h, pointer);
        return seen.at == block && seen.right == block + QPoint(1, 0);
    })) << "under the pointer: block " << seen.at.x() << "," << seen.at.y();

    // Two notches in, then Ctrl+0: 100%; the View menu's Zoom In: 200%.
    ctrlWheel(h, true);
    ctrlWheel(h, true);
    EXPECT_TRUE(showsLevel(h, window, QStringLiteral("400%")));
    h.key(QStringLiteral("ctrl+0"));
    EXPECT_TRUE(showsLevel(h, window, QStringLiteral("100%"))) << "Ctrl+0";
    h.key(QStringLiteral("alt+v"));
    h.key(QStringLiteral("i"));
    EXPECT_TRUE(showsLevel(h, window, QStringLiteral("200%"))) << "View > Zoom In";

    // The plain wheel scrolls: the level stays.
    h.run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("5")});
    EXPECT_TRUE(showsLevel(h, window, QStringLiteral("200%")));
    h.quitCleanly(window);
}
