// The canvas on screens that a desktop scales (125 % to 200 %): what the
// user sees under the pointer is the pixel a click paints, at 100 % and at
// 400 % zoom.
#include "E2EHarness.h"

#include <QImage>
#include <QMap>
#include <QRect>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tall enough that the rows the test clicks lie clear of the canvas
// resizer's knobs, which straddle the canvas's edges.
constexpr QSize kPicture(24, 40);
constexpr int kRowsSeen = 6;

// Every pixel of the test picture has a colour of its own, so a grab of the
// screen tells which canvas pixel each device pixel shows.
QRgb colourOf(int x, int y)
{
    return qRgb(40 + 8 * x, 40 + 5 * y, 180);
}

QPoint pixelShownBy(QRgb seen)
{
    const int red = qRed(seen) - 40;
    const int green = qGreen(seen) - 40;
    if (qBlue(seen) != 180 || red < 0 || green < 0 || red % 8 != 0 || green % 5 != 0)
        return {-1, -1};
    const QPoint pixel(red / 8, green / 5);
    return QRect(QPoint(0, 0), kPicture).contains(pixel) ? pixel : QPoint(-1, -1);
}

QString writeColouredPicture(E2EHarness& h)
{
    QImage picture(kPicture, QImage::Format_ARGB32);
    for (int y = 0; y < kPicture.height(); ++y)
        for (int x = 0; x < kPicture.width(); ++x)
            picture.setPixel(x, y, colourOf(x, y));
    const QString path = h.workDir() + QStringLiteral("/ratio.png");
    return picture.save(path, "PNG") ? path : QString();
}

// Where each canvas pixel shows on a grab of the screen: the device pixels
// that show its colour, around the canvas's reported place.
struct ShownPicture {
    QImage grab;
    QMap<int, QRect> squares; // by y * width + x
    QRect square(int x, int y) const { return squares.value(y * kPicture.width() + x); }
    // Every pixel of the top rows shows as a whole square of zoom x zoom
    // device pixels, the squares side by side.
    bool showsEveryPixelAt(int zoom) const
    {
        const QRect first = square(0, 0);
        for (int y = 0; y < kRowsSeen; ++y)
            for (int x = 0; x < kPicture.width(); ++x)
                if (square(x, y) != QRect(first.topLeft() + QPoint(x, y) * zoom, QSize(zoom, zoom)))
                    return false;
        return true;
    }
};

ShownPicture grabPicture(E2EHarness& h, const QString& window)
{
    ShownPicture shown;
    shown.grab = h.screenshot();
    const QRect around = h.canvasExtents(window).adjusted(-4, -4, 4, 4) & shown.grab.rect();
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const QPoint pixel = pixelShownBy(shown.grab.pixel(x, y));
            if (pixel.x() >= 0) {
                QRect& square = shown.squares[pixel.y() * kPicture.width() + pixel.x()];
                square = square.isNull() ? QRect(x, y, 1, 1) : square.united(QRect(x, y, 1, 1));
            }
        }
    }
    return shown;
}

} // namespace

// At each ratio the picture is shown at 100 % and 400 %, and the pencil has
// its first width, 2 pixels: without smoothing its dot is the clicked pixel
// alone, on every column. Two device rows are
// clicked across the whole picture: the top row of the canvas's second pixel
// row on every device column that shows an even column, the bottom row of
// its fifth pixel row on every one that shows an odd column. The saved
// picture, read back by ImageMagick, holds black exactly on the pixels the
// grab showed under the pointer: a click that lands on a neighbour, left,
// right, above or below, leaves a mark where none may be.
//
// One screen scale and zoom per test: each case starts its own display and
// program, and on a slow machine nine of them in one test outlast its time.
namespace {

struct ScaleAndZoom {
    int dpi;
    int zoomSteps; // Ctrl+= presses from 100 %
    int zoom;      // device pixels per canvas pixel
};

class ScaledScreenE2E : public testing::TestWithParam<ScaleAndZoom> {};

} // namespace

