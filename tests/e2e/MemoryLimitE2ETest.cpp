// A long evening of edits under a memory limit: the program keeps its undo
// history within what it may use and never ends for want of memory.
#include "E2EHarness.h"
#include "MemoryGroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QSettings>
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The state of a menu item, or nothing when its menu did not show. The menu
// shows once the program has handled every key sent before.
std::optional<bool> menuItemEnabled(E2EHarness& h, const QString& window, const QString& menuKeys, const QString& item)
{
    h.focus(window);
    h.key(menuKeys);
    const AccessibleControl control = h.findControl(item);
    h.key(QStringLiteral("Escape"));
    return control.found ? std::optional<bool>(control.isEnabled()) : std::nullopt;
}

} // namespace

// 200 inversions of a 2000 x 1500 picture of noise (12 MB a step, none of it
// compressible) under a limit that holds only some dozens of steps, with no
// level limit: the program lives, the oldest steps go, the newest undo exactly.
TEST(MemoryLimitE2E, TwoHundredWholePictureEditsUnderAMemoryLimitNeverEndTheProgram)
{
    MemoryGroup group(1536 * MiB);
    if (!group.made()) {
        GTEST_SKIP() << group.whyNot().toStdString();
    }
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString picture = h.workDir() + QStringLiteral("/noise.png");
    {
        QImage noise(2000, 1500, QImage::Format_RGB32);
        QRandomGenerator random(55);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
        ASSERT_TRUE(noise.save(picture, "PNG", 0));
    }
    const QImage original = h.decodeIndependently(picture);
    const QImage negated = h.negatedIndependently(picture);
    ASSERT_FALSE(original.isNull());
    ASSERT_FALSE(negated.isNull());
    {
        QSettings settings(h.settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("UndoLevels"), 0); // only memory limits the history
    }
    const QString launcher = group.launcher(h.workDir());
    ASSERT_FALSE(launcher.isEmpty());
    ASSERT_TRUE(h.launch({picture}, launcher));
    const QString window = h.waitForWindow(QStringLiteral("noise.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid());
    const QPoint probe = canvas.topLeft() - h.windowGeometry(window).topLeft() + QPoint(7, 5);
    // The window may show a moment before its picture does. The noise has
    // arrived once neighbouring pixels differ, which a blank canvas's never do.
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        const QRgb here = h.screenPixel(window, probe);
        return here != h.screenPixel(window, probe + QPoint(1, 0))
               && here != h.screenPixel(window, probe + QPoint(0, 1));
    }));
    const QRgb plain = h.screenPixel(window, probe);

    h.focus(window);
    for (int i = 1; i <= 200; ++i) {
        h.key(QStringLiteral("ctrl+shift+i"));
        // Each edit shows before the next key: a user who waits for it. One
        // pixel tells, read often.
        ASSERT_TRUE(E2EHarness::waitUntil(
            [&] { return !h.isRunning() || (h.screenPixel(window, probe) == plain) == (i % 2 == 0); },
            E2EHarness::kDeadlineMs, 20))
            << "edit " << i;
        ASSERT_TRUE(h.isRunning()) << "ended at edit " << i << ": " << h.standardError().toStdString();
    }

    // 200 inversions: the picture as it was. The last undo gives its negation.
    const QString saved = h.saveAs(window, h.workDir() + QStringLiteral("/after"));
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    EXPECT_EQ(h.screenPixel(window, probe), plain);
    ASSERT_FALSE(saved.isEmpty()) << h.standardError().toStdString();
    EXPECT_EQ(h.decodeIndependently(saved), original);
    h.focus(window);
    h.key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.screenPixel(window, probe) != plain; }));
    const QString undone = h.saveAs(window, h.workDir() + QStringLiteral("/undone"));
    ASSERT_FALSE(undone.isEmpty());
    EXPECT_EQ(h.decodeIndependently(undone), negated);

    // The oldest steps are gone: undo gives out long before 200, within
    // four rounds of 40 quick undos. The edits left the history as large as
    // its budget, and the budget is what the system says the program may
    // still get: an undo may truly find no room beside the redo steps. It
    // is then refused with the memory message (the newest work stays
    // reachable by redo), and the user goes on undoing.
    bool undoGaveOut = false;
    for (int round = 0; round < 4 && !undoGaveOut; ++round) {
        h.focus(window);
        for (int i = 0; i < 40; ++i)
            h.key(QStringLiteral("ctrl+z"));
        // The menu shows once the round's undos are done, which on a busy
        // machine may take longer than one wait for it: it is opened again
        // until it shows.
        QString refusal;
        ASSERT_TRUE(E2EHarness::waitUntil(
            [&] {
                refusal = h.visibleWindows(QStringLiteral("^Velumo$")).value(0);
                if (!refusal.isEmpty() || !h.isRunning())
                    return true;
                const std::optional<bool> canUndo =
                    menuItemEnabled(h, window, QStringLiteral("alt+e"), QStringLiteral("Undo"));
                undoGaveOut = canUndo == false;
                return canUndo.has_value();
            },
            4 * E2EHarness::kDeadlineMs))
            << "round " << round << ": " << h.standardError().toStdString();
        ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
        if (refusal.isEmpty())
            continue;
        bool says = false;
        for (const AccessibleControl& control : h.shownControls(refusal))
            says = says || control.name.contains(QStringLiteral("Memory ran short: the change was not made."));
        EXPECT_TRUE(says) << "the alert among the undos is the memory message";
        h.focus(refusal);
        h.key(QStringLiteral("Return"));
        ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Velumo$")));
    }
    EXPECT_TRUE(undoGaveOut);
    EXPECT_TRUE(h.isRunning()) << h.standardError().toStdString();
    h.focus(window);
    h.key(QStringLiteral("ctrl+q"));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty());
    ASSERT_TRUE(h.clickControl(QStringLiteral("Don't Save"), alert));
    EXPECT_EQ(h.waitForExit(), 0) << h.standardError().toStdString();
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}
