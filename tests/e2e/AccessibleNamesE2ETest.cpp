// The program as a screen reader meets it: every control a user can press,
// in a new window and in each pop-up and dialog, is named in words people
// use; a closed pop-up or dialog leaves nothing behind in the tree; a tool
// button shows its name when the pointer rests on it.
#include "CanvasProgram.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Roles (as the accessibility bus names them) of controls a user presses,
// ticks, picks or types a number into.
bool pressable(const AccessibleControl& control)
{
    static const QStringList roles = {"push button", "toggle button", "check box", "radio button", "page tab",
                                      "combo box", "spin button", "menu item", "check menu item",
                                      "radio menu item", "slider"};
    return roles.contains(control.role);
}

// No class prefix of the program, no word run together in the program's
// way ("rectangleMessage"), not a lower-case label, and not a value (a
// level, a colour's numbers) in place of what the control is for.
bool humanName(const QString& name)
{
    static const QRegularExpression joined(QStringLiteral("\\b[a-z]+[A-Z]\\w*"));
    static const QRegularExpression value(QStringLiteral("^[0-9 .%]+$"));
    return !name.trimmed().isEmpty() && !name.startsWith(QLatin1String("KZ")) && !joined.match(name).hasMatch()
        && !name.at(0).isLower() && !value.match(name).hasMatch();
}

// What the first sorted list holds beyond the second, repeats counted.
QStringList difference(QStringList more, const QStringList& less)
{
    for (const QString& entry : less)
        more.removeOne(entry);
    return more;
}

struct TreeProgram : CanvasProgram {
    // Every window the tree holds, shown or not, and every object that
    // shows, as "role: name", sorted. (A window's own hidden parts, such as
    // a tab not open, belong to a window that is still there.)
    QStringList everything()
    {
        static const QStringList windowRoles = {"frame", "dialog", "window", "file chooser", "font chooser",
                                                "color chooser", "alert"};
        QStringList all;
        for (const AccessibleControl& object : h.everyObject()) {
            if (object.has(AccessibleControl::kShowing) || windowRoles.contains(object.role))
                all << object.role + QStringLiteral(": ") + object.name;
        }
        all.sort();
        return all;
    }
    // The pressable controls that show, with a name not fit for people; a
    // combo box named by its choice (its description) is among them.
    QStringList badlyNamed(const QString& windowId)
    {
        QStringList bad;
        const QRect area = h.windowGeometry(windowId);
        for (const AccessibleControl& object : h.everyObject()) {
            if (!object.has(AccessibleControl::kShowing) || !pressable(object) || !area.intersects(object.extents))
                continue;
            const bool byChoice = object.role == QLatin1String("combo box") && object.name == object.description;
            if (!humanName(object.name) || byChoice)
                bad << object.role + QStringLiteral(": \"") + object.name + QLatin1Char('"');
        }
        return bad;
    }
    // The role the tree gives the window itself (the object named by its
    // title that covers it); empty when none is found.
    QString windowRole(const QString& windowId)
    {
        const QString title = h.windowName(windowId);
        const QRect area = h.windowGeometry(windowId);
        for (const AccessibleControl& object : h.everyObject()) {
            if (object.name == title && object.extents.intersects(area) && object.extents.width() >= area.width() - 2)
                return object.role;
        }
        return QString();
    }
    // List items that show while no list is open: left behind by a closed
    // combo box.
    QStringList strayListItems()
    {
        QStringList stray;
        for (const AccessibleControl& object : h.everyObject()) {
            if (object.has(AccessibleControl::kShowing) && object.role == QLatin1String("list item"))
                stray << object.name;
        }
        return stray;
    }
};

