// The ribbon without a mouse, on the real program: a user who works from
// the keyboard alone reaches every kind of control with Tab, Shift+Tab and
// the arrow keys, sees a focus ring on what holds the keyboard, and chooses
// with Space. No pointer event is sent; what each choice did is read from
// the accessibility tree, as a screen reader reads it.
#include "CanvasProgram.h"
#include "KeyboardWalk.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The focus ring's colour: the light blue every self-drawn control of the
// ribbon strokes around what holds the keyboard.
bool ringColoured(QRgb c)
{
    return std::abs(qRed(c) - 64) <= 12 && std::abs(qGreen(c) - 156) <= 12 && std::abs(qBlue(c) - 255) <= 12;
}

// How many pixels of the rectangle's rim (two pixels deep, inside it) are
// in the ring's colour.
int ringPixels(const QImage& shot, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const bool rim = x - box.left() < 2 || box.right() - x < 2 || y - box.top() < 2 || box.bottom() - y < 2;
            if (rim && shot.rect().contains(x, y) && ringColoured(shot.pixel(x, y)))
                ++count;
        }
    }
    return count;
}

struct KeyboardProgram : CanvasProgram {
    KeyboardProgram() = default;
    // The program under a window manager (openbox) on a 1920 x 1080
    // screen, as users run it; `window` stays empty when either never came.
    struct Managed {};
    explicit KeyboardProgram(Managed)
        : CanvasProgram(Deferred{})
    {
        h.setScreenSize(QSize(1920, 1080));
        if (h.startServer() && h.startWindowManager())
            open();
    }

    // Presses the key until the named control holds the keyboard; every
    // stop on the way is recorded. Returns what holds it at the end.
    AccessibleControl pressUntilFocused(const QString& key, const QString& name, int most = 150)
    {
        const AccessibleControl now = walk.pressUntil(key, name, most);
        EXPECT_EQ(now.name, name) << "after " << key.toStdString() << " the stops were: " << walk.path();
        return now;
    }
    AccessibleControl press(const QString& key, const AccessibleControl& before) { return walk.press(key, before); }
    // Walks a matrix row by row (right along one, left along the next) until
    // the cell holds the keyboard.
    AccessibleControl arrowUntilFocused(const QString& name)
    {
        AccessibleControl now = h.focusedControl();
        QString along = QStringLiteral("Right");
        for (int row = 0; row < 8 && now.name != name; ++row) {
            for (int step = 0; step < 40 && now.name != name; ++step) {
                const AccessibleControl next = press(along, now);
                if (next.extents == now.extents)
                    break; // the end of the row
                now = next;
            }
            if (now.name != name) {
                now = press(QStringLiteral("Down"), now);
                along = along == QLatin1String("Right") ? QStringLiteral("Left") : QStringLiteral("Right");
            }
        }
        EXPECT_EQ(now.name, name) << "the arrows went: " << walk.path();
        return now;
    }
    bool becomesChecked(const QString& name, const QString& in, bool checked = true)
    {
        return E2EHarness::waitUntil([&] { return h.findControl(name, in, 5000).isChecked() == checked; });
    }
    bool shows(const QString& name, const QString& in = QString())
    {
        return h.findControl(name, in).found;
    }
    // A window of the program that was not there before, once it shows.
    QString newWindow(const QString& pattern, const QStringList& before)
    {
        QString opened;
        E2EHarness::waitUntil([&] {
            for (const QString& w : h.visibleWindows(pattern)) {
                if (!before.contains(w))
                    opened = w;
            }
            return !opened.isEmpty();
        });
        return opened;
    }
    KeyboardWalk walk{h, {}};
};

} // namespace

