// Undo memory on the real program: short pencil strokes on a 4000 x 3000
// picture must not each keep a copy of the picture, and under a memory
// limit undo and redo never lose the newest picture.
#include "E2EHarness.h"
#include "MemoryGroup.h"
#include "../support/ProcessMemory.h"
#include "../../platform/foundation/AddressSanitizer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Resident memory of a process in KiB, or -1.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Waits until the program's resident size (or what read tells) stops
// moving (three equal-ish readings in a row) and returns it; -1 when it
// never settles.
long settledResidentKiB(E2EHarness& h, int timeoutMs = 60000,
                        const std::function<long(qint64)>& read = residentKiB)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<long> readings;
    while (timer.elapsed() < timeoutMs && h.isRunning()) {
        readings.push_back(read(h.processId()));
        if (readings.size() >= 3) {
            const auto last = readings.end() - 3;
            const auto [low, high] = std::minmax_element(last, readings.end());
            if (*high - *low <= 256)
                return readings.back();
        }
        QThread::msleep(250);
    }
    return -1;
}

// Waits until the screen pixel is no longer the given colour.
bool waitForChange(E2EHarness& h, QPoint at, QRgb from, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && h.isRunning()) {
        const QImage shot = h.screenshot();
        if (!shot.isNull() && shot.rect().contains(at) && shot.pixel(at) != from)
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

TEST(UndoMemoryE2E, ShortStrokesOnALargePictureGrowMemoryByLittle)
{
    E2EHarness h;
    // The sanitizer's quarantine would keep freed memory resident.
    h.setEnvironment(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:quarantine_size_mb=0:intercept_tls_get_addr=0"));
    ASSERT_TRUE(h.startServer());
    const QString picture = h.writeTestPicture(QStringLiteral("large.png"), QSize(4000, 3000));
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("large.png"), 60000);
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    h.focus(window);

    // The canvas: the red top-left pixel of the blue picture.
    const QRgb blue = qRgb(20, 120, 220);
    QPoint origin(-1, -1);
    QElapsedTimer timer;
    timer.start();
    while (origin.x() < 0 && timer.elapsed() < 60000) {
        const QImage shot = h.screenshot();
        for (int y = 0; y + 1 < shot.height() && origin.x() < 0; ++y)
            for (int x = 0; x + 1 < shot.width(); ++x)
                if (shot.pixel(x, y) == qRgb(255, 0, 0) && shot.pixel(x + 1, y + 1) == blue) {
                    origin = QPoint(x, y);
                    break;
                }
        if (origin.x() < 0)
            QThread::msleep(200);
    }
    ASSERT_GE(origin.x(), 0) << "the picture is not on the screen";

    // Eleven short strokes with the pencil (the first tool), each seen on
    // the screen before the next; the first makes the one-time allocations
    // (the preview layer, the undo checkpoint).
    const auto stroke = [&](int i) {
        const QPoint a = origin + QPoint(20 + (i % 6) * 60, 20 + (i / 6) * 60);
        const QPoint b = a + QPoint(40, 10);
        h.mouseMove(a.x(), a.y());
        h.mouseDown(1);
        for (int s = 1; s <= 6; ++s)
            h.mouseMove(a.x() + (b.x() - a.x()) * s / 6, a.y() + (b.y() - a.y()) * s / 6);
        h.mouseUp(1);
        return waitForChange(h, (a + b) / 2, blue);
    };
    const long idle = settledResidentKiB(h);
    // The memory files the picture lives in count whether mapped or not.
    const long idleMemory = settledResidentKiB(h, 60000, processMemoryKiB);
    ASSERT_GT(idleMemory, 0);
    ASSERT_TRUE(stroke(0));
    // What the strokes keep is memory of the process's own: the pages of the
    // picture's memory file that a redraw maps count once, in the file, not
    // again each time a mapping shows them.
    const long before = settledResidentKiB(h, 60000, processMemoryKiB);
    ASSERT_GT(before, 0);
    // The first stroke keeps the picture for undo without a copy of it: it
    // costs the tiles it touched (at most two by two, in the picture and in
    // the preview layer) and little else.
    const long firstStroke = settledResidentKiB(h, 60000, processMemoryKiB) - idleMemory;
    const long touchedKiB = 2 * 4 * 64 * 64 * 4 / 1024;
    RecordProperty("first_stroke_KiB", int(firstStroke));
    EXPECT_LE(firstStroke, 4096 + touchedKiB) << "memory added by the first stroke, KiB";
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(stroke(i)) << "stroke " << i;
    const long after = settledResidentKiB(h, 60000, processMemoryKiB);
    ASSERT_GT(after, 0);
    const double perStrokeMiB = double(after - before) / 1024.0 / 10.0;
    RecordProperty("resident_per_stroke_KiB", int((after - before) / 10));
    EXPECT_LE(perStrokeMiB, 2.0) << "memory before " << before << " KiB, after " << after << " KiB";
    std::printf("resident with the picture open %ld KiB; memory after the first stroke %ld KiB, after ten more %ld KiB: "
                "%.2f MiB per stroke; the first stroke added %ld KiB of memory\n",
                idle, before, after, perStrokeMiB, firstStroke);

    // Undoing every stroke leaves nothing to save, and the first comes off.
    h.focus(window);
    for (int i = 0; i <= 10; ++i)
        h.key(QStringLiteral("ctrl+z"));
    const QPoint first = origin + QPoint(40, 25);
    QElapsedTimer undone;
    undone.start();
    while (h.screenPixel(QString(), first) != blue && undone.elapsed() < 60000)
        QThread::msleep(200);
    EXPECT_EQ(h.screenPixel(QString(), first), blue);
    h.quitCleanly(window);
}

namespace {

// The four corners of the flip picture, each a block of its own colour on
// noise: the block that shows at the top-left tells which flips were made.
// Big enough for the probe to fall in it at any zoom the window may open at.
constexpr int kCornerBlock = 96;
const QRgb kCornerColours[4] = {qRgb(230, 30, 30), qRgb(30, 200, 40), qRgb(30, 60, 230), qRgb(240, 220, 20)};

// Alternate flips (horizontal first) cycle through four states; the colour
// at the top-left in each: top-left, top-right, bottom-right, bottom-left.
QRgb topLeftAfterFlips(int flips)
{
    return kCornerColours[flips % 4];
}

QImage flipPicture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(70);
    for (int y = 0; y < size.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(picture.scanLine(y)), size.width());
    const QPoint corners[4] = {{0, 0},
                               {size.width() - kCornerBlock, 0},
                               {size.width() - kCornerBlock, size.height() - kCornerBlock},
                               {0, size.height() - kCornerBlock}};
    QPainter painter(&picture);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(corners[i], QSize(kCornerBlock, kCornerBlock)), QColor(kCornerColours[i]));
    return picture;
}

