// The program on a Wayland desktop (a headless sway with XWayland, as users
// run it): it starts as it does there, paints, opens and saves through its
// panels, and its pop-ups show at their buttons. The pointer is moved and
// pressed through the compositor, keys go to XWayland's focused window,
// controls are found by accessible name and what shows is read from the
// compositor's own screen.
#include "E2EHarness.h"
#include "KeyboardWalk.h"
#include "WaylandSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QRect>
#include <gtest/gtest.h>

#include <functional>

namespace {

std::string placeText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

bool isDark(QRgb pixel)
{
    return qGray(pixel) < 100;
}

// A Wayland desktop of 1920 x 1080 with the program's harness launching
// into it.
struct WaylandDesktop {
    explicit WaylandDesktop(WaylandSession::XServer xServer = WaylandSession::XServer::Beside,
                            const QStringList& alsoNeeded = {})
    {
        missing = WaylandSession::missingPrograms();
        for (const QString& program : alsoNeeded) {
            if (QStandardPaths::findExecutable(program).isEmpty())
                missing << program;
        }
        if (missing.isEmpty())
            ready = session.start(h, QSize(1920, 1080), xServer);
    }
    // The program started plainly, its "Untitled" window found on XWayland
    // and given the keyboard; empty when it never showed there.
    QString launchUntitled()
    {
        if (!h.launch())
            return {};
        const QString window = h.waitForWindow(QStringLiteral("^Untitled$"));
        if (!window.isEmpty())
            focus(window);
        return window;
    }
    // Gives the window the keyboard through the compositor, and waits until
    // XWayland has passed it on.
    void focus(const QString& window)
    {
        E2EHarness::waitUntil([&] {
            return session.focus(window) &&
                   h.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == window;
        });
    }
    bool clickControl(const QString& name, const QString& window)
    {
        const AccessibleControl control = h.findControl(name, window);
        if (control.found)
            session.click(control.centre());
        return control.found;
    }
    bool chooseControl(const QString& name, const QString& window)
    {
        return clickControl(name, window) && E2EHarness::waitUntil([&] { return h.findControl(name, window).isChecked(); });
    }
    // A file panel opened by the keys on the window, the path typed over
    // its proposed name and confirmed.
    bool throughPanel(const QString& window, const QString& keys, const QString& title, const QString& path)
    {
        QString panel;
        // A busy machine may show the window before it takes keys: the
        // shortcut goes again, a few times at most, until the panel shows.
        for (int attempt = 0; attempt < 3 && panel.isEmpty() && h.isRunning(); ++attempt) {
            focus(window);
            h.key(keys);
            panel = h.waitForWindow(QStringLiteral("^%1$").arg(title), attempt < 2 ? 10000 : E2EHarness::kDeadlineMs);
        }
        if (panel.isEmpty())
            return false;
        focus(panel);
        h.key(QStringLiteral("ctrl+a"));
        h.type(path);
        h.key(QStringLiteral("Return"));
        return h.waitForNoWindow(QStringLiteral("^%1$").arg(title));
    }

    // Ctrl+Q on the window: the program must end with 0 and no sanitizer
    // report.
    void quitCleanly(const QString& window)
    {
        focus(window);
        h.key(QStringLiteral("ctrl+q"));
        EXPECT_EQ(h.waitForExit(), 0);
        EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
    }

    WaylandSession session;
    E2EHarness h;
    QStringList missing;
    bool ready = false;
};

#define SKIP_WITHOUT_WAYLAND(desktop)                                                                                  \
    if (!(desktop).missing.isEmpty())                                                                                  \
        GTEST_SKIP() << "not installed: " << (desktop).missing.join(QStringLiteral(", ")).toStdString();              \
    ASSERT_TRUE((desktop).ready) << "the Wayland session did not start"

// Where a pop-up that opened shows, measured on grabs of the screen taken
// before and after it opened: its top edge is the first row below the
// button's top where a run of pixels changed, its left edge the first column
// of that run. The button's own pixels (its pressed look) do not count.
QRect openedArea(const QImage& before, const QImage& after, const QRect& button)
{
    if (before.isNull() || before.size() != after.size())
        return {};
    const auto changed = [&](int x, int y) { return !button.contains(x, y) && before.pixel(x, y) != after.pixel(x, y); };
    // A pop-up is wider and higher than this; a label repainted is not.
    constexpr int kRun = 80;
    for (int y = button.top(); y < after.height(); ++y) {
        int run = 0;
        for (int x = 0; x < after.width(); ++x) {
            run = changed(x, y) ? run + 1 : 0;
            if (run < kRun)
                continue;
            const int left = x - run + 1;
            int right = x;
            while (right + 1 < after.width() && changed(right + 1, y))
                ++right;
            int bottom = y;
            while (bottom + 1 < after.height() && changed(left + (right - left) / 2, bottom + 1))
                ++bottom;
            return QRect(QPoint(left, y), QPoint(right, bottom));
        }
    }
    return {};
}

} // namespace