TEST(KeyboardE2E, EveryKindOfControlIsReachedAndChosenWithTheKeyboardAlone)
{
    KeyboardProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();

    // A paint tool of the second row, then one of the first, back with
    // Shift+Tab (the pencil is current at the start).
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Fill"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Fill"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Pencil"), p.window).isChecked());
    p.pressUntilFocused(QStringLiteral("shift+Tab"), QStringLiteral("Pencil"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Pencil"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Fill"), p.window).isChecked());

    // A brush: the chooser opens with Space on its drop part, takes the
    // keyboard, and closes once a brush is chosen with Space.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Choose Brush"));
    p.h.key(QStringLiteral("space"));
    ASSERT_FALSE(p.h.waitForWindow(QString()).isEmpty());
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Charcoal Brush"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Brushes"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Pencil"), p.window).isChecked());
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.focusedControl().name == QLatin1String("Choose Brush"); }))
        << "the keyboard is back on the button that opened the chooser";

    // A shape: Tab brings the keyboard to the shapes, the arrows to the
    // heart, which then shows the focus ring (and did not before).
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Line"));
    const QRect heart = p.h.controlExtents(QStringLiteral("Heart"), p.window);
    ASSERT_FALSE(heart.isEmpty());
    const int ringBefore = ringPixels(p.h.screenshot(), heart);
    p.arrowUntilFocused(QStringLiteral("Heart"));
    const int rim = 2 * (heart.width() + heart.height()) * 2 - 16;
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return ringPixels(p.h.screenshot(), heart) > rim * 3 / 4; }))
        << "the focused heart shows a ring: " << ringPixels(p.h.screenshot(), heart) << " of " << rim;
    EXPECT_LT(ringBefore, rim / 4) << "no ring around the heart before it held the keyboard";
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Heart"), p.window));

    // The Size box takes a number typed over its own.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Size"));
    p.h.type(QStringLiteral("5"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.findControl(QStringLiteral("Size"), p.window).value == 5; }))
        << "Size reads " << p.h.findControl(QStringLiteral("Size"), p.window).value;

    // A swatch: the first colour cell, then the arrows to the red one, which
    // becomes the first colour.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Transparent"));
    p.arrowUntilFocused(QStringLiteral("Maraschino"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Maraschino"), p.window));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        return p.h.findControl(QStringLiteral("Color 1"), p.window).description == QLatin1String("Front color: Maraschino");
    })) << "Color 1 is " << p.h.findControl(QStringLiteral("Color 1"), p.window).description.toStdString();

    // The rectangle selection, back across the ribbon.
    p.pressUntilFocused(QStringLiteral("shift+Tab"), QStringLiteral("Rectangle Selection"));
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Rectangle Selection"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Heart"), p.window).isChecked());

    p.h.quitCleanly(p.window);
}

// Tab goes round the window's stops and comes back to the first: each stop
// is a control with a name (a filler that takes the keyboard and does
// nothing has none), and none is met twice in a round.
TEST(KeyboardE2E, TabGoesRoundNamedStopsOnly)
{
    KeyboardProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    AccessibleControl now = p.press(QStringLiteral("Tab"), p.h.focusedControl());
    const AccessibleControl first = now;
    QList<QRect> seen{first.extents};
    for (int i = 0; i < 200; ++i) {
        const AccessibleControl before = now;
        now = p.press(QStringLiteral("Tab"), now);
        if (now.extents == first.extents && now.name == first.name)
            break;
        if (now.extents == before.extents) {
            ADD_FAILURE() << "Tab stays on " << now.name.toStdString();
            break;
        }
        EXPECT_FALSE(seen.contains(now.extents)) << now.name.toStdString() << " met twice";
        seen << now.extents;
    }
    EXPECT_EQ(now.name, first.name) << "Tab came back round: " << p.walk.path();
    for (const QString& stop : p.walk.stops)
        EXPECT_FALSE(stop.isEmpty()) << "an unnamed stop in " << p.walk.path();
    // The kinds of control a user must be able to reach are all stops.
    for (const char* name : {"Pencil", "Fill", "Brushes", "Choose Brush", "Line", "Size", "Filled",
                             "Color 1", "Transparent", "Rectangle Selection", "Choose Selection Tool", "Drawing Area"})
        EXPECT_TRUE(p.walk.stops.contains(QString::fromLatin1(name))) << name << " is no stop: "
                                                                  << p.walk.path();
    p.h.quitCleanly(p.window);
}