// Image > Flip Horizontal (or Vertical) by its keys, the letter once the
// menu shows; false when it never did.
bool flip(E2EHarness& h, const QString& window, bool horizontal)
{
    h.focus(window);
    h.key(QStringLiteral("alt+i"));
    if (!h.findControl(horizontal ? QStringLiteral("Flip Horizontal") : QStringLiteral("Flip Vertical")).found)
        return false;
    h.key(horizontal ? QStringLiteral("h") : QStringLiteral("v"));
    return true;
}

QRgb windowPixel(E2EHarness& h, const QString& window, QPoint at)
{
    const QImage shot = h.screenshot(window);
    return shot.rect().contains(at) ? shot.pixel(at) : 0;
}

} // namespace

// Under a memory limit that holds only a few whole-picture steps: 30 flips,
// 4 undos, 4 redos and a save write the picture after the 30 flips. The
// budget lets the oldest undo steps go, never the redo steps that lead back
// to the newest picture; an undo it cannot hold is refused with a message.
TEST(UndoMemoryE2E, UndoAndRedoUnderAMemoryLimitKeepTheNewestPicture)
{
#if defined(VELUMO_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer's shadow memory and quarantine do not fit the 1 GiB group";
#endif
    MemoryGroup group(qint64(1) << 30);
    if (!group.made()) {
        GTEST_SKIP() << group.whyNot().toStdString();
    }
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString picture = h.workDir() + QStringLiteral("/flips.png");
    ASSERT_TRUE(flipPicture(QSize(4000, 3000)).save(picture, "PNG", 0));
    // Thirty alternate flips are one of each: the picture turned half round.
    const QString turned = h.workDir() + QStringLiteral("/turned.png");
    int code = -1;
    h.run(QStringLiteral("convert"), {picture, QStringLiteral("-rotate"), QStringLiteral("180"), turned},
          E2EHarness::kDeadlineMs, &code);
    ASSERT_EQ(code, 0);
    const QImage expected = h.decodeIndependently(turned);
    ASSERT_FALSE(expected.isNull());
    h.setSetting(QStringLiteral("UndoLevels"), 0); // only memory limits the history
    const QString launcher = group.launcher(h.workDir());
    ASSERT_FALSE(launcher.isEmpty());
    ASSERT_TRUE(h.launch({picture}, launcher));
    const QString window = h.waitForWindow(QStringLiteral("flips.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid());
    const QPoint probe = canvas.topLeft() - h.windowGeometry(window).topLeft() + QPoint(7, 5);
    const auto shows = [&](int flips) {
        return E2EHarness::waitUntil([&] { return !h.isRunning() || windowPixel(h, window, probe) == topLeftAfterFlips(flips); });
    };
    ASSERT_TRUE(shows(0));

    for (int i = 1; i <= 30; ++i) {
        ASSERT_TRUE(flip(h, window, i % 2 == 1)) << "flip " << i;
        ASSERT_TRUE(shows(i)) << "flip " << i;
        ASSERT_TRUE(h.isRunning()) << "ended at flip " << i << ": " << h.standardError().toStdString();
    }

    // Each undo shows the picture one flip back, or is refused with the
    // memory message and the picture stays; each redo goes one flip on.
    int flips = 30;
    int refused = 0;
    for (int i = 0; i < 4; ++i) {
        h.focus(window);
        h.key(QStringLiteral("ctrl+z"));
        QString alert;
        ASSERT_TRUE(E2EHarness::waitUntil([&] {
            if (windowPixel(h, window, probe) == topLeftAfterFlips(flips - 1))
                return true;
            alert = h.visibleWindows(QStringLiteral("^Velumo$")).value(0);
            return !alert.isEmpty() || !h.isRunning();
        })) << "undo " << i + 1;
        ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
        if (alert.isEmpty()) {
            --flips;
            continue;
        }
        ++refused;
        bool says = false;
        for (const AccessibleControl& control : h.shownControls(alert))
            says = says || control.name.contains(QStringLiteral("Memory ran short: the change was not made."));
        EXPECT_TRUE(says) << "the alert after undo " << i + 1 << " is the memory message";
        h.focus(alert);
        h.key(QStringLiteral("Return"));
        ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Velumo$")));
        EXPECT_EQ(windowPixel(h, window, probe), topLeftAfterFlips(flips));
    }
    std::printf("undos under the limit: %d made, %d refused\n", 4 - refused, refused);
    RecordProperty("undos_refused", refused);
    h.focus(window);
    for (int i = 0; i < 4; ++i) {
        h.key(QStringLiteral("ctrl+shift+z"));
        if (flips < 30) {
            ++flips;
            ASSERT_TRUE(shows(flips)) << "redo " << i + 1;
        }
    }
    EXPECT_TRUE(h.visibleWindows(QStringLiteral("^Velumo$")).isEmpty()) << "no redo is refused";

    const QFileInfo before(picture);
    const QDateTime written = before.lastModified();
    h.key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        return !h.windowName(window).contains(QLatin1Char('*')) && QFileInfo(picture).lastModified() != written;
    })) << h.standardError().toStdString();
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    EXPECT_TRUE(h.decodeIndependently(picture) == expected) << "the file holds the picture after 30 flips";

    h.quitCleanly(window);
}