// On a Wayland desktop the program is an X client of XWayland (its windows
// are X windows the compositor shows through XWayland), opens a picture
// through the Open panel, paints a stroke on it with the pencil and saves it
// through the Save panel: an independent decoder finds the picture with the
// stroke across it.
TEST(WaylandE2E, TheProgramRunsThroughXWaylandOpensPaintsAndSavesThroughItsPanels)
{
    WaylandDesktop desktop;
    SKIP_WITHOUT_WAYLAND(desktop);
    E2EHarness& h = desktop.h;
    const QString untitled = desktop.launchUntitled();
    ASSERT_FALSE(untitled.isEmpty()) << "no window on XWayland; " << h.standardError().toStdString();
    EXPECT_EQ(desktop.session.window(untitled).value(QStringLiteral("shell")).toString(), QStringLiteral("xwayland"));

    const QString picture = h.writeTestPicture(QStringLiteral("picture.png"), QSize(300, 200));
    ASSERT_TRUE(desktop.throughPanel(untitled, QStringLiteral("ctrl+o"), QStringLiteral("Open"), picture));
    const QString window = h.waitForWindow(QStringLiteral("picture.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    desktop.focus(window);

    ASSERT_TRUE(desktop.chooseControl(QStringLiteral("Pencil"), window));
    const QRect canvas = h.canvasExtents(window);
    ASSERT_FALSE(canvas.isEmpty());
    desktop.session.drag(canvas.topLeft() + QPoint(40, 100), canvas.topLeft() + QPoint(260, 100));

    const QString saved = h.workDir() + QStringLiteral("/painted");
    ASSERT_TRUE(desktop.throughPanel(window, QStringLiteral("ctrl+shift+s"), QStringLiteral("Save"), saved));
    ASSERT_TRUE(h.waitForFile(saved + QStringLiteral(".png")));
    const QImage image = h.decodeIndependently(saved + QStringLiteral(".png"));
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red)) << "the picture opened, the right way up";
    EXPECT_EQ(image.pixelColor(150, 30), QColor(20, 120, 220)) << "away from the stroke";
    int strokeColumns = 0;
    for (int x = 50; x <= 250; ++x) {
        bool dark = false;
        for (int y = 97; y <= 103; ++y)
            dark = dark || isDark(image.pixel(x, y));
        strokeColumns += dark ? 1 : 0;
    }
    EXPECT_EQ(strokeColumns, 201) << "the stroke runs along the drag";
    desktop.quitCleanly(window);
}