// The View tab without a mouse, under a window manager: the arrows bring
// the keyboard from the Home tab to the View tab; its zoom buttons, boxes,
// the "Hide Tool Panel" toggle and the zoom pop-up below the canvas are all
// stops, and each does its work from the keyboard. The canvas's size tells
// the zoom; the pop-up is named for its purpose and describes its level.
TEST(KeyboardE2E, TheViewTabTheToolPanelToggleAndTheZoomPopUpWorkFromTheKeyboard)
{
    KeyboardProgram p(KeyboardProgram::Managed{});
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    const int actual = p.canvas.width();
    const auto canvasWidth = [&] { return p.h.canvasExtents(p.window).width(); };

    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Home Tab"));
    EXPECT_EQ(p.h.findControl(QStringLiteral("Home Tab"), p.window).role, QStringLiteral("page tab"));
    EXPECT_TRUE(p.h.findControl(QStringLiteral("Home Tab"), p.window).isSelected());
    p.arrowUntilFocused(QStringLiteral("View Tab"));
    p.h.key(QStringLiteral("space"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return p.h.findControl(QStringLiteral("View Tab"), p.window).isSelected(); }));

    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Zoom In"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return canvasWidth() > actual; })) << canvasWidth() << " at first " << actual;
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Zoom Out"));
    p.h.key(QStringLiteral("space"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return canvasWidth() < actual; })) << canvasWidth() << " at first " << actual;
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Actual Size"));
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return canvasWidth() == actual; })) << canvasWidth() << " at first " << actual;

    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Show Grid"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Show Grid"), p.window));
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Show Toolbar"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Show Toolbar"), p.window));
    EXPECT_TRUE(p.shows(QStringLiteral("Front Color"), p.window)) << "the window toolbar shows";

    // The zoom pop-up: opened with Space, two levels down from 100 %.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Zoom Level"));
    EXPECT_EQ(p.h.findControl(QStringLiteral("Zoom Level"), p.window).description, QStringLiteral("100%"));
    p.h.key(QStringLiteral("space"));
    ASSERT_TRUE(p.shows(QStringLiteral("400%")));
    p.h.key(QStringLiteral("Down"));
    p.h.key(QStringLiteral("Down"));
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        return p.h.findControl(QStringLiteral("Zoom Level"), p.window).description == QLatin1String("400%");
    })) << p.h.findControl(QStringLiteral("Zoom Level"), p.window).description.toStdString();
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return canvasWidth() > 2 * actual; })) << canvasWidth();
    EXPECT_FALSE(p.h.findControl(QStringLiteral("400%"), QString(), 3000).found) << "the closed list left its items";

    // The tool panel's toggle, both ways.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Hide Tool Panel"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.shows(QStringLiteral("Show Tool Panel"), p.window));
    // The View tab's box, not its zoom buttons: the window toolbar shows a
    // Zoom In of its own.
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Show Grid"), p.window, 3000).found) << "the tool panel is hidden";
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.shows(QStringLiteral("Hide Tool Panel"), p.window));
    EXPECT_TRUE(p.shows(QStringLiteral("Show Grid"), p.window));
    p.h.quitCleanly(p.window);
}

// Preferences without a mouse: its panes are page tabs reached with Tab,
// the undo limit is typed into its field and lands in the settings file,
// Ctrl+Tab goes from pane to pane, and the window closes with Escape and
// with Ctrl+W.
TEST(KeyboardE2E, PreferencesAreWorkedAndClosedFromTheKeyboard)
{
    KeyboardProgram p(KeyboardProgram::Managed{});
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    const auto open = [&] {
        const QStringList before = p.h.visibleWindows();
        p.h.focus(p.window);
        p.h.key(QStringLiteral("ctrl+comma"));
        const QString window = p.newWindow(QStringLiteral("^(General|Advanced)$"), before);
        if (!window.isEmpty())
            p.h.focus(window);
        return window;
    };
    QString preferences = open();
    ASSERT_FALSE(preferences.isEmpty());

    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Advanced"));
    const AccessibleControl pane = p.h.findControl(QStringLiteral("Advanced"), preferences);
    EXPECT_EQ(pane.role, QStringLiteral("page tab"));
    p.h.key(QStringLiteral("space"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return p.h.windowName(preferences) == QLatin1String("Advanced"); }));
    EXPECT_TRUE(p.h.findControl(QStringLiteral("Advanced"), preferences).isSelected());
    EXPECT_FALSE(p.h.findControl(QStringLiteral("General"), preferences).isSelected());

    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Undo steps:"));
    p.h.key(QStringLiteral("ctrl+a"));
    p.h.type(QStringLiteral("50"));
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        return QSettings(p.h.settingsFile(), QSettings::IniFormat).value(QStringLiteral("UndoLevels")).toInt() == 50;
    })) << QSettings(p.h.settingsFile(), QSettings::IniFormat).value(QStringLiteral("UndoLevels")).toString().toStdString();

    p.h.key(QStringLiteral("ctrl+Tab"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.windowName(preferences) == QLatin1String("General"); }));
    p.h.key(QStringLiteral("ctrl+Tab"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.windowName(preferences) == QLatin1String("Advanced"); }));
    p.h.key(QStringLiteral("ctrl+shift+Tab"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.windowName(preferences) == QLatin1String("General"); }));

    p.h.key(QStringLiteral("Escape"));
    EXPECT_TRUE(p.h.waitForNoWindow(QStringLiteral("^General$"))) << "Escape closes it";
    preferences = open();
    ASSERT_FALSE(preferences.isEmpty());
    p.h.key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !p.h.visibleWindows().contains(preferences); })) << "Ctrl+W closes it";
    EXPECT_TRUE(p.h.visibleWindows().contains(p.window)) << "and only it";
    p.h.quitCleanly(p.window);
}

