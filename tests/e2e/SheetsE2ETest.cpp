/*
 * Drives the program's sheets, preferences, About window and size readout through synthetic keys
 * and mouse moves, then checks each outcome by saving the picture and reading it back, or by
 * reading the settings file. Each test starts its own harness and program, waits for a window by a
 * title pattern before acting on it, and focuses the window that should get the keys. Results are
 * judged on saved files (identify's type and size, single pixels), on window titles and geometry,
 * and on settings keys.
 */
#include "E2EHarness.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>

TEST(SheetsE2E, DraggingTheCornerKnobShowsTheSizeAndResizesInOneUndoStep)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow(QStringLiteral("Untitled"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    h.focus(window);
    const QRect canvas = h.canvasExtents(window);
    ASSERT_EQ(canvas.size(), QSize(400, 300));

    // The corner knob's centre is 3 pixels beyond both edges; the new edge
    // lands 3 pixels short of where the mouse lets go.
    const QPoint knob = canvas.topLeft() + QPoint(403, 303);
    // Target minus knob is (100, 50), so the new edges land at 500 and 350 from the canvas's
    // top-left: the size the readout, the save and identify all expect.
    const QPoint target = canvas.topLeft() + QPoint(503, 353);
    h.mouseMove(knob.x(), knob.y());
    h.mouseDown(1);
    // Step i moves i/10 of the way, e.g. step 5 sits at knob + (50, 25); at i = 10 the integer
    // division lands exactly on the target.
    for (int i = 1; i <= 10; ++i)
        h.mouseMove(knob.x() + (target.x() - knob.x()) * i / 10, knob.y() + (target.y() - knob.y()) * i / 10);
    QStringList huds;
    // Polls until the readout shows; on timeout the message lists every window whose title ends in
    // "pixels".
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        huds = h.visibleWindows(QStringLiteral("^500 x 350 pixels$"));
        return !huds.isEmpty();
    })) << h.visibleWindows(QStringLiteral("pixels$")).join(QLatin1Char(' ')).toStdString();
    // Exactly one readout window is up during the drag.
    ASSERT_EQ(h.visibleWindows(QStringLiteral("pixels$")).size(), 1) << h.standardError().toStdString();
    EXPECT_EQ(h.windowName(huds.value(0)), QStringLiteral("500 x 350 pixels"));
    // It floats beside the mouse: below and to the right of it.
    const QRect hud = h.windowGeometry(huds.first());
    // Its left edge sits 20 to the right of the pointer and its bottom edge 35 below it, each
    // within 2 pixels.
    EXPECT_NEAR(hud.left(), target.x() + 20, 2);
    EXPECT_NEAR(hud.top() + hud.height(), target.y() + 35, 2);
    // The readout must vanish once the button is up, before the save.
    h.mouseUp(1);
    EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("pixels$")));

    const QString resized = h.saveAs(window, h.workDir() + QStringLiteral("/resized"));
    ASSERT_FALSE(resized.isEmpty()) << h.standardError().toStdString();
    EXPECT_EQ(h.identify(resized), QStringLiteral("PNG 500 350"));

    // One undo brings the old size back.
    h.focus(window);
    // A single undo restoring 400 x 300 shows that the ten moves of the drag formed one undo step.
    h.key(QStringLiteral("ctrl+z"));
    const QString undone = h.saveAs(window, h.workDir() + QStringLiteral("/undone"));
    ASSERT_FALSE(undone.isEmpty());
    EXPECT_EQ(h.identify(undone), QStringLiteral("PNG 400 300"));
    h.quitCleanly(window);
}