// The brush chooser and a group's pop-up (the window narrowed until the
// group folds into its drop-down button) hang from their buttons: on the
// screen, the pop-up's top edge lies just below the button and its left
// edge within the button's span.
TEST(WaylandE2E, ThePopUpsOfTheRibbonShowBelowTheirButtons)
{
    WaylandDesktop desktop;
    SKIP_WITHOUT_WAYLAND(desktop);
    E2EHarness& h = desktop.h;
    const QString window = desktop.launchUntitled();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();

    const auto opensBelow = [&](const QRect& button, const QString& inside) {
        // The pointer rests on the button first, so that only the pop-up
        // differs between the two grabs.
        desktop.session.moveTo(button.center());
        const QImage before = desktop.session.grab();
        desktop.session.press();
        desktop.session.release();
        ASSERT_TRUE(h.findControl(inside).found) << inside.toStdString() << " did not show";
        QRect popUp;
        E2EHarness::waitUntil([&] {
            popUp = openedArea(before, desktop.session.grab(), button);
            return !popUp.isNull();
        });
        SCOPED_TRACE("button " + placeText(button) + ", pop-up " + placeText(popUp));
        ASSERT_FALSE(popUp.isNull()) << "nothing opened on the screen";
        EXPECT_LE(std::abs(popUp.top() - (button.bottom() + 1)), 3) << "top edge just below the button";
        EXPECT_GE(popUp.left(), button.left() - 3) << "left edge within the button's span";
        EXPECT_LE(popUp.left(), button.right()) << "left edge within the button's span";
        // Closed again by the key that closes it, for the next one.
        h.key(QStringLiteral("Escape"));
        ASSERT_TRUE(E2EHarness::waitUntil([&] { return !h.findControl(inside, QString(), 3000).found; }));
    };

    ASSERT_NO_FATAL_FAILURE(
        opensBelow(h.controlExtents(QStringLiteral("Choose Brush"), window), QStringLiteral("Charcoal Brush")));

    // Narrowed by the compositor, as a user drags a floating window's edge.
    ASSERT_TRUE(desktop.session.command(
        QStringLiteral("[id=%1] floating enable, resize set 760 700, move position 100 100").arg(window)));
    AccessibleControl group;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        for (const AccessibleControl& control : h.shownControls(window)) {
            if (control.name == QLatin1String("Image") && control.role == QLatin1String("push button")) {
                group = control;
                return true;
            }
        }
        return false;
    })) << "the Image group did not fold into its button";
    ASSERT_NO_FATAL_FAILURE(opensBelow(group.extents, QStringLiteral("Choose Selection Tool")));
    desktop.quitCleanly(window);
}

namespace {

// Where the compositor put a window's content, from its tree: the window's
// rectangle with its decorations, and the content's place inside it.
QPoint contentOrigin(const QJsonObject& window)
{
    const QJsonObject rect = window.value(QStringLiteral("rect")).toObject();
    const QJsonObject inside = window.value(QStringLiteral("window_rect")).toObject();
    return {rect.value(QStringLiteral("x")).toInt() + inside.value(QStringLiteral("x")).toInt(),
            rect.value(QStringLiteral("y")).toInt() + inside.value(QStringLiteral("y")).toInt()};
}

bool toolkitRunsOnWayland()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

} // namespace

// Where the compositor runs no X server, the program is a Wayland client of
// its own, and its Open panel opens and closes on a seat that has no
// keyboard (the shortcut comes from a virtual keyboard that goes again).
TEST(WaylandE2E, WithoutAnXServerTheProgramRunsOnWaylandAndItsOpenPanelOpensAndCloses)
{
    if (!toolkitRunsOnWayland())
        GTEST_SKIP() << "not installed: the toolkit's Wayland platform";
    WaylandDesktop desktop(WaylandSession::XServer::None, {QStringLiteral("wtype")});
    SKIP_WITHOUT_WAYLAND(desktop);
    E2EHarness& h = desktop.h;
    WaylandSession& session = desktop.session;
    ASSERT_TRUE(h.launch());
    QJsonObject window;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        const QList<QJsonObject> windows = session.windowsOf(h.processId());
        window = windows.value(0);
        return windows.size() == 1 && window.value(QStringLiteral("name")).toString() == QLatin1String("Untitled") &&
               h.findControl(E2EHarness::kCanvasName, QString(), 1000).found;
    })) << h.standardError().toStdString();
    EXPECT_EQ(window.value(QStringLiteral("shell")).toString(), QStringLiteral("xdg_shell"));
    const qint64 program = h.processId();

    // The virtual keyboard comes with the keys and goes with them: the
    // program must take it (ask for its events, read its key map) before
    // they come, so the keyboard waits a moment before it types, and a
    // shortcut that was still missed goes again (a few times at most) until
    // its effect shows.
    const auto shortcutUntil = [&](const QString& key, const std::function<bool()>& effect) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            session.keys({QStringLiteral("-s"), QStringLiteral("300"), QStringLiteral("-M"), QStringLiteral("ctrl"), key,
                          QStringLiteral("-m"), QStringLiteral("ctrl")});
            if (E2EHarness::waitUntil(effect, attempt < 4 ? 10000 : E2EHarness::kDeadlineMs))
                return true;
        }
        return false;
    };
    QJsonObject panel;
    ASSERT_TRUE(shortcutUntil(QStringLiteral("o"), [&] {
        for (const QJsonObject& shown : session.windowsOf(program)) {
            if (shown.value(QStringLiteral("name")).toString() == QLatin1String("Open"))
                panel = shown;
        }
        return !panel.isEmpty();
    })) << "the Open panel did not show; " << h.standardError().toStdString();
    // A Wayland client does not know where its windows are: the extents it
    // reports are within the window. A panel may show before it takes input,
    // and on a busy machine its first layout may still move: while it stays,
    // the click goes again (a few times at most) from a fresh look at it.
    const auto openPanel = [&] {
        for (const QJsonObject& shown : session.windowsOf(program)) {
            if (shown.value(QStringLiteral("name")).toString() == QLatin1String("Open"))
                return shown;
        }
        return QJsonObject();
    };
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        panel = openPanel();
        if (panel.isEmpty())
            break;
        const AccessibleControl cancel = h.findControl(QStringLiteral("Cancel"));
        ASSERT_TRUE(cancel.found);
        session.click(contentOrigin(panel) + cancel.centre());
        closed = E2EHarness::waitUntil([&] { return session.windowsOf(program).size() == 1; },
                                       attempt < 4 ? 10000 : E2EHarness::kDeadlineMs);
    }
    EXPECT_TRUE(closed || openPanel().isEmpty()) << "the Open panel stayed; " << h.standardError().toStdString();

    // Ended (its process gone, or left for the harness to collect).
    const QString status = QStringLiteral("/proc/%1/stat").arg(program);
    EXPECT_TRUE(shortcutUntil(QStringLiteral("q"), [&] {
        QFile stat(status);
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }));
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}