// The window toolbar's colour wells: reached with Tab where the toolbar
// shows (before the ribbon), the front well before the back one; Space
// opens the colour panel for a well; each well is described by its colour's
// name as the colour changes.
TEST(KeyboardE2E, TheColourWellsAreReachedInOrderAndOpenTheColourPanelWithSpace)
{
    KeyboardProgram p(KeyboardProgram::Managed{});
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    // The View menu's Show Toolbar, by its mnemonic.
    p.h.key(QStringLiteral("alt+v"));
    ASSERT_TRUE(p.shows(QStringLiteral("Show Toolbar")));
    p.h.key(QStringLiteral("t"));
    ASSERT_TRUE(p.shows(QStringLiteral("Front Color"), p.window));

    const AccessibleControl front = p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Front Color"));
    // A button (the toolkit's bridge has no toggle button role on every
    // version: a pressed push button is one).
    EXPECT_TRUE(front.role == QLatin1String("push button") || front.role == QLatin1String("toggle button"))
        << front.role.toStdString();
    EXPECT_EQ(front.description, QStringLiteral("Licorice"));
    // The ribbon's first stop is its tabs; the toolbar has a tool button
    // named for the current tool, so a tool's name tells nothing here.
    EXPECT_FALSE(p.walk.stops.contains(QStringLiteral("Home Tab"))) << "the ribbon came first: "
                                                               << p.walk.path();
    EXPECT_EQ(p.press(QStringLiteral("Tab"), front).name, QStringLiteral("Back Color"));
    EXPECT_EQ(p.h.findControl(QStringLiteral("Back Color"), p.window).description, QStringLiteral("Snow"));

    const QStringList before = p.h.visibleWindows();
    p.h.key(QStringLiteral("space"));
    const QString colors = p.newWindow(QStringLiteral("^Colors$"), before);
    EXPECT_FALSE(colors.isEmpty()) << "Space opened the colour panel";
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Back Color"), p.window));
    p.h.focus(p.window);
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Back Color"), p.window, false)) << "Return closes it again";

    // A swatch chosen in the ribbon: the front well follows, by name.
    ASSERT_TRUE(p.h.chooseControl(QStringLiteral("Maraschino"), p.window));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        return p.h.findControl(QStringLiteral("Front Color"), p.window).description == QLatin1String("Maraschino");
    })) << p.h.findControl(QStringLiteral("Front Color"), p.window).description.toStdString();
    p.h.quitCleanly(p.window);
}

// The close alert's buttons answer to their mnemonics: Alt+D is Don't Save,
// and the program ends without writing a file.
TEST(KeyboardE2E, TheCloseAlertsDontSaveAnswersToAltD)
{
    KeyboardProgram p(KeyboardProgram::Managed{});
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    // The harness keeps its own logs in the work folder: only what comes
    // after them counts.
    const QStringList files = QDir(p.h.workDir()).entryList(QDir::Files);
    p.h.key(QStringLiteral("ctrl+shift+i")); // an edit: Invert Colors
    const QStringList before = p.h.visibleWindows();
    QString alert;
    for (int attempt = 0; attempt < 3 && alert.isEmpty(); ++attempt) {
        p.h.focus(p.window);
        p.h.key(QStringLiteral("ctrl+w"));
        alert = p.newWindow(QString(), before);
    }
    ASSERT_FALSE(alert.isEmpty()) << "no alert on closing an edited picture";
    ASSERT_TRUE(p.shows(QStringLiteral("Don't Save")));
    p.h.focus(alert);
    p.h.key(QStringLiteral("alt+d"));
    EXPECT_EQ(p.h.waitForExit(), 0) << "the last window closed unsaved and the program ended";
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
    QStringList written = QDir(p.h.workDir()).entryList(QDir::Files);
    written.removeIf([&](const QString& file) { return files.contains(file); });
    EXPECT_TRUE(written.isEmpty()) << "written: " << written.join(QStringLiteral(", ")).toStdString();
}

// Shift and Ctrl held while "About Velumo" is chosen show the debugging
// information instead of the About window.
TEST(KeyboardE2E, ShiftCtrlOnAboutShowsTheDebuggingInformation)
{
    KeyboardProgram p(KeyboardProgram::Managed{});
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    p.h.key(QStringLiteral("alt+h"));
    const AccessibleControl about = p.h.findControl(QStringLiteral("About Velumo"));
    ASSERT_TRUE(about.found);
    p.h.mouseMove(about.centre().x(), about.centre().y());
    p.h.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift+ctrl")});
    p.h.click(1);
    p.h.run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift+ctrl")});
    EXPECT_TRUE(p.shows(QStringLiteral("Debugging Information."))) << p.h.standardError().toStdString();
    EXPECT_TRUE(p.h.visibleWindows(QStringLiteral("^About")).isEmpty()) << "not the About window";
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !p.h.findControl(QStringLiteral("Debugging Information."), QString(), 2000).found; }));
    p.h.quitCleanly(p.window);
}