TEST(SheetsE2E, NewAsksForTheSizeAndMakesAPictureOfTheChosenPreset)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString first = h.waitForWindow(QStringLiteral("Untitled"));
    ASSERT_FALSE(first.isEmpty()) << h.standardError().toStdString();
    h.focus(first);
    h.key(QStringLiteral("ctrl+n"));
    const QString sheet = h.waitForWindow(QStringLiteral("^Picture Size$"));
    ASSERT_FALSE(sheet.isEmpty()) << h.standardError().toStdString();
    // The new document's window already exists while the sheet is open; the save below goes to it.
    const QString second = h.waitForWindow(QStringLiteral("Untitled 2"));
    ASSERT_FALSE(second.isEmpty());
    // The pop-up opens on 640 x 480 (the settings' size); the next preset
    // is 800 x 600.
    h.focus(sheet);
    // These keys follow the sheet's focus order: two Tabs reach the size pop-up, Down picks the
    // next preset, Return accepts.
    h.key(QStringLiteral("Tab"));
    h.key(QStringLiteral("Tab"));
    h.key(QStringLiteral("Down"));
    h.key(QStringLiteral("Return"));
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Picture Size$")));

    const QString saved = h.saveAs(second, h.workDir() + QStringLiteral("/preset"));
    ASSERT_FALSE(saved.isEmpty()) << h.standardError().toStdString();
    EXPECT_EQ(h.identify(saved), QStringLiteral("PNG 800 600"));
    // The last pixel of the 800 x 600 picture is white, so the whole new area is background.
    EXPECT_EQ(QImage(saved).pixelColor(799, 599), QColor(Qt::white));
    h.quitCleanly(second);
    // The chosen size is what the next sheet offers.
    QSettings settings(h.settingsFile(), QSettings::IniFormat);
    // Read after the program has quit, from the file it wrote.
    EXPECT_EQ(settings.value(QStringLiteral("HorizontalSize")).toInt(), 800);
    EXPECT_EQ(settings.value(QStringLiteral("VerticalSize")).toInt(), 600);
}