namespace {

// True once the window's geometry has stayed the same for a second.
bool waitForSteadyGeometry(E2EHarness& h, const QString& window)
{
    QRect last;
    return E2EHarness::waitUntilSteady([&] {
        const QRect now = h.windowGeometry(window);
        const bool same = now == last;
        last = now;
        return same;
    });
}

} // namespace

// The ribbon's pop-ups take the keys on a Wayland desktop as on X, though
// the compositor keeps the keyboard on the window: the brush chooser opens
// with Space, its group tabs go by with the arrows, Tab reaches a brush and
// Space chooses it; in the narrow layout the Shapes group's pop-up does the
// same for a shape. Escape closes each and the keys are back on its button.
TEST(WaylandE2E, ThePopUpsOfTheRibbonTakeTheKeysFromTheKeyboardAlone)
{
    WaylandDesktop desktop;
    SKIP_WITHOUT_WAYLAND(desktop);
    E2EHarness& h = desktop.h;
    const QString window = desktop.launchUntitled();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    KeyboardWalk walk{h, {}};

    ASSERT_TRUE(walk.reaches(QStringLiteral("Tab"), QStringLiteral("Choose Brush"))) << walk.path();
    h.key(QStringLiteral("space"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.focusedControl().name != QLatin1String("Choose Brush"); }))
        << "the keyboard stayed on the ribbon";
    // The groups' tabs: the arrows to the Ink group, Space shows it.
    ASSERT_TRUE(walk.reaches(QStringLiteral("Tab"), QStringLiteral("Sketch"))) << walk.path();
    ASSERT_TRUE(walk.reaches(QStringLiteral("Right"), QStringLiteral("Ink"), 8)) << walk.path();
    h.key(QStringLiteral("space"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.findControl(QStringLiteral("Ink")).isSelected(); }));
    ASSERT_TRUE(walk.reaches(QStringLiteral("Tab"), QStringLiteral("Ink Pen Brush"))) << walk.path();
    h.key(QStringLiteral("space"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.findControl(QStringLiteral("Brushes"), window).isChecked(); }))
        << "no brush was chosen";
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.focusedControl().name == QLatin1String("Choose Brush"); }))
        << "the keys are back on the chooser's button";

    // Opened again and closed with Escape.
    h.key(QStringLiteral("space"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.focusedControl().name != QLatin1String("Choose Brush"); }));
    h.key(QStringLiteral("Escape"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !h.findControl(QStringLiteral("Ink Pen Brush"), QString(), 3000).found; }));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.focusedControl().name == QLatin1String("Choose Brush"); }));

    // Narrowed until the Shapes group folds into its button.
    ASSERT_TRUE(desktop.session.command(
        QStringLiteral("[id=%1] floating enable, resize set 760 700, move position 100 100").arg(window)));
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        for (const AccessibleControl& control : h.shownControls(window)) {
            if (control.name == QLatin1String("Shapes") && control.role == QLatin1String("push button"))
                return true;
        }
        return false;
    })) << "the Shapes group did not fold into its button";
    // A pop-up closes when its window moves away from under it; on a loaded
    // machine the compositor may still be placing the window.
    ASSERT_TRUE(waitForSteadyGeometry(h, window)) << "the window never came to rest";
    desktop.focus(window);
    ASSERT_TRUE(walk.reaches(QStringLiteral("Tab"), QStringLiteral("Shapes"))) << walk.path();
    h.key(QStringLiteral("space"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.focusedControl().name != QLatin1String("Shapes"); }))
        << "the keyboard stayed on the ribbon";
    ASSERT_TRUE(walk.reaches(QStringLiteral("Tab"), QStringLiteral("Line"))) << walk.path();
    AccessibleControl now = h.focusedControl();
    for (int step = 0; step < 40 && now.name != QLatin1String("Heart"); ++step) {
        const AccessibleControl next = walk.press(QStringLiteral("Right"), now);
        if (next.extents == now.extents)
            now = walk.press(QStringLiteral("Down"), now);
        else
            now = next;
    }
    ASSERT_EQ(now.name, QStringLiteral("Heart")) << walk.path();
    // Chosen, the shape closes the pop-up; opened again, it shows the heart
    // chosen.
    h.key(QStringLiteral("space"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.focusedControl().name == QLatin1String("Shapes"); })) << walk.path();
    h.key(QStringLiteral("space"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.findControl(QStringLiteral("Heart"), QString(), 5000).isChecked(); }));
    h.key(QStringLiteral("Escape"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !h.findControl(QStringLiteral("Heart"), QString(), 3000).found; }))
        << "Escape closed the Shapes pop-up";
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.focusedControl().name == QLatin1String("Shapes"); }))
        << "the keys are back on the group's button";
    desktop.quitCleanly(window);
}