TEST_P(ScaledScreenE2E, AClickOnEveryDeviceColumnPaintsThePixelShownUnderThePointer)
{
    const ScaleAndZoom c = GetParam();
    SCOPED_TRACE(testing::Message() << "Xft.dpi " << c.dpi << ", zoom " << c.zoom * 100 << " %");
    E2EHarness h;
    h.setScreenSize(QSize(2560, 1600));
    ASSERT_TRUE(h.startServer());
    ASSERT_TRUE(h.setScreenDpi(c.dpi));
    h.setSetting(QStringLiteral("AllowAntialias"), false);
    const QString picture = writeColouredPicture(h);
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("ratio.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    h.focus(window);
    for (int step = 0; step < c.zoomSteps; ++step)
        h.key(QStringLiteral("ctrl+equal"));
    ShownPicture shown;
    const bool settled = E2EHarness::waitUntil([&] {
        shown = grabPicture(h, window);
        return shown.showsEveryPixelAt(c.zoom);
    });
    ASSERT_TRUE(settled) << "the picture does not show as " << c.zoom << " x " << c.zoom
                         << " device pixels a pixel; pixel (0, 0) shows at " << shown.square(0, 0).x() << ","
                         << shown.square(0, 0).y() << " " << shown.square(0, 0).width() << "x"
                         << shown.square(0, 0).height() << ", pixel (23, 5) at " << shown.square(23, 5).x()
                         << "," << shown.square(23, 5).y() << " " << shown.square(23, 5).width() << "x"
                         << shown.square(23, 5).height() << ", the canvas reported at "
                         << h.canvasExtents(window).x() << "," << h.canvasExtents(window).y();

    // The clicks, each on a device pixel the grab shows as part of the
    // pixel it is meant to paint.
    const int evenRow = shown.square(0, 1).top();
    const int oddRow = shown.square(0, 4).bottom();
    std::vector<QPoint> clicks;
    for (int column = shown.square(0, 0).left(); column <= shown.square(kPicture.width() - 1, 0).right(); ++column) {
        const QPoint onEven = pixelShownBy(shown.grab.pixel(column, evenRow));
        const QPoint onOdd = pixelShownBy(shown.grab.pixel(column, oddRow));
        ASSERT_EQ(onEven.y(), 1) << "device column " << column;
        ASSERT_EQ(onOdd.y(), 4) << "device column " << column;
        clicks.push_back(onEven.x() % 2 == 0 ? QPoint(column, evenRow) : QPoint(column, oddRow));
    }
    ASSERT_EQ(int(clicks.size()), kPicture.width() * c.zoom);
    // Far apart one after the other, so that no two make a double click.
    QStringList input;
    const size_t half = (clicks.size() + 1) / 2;
    for (size_t i = 0; i < half; ++i)
        for (const size_t k : {i, i + half})
            if (k < clicks.size())
                input << QStringLiteral("mousemove") << QString::number(clicks[k].x())
                      << QString::number(clicks[k].y()) << QStringLiteral("click") << QStringLiteral("1");
    h.run(QStringLiteral("xdotool"), input);

    const QString saved = h.saveAs(window, h.workDir() + QStringLiteral("/clicked"));
    ASSERT_FALSE(saved.isEmpty()) << h.standardError().toStdString();
    const QImage back = h.decodeIndependently(saved);
    ASSERT_EQ(back.size(), kPicture);
    QStringList wrong;
    for (int y = 0; y < kPicture.height(); ++y)
        for (int x = 0; x < kPicture.width(); ++x) {
            const bool clicked = (y == 1 && x % 2 == 0) || (y == 4 && x % 2 == 1);
            const QRgb expected = clicked ? qRgb(0, 0, 0) : colourOf(x, y);
            if (back.pixel(x, y) != expected)
                wrong << QStringLiteral("(%1, %2) %3 (#%4)")
                             .arg(x)
                             .arg(y)
                             .arg(clicked ? "left unpainted" : "painted")
                             .arg(back.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
    h.quitCleanly(window);
}

INSTANTIATE_TEST_SUITE_P(ScalesAndZooms, ScaledScreenE2E,
    testing::Values(ScaleAndZoom{96, 0, 1}, ScaleAndZoom{120, 0, 1}, ScaleAndZoom{120, 2, 4}, ScaleAndZoom{144, 0, 1},
        ScaleAndZoom{144, 2, 4}, ScaleAndZoom{168, 0, 1}, ScaleAndZoom{168, 2, 4}, ScaleAndZoom{192, 0, 1},
        ScaleAndZoom{192, 2, 4}),
    [](const testing::TestParamInfo<ScaleAndZoom>& info) {
        return "Dpi" + std::to_string(info.param.dpi) + "Zoom" + std::to_string(info.param.zoom * 100);
    });