TEST(SheetsE2E, ResizeAtFiftyPercentTurns641By481Into320By240)
{
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    // Odd sizes make halving inexact: 641 x 0.5 = 320.5 and 481 x 0.5 = 240.5, which the check
    // below expects as 320 x 240.
    const QString picture = h.writeTestPicture(QStringLiteral("odd.png"), QSize(641, 481));
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("odd.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    h.focus(window);
    h.key(QStringLiteral("ctrl+e"));
    const QString sheet = h.waitForWindow(QStringLiteral("^Resize Picture$"));
    ASSERT_FALSE(sheet.isEmpty()) << h.standardError().toStdString();
    h.focus(sheet);
    // Select all first so the typed 50 replaces the field's value instead of adding to it; Tab
    // moves to the second field.
    h.key(QStringLiteral("ctrl+a"));
    h.type(QStringLiteral("50"));
    h.key(QStringLiteral("Tab"));
    h.key(QStringLiteral("ctrl+a"));
    h.type(QStringLiteral("50"));
    h.key(QStringLiteral("Return"));
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Resize Picture$")));

    const QString saved = h.saveAs(window, h.workDir() + QStringLiteral("/half"));
    ASSERT_FALSE(saved.isEmpty()) << h.standardError().toStdString();
    EXPECT_EQ(h.identify(saved), QStringLiteral("PNG 320 240"));
    // The centre of the halved picture must keep the colour (20, 120, 220).
    EXPECT_EQ(QImage(saved).pixelColor(160, 120), QColor(20, 120, 220));
    h.quitCleanly(window);
}

TEST(SheetsE2E, PreferencesSetTheFileTypeAntiAliasingAndAnUndoLimitForEveryDocument)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString first = h.waitForWindow(QStringLiteral("Untitled"));
    ASSERT_FALSE(first.isEmpty()) << h.standardError().toStdString();
    h.focus(first);
    h.key(QStringLiteral("ctrl+n"));
    const QString sheet = h.waitForWindow(QStringLiteral("^Picture Size$"));
    ASSERT_FALSE(sheet.isEmpty());
    h.focus(sheet);
    // Return accepts the sheet's default size.
    h.key(QStringLiteral("Return")); // 640 x 480
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Picture Size$")));
    const QString second = h.waitForWindow(QStringLiteral("Untitled 2"));
    ASSERT_FALSE(second.isEmpty());

    h.focus(second);
    h.key(QStringLiteral("ctrl+comma"));
    const QString preferences = h.waitForWindow(QStringLiteral("^General$"));
    ASSERT_FALSE(preferences.isEmpty()) << h.standardError().toStdString();
    h.focus(preferences);
    // The keys follow the preferences' focus order; ctrl+2 switches pane, and waiting for the
    // "Advanced" title makes sure the switch happened before typing.
    h.key(QStringLiteral("Down"));  // file type: PNG -> JPEG
    h.key(QStringLiteral("Tab"));
    h.key(QStringLiteral("space")); // anti-aliasing off
    h.key(QStringLiteral("ctrl+2"));
    ASSERT_FALSE(h.waitForWindow(QStringLiteral("^Advanced$")).isEmpty());
    h.key(QStringLiteral("ctrl+a"));
    h.type(QStringLiteral("1"));
    h.key(QStringLiteral("Return"));
    // The undo limit is the last setting made: once written, all are.
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        return QSettings(h.settingsFile(), QSettings::IniFormat).value(QStringLiteral("UndoLevels")).toInt() == 1;
    }));

    QSettings settings(h.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("FileType")).toString(), QStringLiteral("JPEG"));
    // The setting is stored as the string "false", not as a number.
    EXPECT_EQ(settings.value(QStringLiteral("AllowAntialias")).toString(), QStringLiteral("false"));
    EXPECT_EQ(settings.value(QStringLiteral("UndoLevels")).toInt(), 1);

    // In both documents only the last of two inversions can be undone: the
    // picture stays inverted once. Saves now write JPEG.
    int index = 0;
    // The first document was open before the preferences changed, so it checks that the new limit
    // reaches existing documents too.
    for (const QString& window : {first, second}) {
        SCOPED_TRACE(index);
        h.focus(window);
        // With one undo level, the second ctrl+z has nothing left to undo: a white picture
        // inverted twice and undone once stays black, and the 30 margin allows for JPEG's loss.
        h.key(QStringLiteral("ctrl+shift+i"));
        h.key(QStringLiteral("ctrl+shift+i"));
        h.key(QStringLiteral("ctrl+z"));
        h.key(QStringLiteral("ctrl+z"));
        const QString saved =
            h.saveAs(window, h.workDir() + QStringLiteral("/limited-%1").arg(index++), QStringLiteral("jpg"));
        ASSERT_FALSE(saved.isEmpty()) << h.standardError().toStdString();
        EXPECT_TRUE(h.identify(saved).startsWith(QStringLiteral("JPEG")));
        EXPECT_LT(qGray(QImage(saved).pixel(10, 10)), 30);
    }
    h.quitCleanly(first);
}

TEST(SheetsE2E, AboutShowsTheProgramsNameVersionAndCredits)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow(QStringLiteral("Untitled"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    h.focus(window);
    // alt+h then a reach About through the menu's keyboard access.
    h.key(QStringLiteral("alt+h"));
    h.key(QStringLiteral("a"));
    const QString about = h.waitForWindow(QStringLiteral("^About Velumo$"));
    ASSERT_FALSE(about.isEmpty()) << h.standardError().toStdString();
    // Name, version, copyright and credits are text on the window: many
    // dark pixels on a light background, once it has painted.
    int dark = 0;
    // The wait's result is not asserted here; the count it leaves is checked just after, so a
    // timeout still reports how many dark pixels were found.
    E2EHarness::waitUntil([&] {
        const QImage shot = h.screenshot(about);
        dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 100;
        return dark > 500;
    });
    EXPECT_GT(dark, 500);
    // Choosing About again brings back the same window, not a second one.
    h.focus(window);
    h.key(QStringLiteral("alt+h"));
    h.key(QStringLiteral("a"));
    // The window comes forward with the focus once the command is handled.
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        // getwindowfocus prints the focused window's id with a trailing newline, hence the trim
        // before comparing.
        return h.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == about;
    }));
    // Still one About window, not a second.
    EXPECT_EQ(h.visibleWindows(QStringLiteral("^About Velumo$")).size(), 1);
    h.quitCleanly(window);
}