namespace {

// A window's rectangle in the compositor's tree (its decorations included).
QRect rectOf(const QJsonObject& window)
{
    const QJsonObject rect = window.value(QStringLiteral("rect")).toObject();
    return {rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
            rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()};
}

} // namespace

// A tiling compositor places the windows it manages itself, a dialog in
// the middle of the screen whatever window it belongs to. With two windows
// side by side, each window's sheets and close alert show over that window,
// where its user looks, take the keyboard while they are up (their fields,
// Return and Escape work from the keyboard alone) and give it back to their
// window when they close: its own shortcuts work again at once.
TEST(WaylandE2E, TheSheetsAndAlertsOfTwoWindowsSideBySideShowOverTheirOwnWindowAndTakeItsKeys)
{
    WaylandDesktop desktop;
    SKIP_WITHOUT_WAYLAND(desktop);
    E2EHarness& h = desktop.h;
    const QString first = desktop.launchUntitled();
    ASSERT_FALSE(first.isEmpty()) << h.standardError().toStdString();

    // The keys go to the X window that has XWayland's focus; a window of
    // the compositor's own (not a dialog the program placed) is also the one
    // the compositor has focused, so the keyboard of the desktop reaches it.
    const auto keyboardIsWith = [&](const QString& window, bool ofTheCompositor) {
        return E2EHarness::waitUntil([&] {
            return h.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == window &&
                   (!ofTheCompositor || desktop.session.window(window).value(QStringLiteral("focused")).toBool());
        });
    };
    // A dialog that shows for the window lies within the window's rectangle
    // (placed once it has its size, and its window once the compositor tiled
    // it, which may settle a moment after they map) and has the keyboard.
    const auto showsOver = [&](const QString& window, const QString& title) {
        const QString dialog = h.waitForWindow(QStringLiteral("^%1$").arg(title));
        ASSERT_FALSE(dialog.isEmpty()) << title.toStdString() << " did not show";
        QRect shown;
        QRect over;
        const bool inside = E2EHarness::waitUntil([&] {
            shown = h.windowGeometry(dialog);
            over = rectOf(desktop.session.window(window));
            return !shown.isEmpty() && over.contains(shown);
        });
        EXPECT_TRUE(inside) << title.toStdString() << " at " << placeText(shown) << ", its window at "
                            << placeText(over);
        ASSERT_TRUE(keyboardIsWith(dialog, false)) << title.toStdString() << " did not take the keyboard";
    };
    // Closed by the key that closes it: the keyboard is the window's again.
    const auto closesWith = [&](const QString& window, const QString& title, const QString& key) {
        h.key(key);
        ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^%1$").arg(title)));
        ASSERT_TRUE(keyboardIsWith(window, true)) << "the keyboard did not come back from " << title.toStdString();
    };
    const auto canvasBecomes = [&](const QString& window, const QSize& size) {
        QSize shown;
        const bool became = E2EHarness::waitUntil([&] {
            shown = h.canvasExtents(window, 5000).size();
            return shown == size;
        });
        EXPECT_TRUE(became) << "the picture shows at " << shown.width() << " x " << shown.height();
        return became;
    };
    // Half the picture's size, typed into the resize sheet's two fields.
    const auto typeHalf = [&] {
        h.key(QStringLiteral("ctrl+a"));
        h.type(QStringLiteral("50"));
        h.key(QStringLiteral("Tab"));
        h.key(QStringLiteral("ctrl+a"));
        h.type(QStringLiteral("50"));
    };

    // Ctrl+N opens the second window with its size sheet over it, beside
    // the first one as the compositor tiles them; the sheet's Return takes
    // the size it proposes.
    const QStringList before = h.visibleWindows();
    h.key(QStringLiteral("ctrl+n"));
    QString second;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        for (const QString& shown : h.visibleWindows(QStringLiteral("^Untitled 2$")))
            if (!before.contains(shown))
                second = shown;
        return !second.isEmpty();
    })) << h.visibleWindows().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        const QRect left = rectOf(desktop.session.window(first));
        const QRect right = rectOf(desktop.session.window(second));
        return !left.isEmpty() && !right.isEmpty() && !left.intersects(right);
    }));
    ASSERT_NO_FATAL_FAILURE(showsOver(second, QStringLiteral("Picture Size")));
    ASSERT_NO_FATAL_FAILURE(closesWith(second, QStringLiteral("Picture Size"), QStringLiteral("Return")));

    for (const QString& window : {first, second}) {
        SCOPED_TRACE(window == first ? "the first window" : "the second window");
        // The user picks the window.
        desktop.focus(window);
        const QSize size = h.canvasExtents(window).size();
        ASSERT_FALSE(size.isEmpty());
        const QSize half(size.width() / 2, size.height() / 2);

        // Typed into and cancelled: the picture stays as it was.
        h.key(QStringLiteral("ctrl+e"));
        ASSERT_NO_FATAL_FAILURE(showsOver(window, QStringLiteral("Resize Picture")));
        typeHalf();
        ASSERT_NO_FATAL_FAILURE(closesWith(window, QStringLiteral("Resize Picture"), QStringLiteral("Escape")));
        EXPECT_EQ(h.canvasExtents(window).size(), size);
        // Typed into and confirmed: the picture takes the size typed.
        h.key(QStringLiteral("ctrl+e"));
        ASSERT_NO_FATAL_FAILURE(showsOver(window, QStringLiteral("Resize Picture")));
        typeHalf();
        ASSERT_NO_FATAL_FAILURE(closesWith(window, QStringLiteral("Resize Picture"), QStringLiteral("Return")));
        ASSERT_TRUE(canvasBecomes(window, half));
        // The window's own shortcuts: undone, and done again.
        h.key(QStringLiteral("ctrl+z"));
        ASSERT_TRUE(canvasBecomes(window, size));
        h.key(QStringLiteral("ctrl+shift+z"));
        ASSERT_TRUE(canvasBecomes(window, half));

        // Edited, the window asks before it closes; Escape keeps it open.
        h.key(QStringLiteral("ctrl+w"));
        ASSERT_NO_FATAL_FAILURE(showsOver(window, QStringLiteral("Velumo")));
        ASSERT_NO_FATAL_FAILURE(closesWith(window, QStringLiteral("Velumo"), QStringLiteral("Escape")));
    }

    // Quitting asks for each picture, each alert with the keyboard; neither
    // picture is kept (Ctrl+D is "Don't Save").
    h.key(QStringLiteral("ctrl+q"));
    QStringList answered;
    for (int asked = 0; asked < 2; ++asked) {
        QString alert;
        ASSERT_TRUE(E2EHarness::waitUntil([&] {
            for (const QString& shown : h.visibleWindows(QStringLiteral("^Velumo$")))
                if (!answered.contains(shown))
                    alert = shown;
            return !alert.isEmpty();
        })) << "no alert asked about the picture";
        ASSERT_TRUE(keyboardIsWith(alert, false)) << "the alert did not take the keyboard";
        h.key(QStringLiteral("ctrl+d"));
        answered << alert;
        ASSERT_TRUE(E2EHarness::waitUntil([&] { return !h.isRunning() || !h.visibleWindows().contains(alert); }));
    }
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}