// The tips that show, for a failure's message.
QString tips(TreeProgram& p)
{
    QStringList names;
    for (const AccessibleControl& c : p.h.shownControls()) {
        if (c.role == QLatin1String("tool tip"))
            names << c.name;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

TEST(AccessibleNamesE2E, PressableControlsAreNamedForPeopleAndClosedWindowsLeaveNothingBehind)
{
    TreeProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_TRUE(p.h.findControl(QStringLiteral("Pencil"), p.window).found);
    EXPECT_EQ(p.badlyNamed(p.window), QStringList()) << "in the new window";
    EXPECT_EQ(p.strayListItems(), QStringList()) << "in the new window";
    p.h.mouseMove(0, 0); // where no tip shows
    const QStringList before = p.everything();

    // Each pop-up and dialog, opened from the keyboard and closed with
    // Escape: what it showed is named for people, and once it is closed the
    // tree holds what it held before.
    struct Opening {
        const char* what;
        std::function<void(TreeProgram&)> open;
        const char* windowPattern;
        // A list of values (a combo box's) has no controls to judge.
        bool hasControls = true;
    };
    const std::vector<Opening> openings = {
        {"the brush chooser",
         [](TreeProgram& q) {
             q.h.focus(q.window);
             ASSERT_TRUE(q.h.clickControl(QStringLiteral("Choose Brush"), q.window));
             q.h.mouseMove(0, 0); // where no tip shows
         },
         ""},
        {"the canvas size sheet", [](TreeProgram& q) { q.h.focus(q.window); q.h.key(QStringLiteral("ctrl+shift+e")); },
         "Canvas Size"},
        {"the font panel", [](TreeProgram& q) { q.h.focus(q.window); q.h.key(QStringLiteral("ctrl+t")); }, "Fonts"},
        {"the preferences", [](TreeProgram& q) { q.h.focus(q.window); q.h.key(QStringLiteral("ctrl+comma")); },
         "General"},
        {"the resize sheet", [](TreeProgram& q) { q.h.focus(q.window); q.h.key(QStringLiteral("ctrl+e")); }, "Resize"},
        {"the zoom level's list",
         [](TreeProgram& q) {
             q.h.focus(q.window);
             ASSERT_TRUE(q.h.clickControl(QStringLiteral("Zoom Level"), q.window));
             q.h.mouseMove(0, 0);
         },
         "", false},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.what);
        const QStringList windowsBefore = p.h.visibleWindows();
        opening.open(p);
        QString opened;
        ASSERT_TRUE(E2EHarness::waitUntil([&] {
            for (const QString& window : p.h.visibleWindows(QString::fromLatin1(opening.windowPattern))) {
                if (!windowsBefore.contains(window) && window != p.window)
                    opened = window;
            }
            return !opened.isEmpty();
        })) << "it opened";
        if (opening.hasControls) {
            // Its controls show in the tree before they are judged.
            ASSERT_TRUE(E2EHarness::waitUntil([&] {
                const QRect area = p.h.windowGeometry(opened);
                const QList<AccessibleControl> all = p.h.everyObject();
                return std::any_of(all.cbegin(), all.cend(), [&](const AccessibleControl& c) {
                    return c.has(AccessibleControl::kShowing) && pressable(c) && area.contains(c.extents.center());
                });
            }));
            EXPECT_EQ(p.badlyNamed(opened), QStringList());
            EXPECT_NE(p.windowRole(opened), QStringLiteral("filler")) << "a window is no filler";
        } else {
            ASSERT_TRUE(p.h.findControl(QStringLiteral("400%")).found) << "the list shows its levels";
        }
        p.h.key(QStringLiteral("Escape"));
        ASSERT_TRUE(E2EHarness::waitUntil([&] { return !p.h.visibleWindows().contains(opened); })) << "it closed";
        QStringList after;
        EXPECT_TRUE(E2EHarness::waitUntil([&] {
            after = p.everything();
            return after == before;
        })) << "left behind: " << difference(after, before).join(QStringLiteral(" | ")).toStdString()
            << "; gone: " << difference(before, after).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(p.strayListItems(), QStringList()) << "once it closed";
    }

    // The About window, which has no key of its own to close it: a window,
    // its buttons named for people.
    p.h.focus(p.window);
    p.h.key(QStringLiteral("alt+h"));
    ASSERT_TRUE(p.h.clickControl(QStringLiteral("About Velumo")));
    const QString about = p.h.waitForWindow(QStringLiteral("^About"));
    ASSERT_FALSE(about.isEmpty());
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return !p.windowRole(about).isEmpty(); }));
    EXPECT_NE(p.windowRole(about), QStringLiteral("filler"));
    EXPECT_EQ(p.badlyNamed(about), QStringList());
    p.h.quitCleanly(p.window);
}

// The ribbon's controls show tips when the pointer rests on them: a tool
// button, a shape and a brush-tool button their names, and the rest of
// every kind (the size box and its boxes, the colour buttons, the tabs, the
// tool panel's toggle, the zoom level) tips of their own. The tip is a
// window of its own in the tree.
TEST(AccessibleNamesE2E, RibbonControlsShowTipsOnHover)
{
    TreeProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    const std::vector<std::pair<const char*, const char*>> controls = {
        {"Pencil", "Pencil"},
        {"Text", "Text"},
        {"Heart", "Heart"},
        {"Brushes", "Brushes"},
        {"Size", "Size"},
        {"Filled", "Filled"},
        {"Outlined", "Outlined"},
        {"Color 1", "Color 1: the front color"},
        {"Color 2", "Color 2: the back color"},
        {"Edit Colors", "Edit Colors"},
        {"Transparent", "Transparent"},
        {"Home Tab", "Home"},
        {"View Tab", "View"},
        {"Hide Tool Panel", "Hide Tool Panel"},
        {"Zoom Level", "Zoom Level"},
    };
    for (const auto& entry : controls) {
        const char* name = entry.first;
        const char* tip = entry.second;
        SCOPED_TRACE(name);
        const AccessibleControl control = p.h.findControl(QString::fromLatin1(name), p.window);
        ASSERT_TRUE(control.found);
        // Away first, until no tip shows, so that each rest starts a tip of
        // its own.
        p.h.mouseMove(p.canvas.center().x(), p.canvas.center().y());
        p.h.mouseMove(p.canvas.center().x() + 1, p.canvas.center().y());
        EXPECT_TRUE(E2EHarness::waitUntil([&] { return tips(p).isEmpty(); })) << tips(p).toStdString();
        p.h.mouseMove(control.centre().x(), control.centre().y());
        p.h.mouseMove(control.centre().x() + 1, control.centre().y());
        EXPECT_TRUE(E2EHarness::waitUntil([&] {
            const QList<AccessibleControl> shown = p.h.shownControls();
            return std::any_of(shown.cbegin(), shown.cend(), [&](const AccessibleControl& c) {
                return c.role == QLatin1String("tool tip") && c.name == QLatin1String(tip);
            });
        })) << "no tip \"" << tip << "\"; tips: " << tips(p).toStdString();
    }
    p.h.quitCleanly(p.window);
}