// A user who has the toolkit run on Wayland itself (QT_QPA_PLATFORM=wayland)
// on a desktop that also runs XWayland: the brush chooser is a pop-up of the
// window, which the compositor places at its button, not a window it
// places where it likes.
TEST(WaylandE2E, OnWaylandItselfTheBrushChooserHangsFromItsButton)
{
    if (!toolkitRunsOnWayland())
        GTEST_SKIP() << "not installed: the toolkit's Wayland platform";
    WaylandDesktop desktop(WaylandSession::XServer::Beside, {QStringLiteral("wtype")});
    SKIP_WITHOUT_WAYLAND(desktop);
    E2EHarness& h = desktop.h;
    WaylandSession& session = desktop.session;
    h.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    ASSERT_TRUE(h.launch());
    QJsonObject window;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        const QList<QJsonObject> windows = session.windowsOf(h.processId());
        window = windows.value(0);
        return windows.size() == 1 && window.value(QStringLiteral("name")).toString() == QLatin1String("Untitled") &&
               h.findControl(E2EHarness::kCanvasName, QString(), 1000).found;
    })) << h.standardError().toStdString();
    ASSERT_EQ(window.value(QStringLiteral("shell")).toString(), QStringLiteral("xdg_shell"));

    // A Wayland client reports its controls within its window. The button's
    // place on the screen counts once it holds still over a grab of the
    // screen: the compositor may still be fitting the new window into its
    // tile, and the program laying out its controls for the size it got.
    const auto placeOfButton = [&] {
        const AccessibleControl chooser = h.findControl(QStringLiteral("Choose Brush"), QString(), 5000);
        const QList<QJsonObject> windows = session.windowsOf(h.processId());
        return chooser.found && windows.size() == 1 ? chooser.extents.translated(contentOrigin(windows.first())) : QRect();
    };
    QRect button;
    QImage before;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        const QRect first = placeOfButton();
        if (first.isNull())
            return false;
        session.moveTo(first.center());
        before = session.grab();
        button = placeOfButton();
        return button == first && !before.isNull();
    })) << "the brush chooser's button did not come to rest";
    session.press();
    session.release();
    // It stays up however late the busy compositor is with the window's
    // frames.
    QRect popUp;
    E2EHarness::waitUntil([&] {
        popUp = openedArea(before, session.grab(), button);
        return !popUp.isNull();
    });
    SCOPED_TRACE("button " + placeText(button) + ", pop-up " + placeText(popUp));
    ASSERT_FALSE(popUp.isNull()) << "nothing opened on the screen";
    EXPECT_LE(std::abs(popUp.top() - (button.bottom() + 1)), 3) << "top edge just below the button";
    EXPECT_GE(popUp.left(), button.left() - 3) << "left edge within the button's span";
    EXPECT_LE(popUp.left(), button.right()) << "left edge within the button's span";
    // It is no window of the compositor's own.
    EXPECT_EQ(session.windowsOf(h.processId()).size(), 1);

    // Ended by its shortcut (typed again, a few times at most, should the
    // virtual keyboard come before the program takes it).
    const qint64 program = h.processId();
    const QString status = QStringLiteral("/proc/%1/stat").arg(program);
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        session.keys({QStringLiteral("-s"), QStringLiteral("300"), QStringLiteral("-k"), QStringLiteral("Escape"),
                      QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("q"), QStringLiteral("-m"),
                      QStringLiteral("ctrl")});
        ended = E2EHarness::waitUntil(
            [&] {
                QFile stat(status);
                return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
            },
            attempt < 4 ? 10000 : E2EHarness::kDeadlineMs);
    }
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}
