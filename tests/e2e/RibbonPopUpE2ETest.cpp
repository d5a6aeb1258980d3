// The ribbon's pop-ups, menus and narrow widths on the real program: a menu
// inside a group's pop-up opens and chooses its tool, the pop-up closes when
// its window hides or takes the focus back, every control stays reachable
// however narrow another program makes the window, the menus' icons show on
// their light ground, and the controls that swap the colours and make
// selections transparent do their work. Controls are found by name; what the
// screen shows is read from a grab of the display.
#include "CanvasProgram.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

struct RibbonWindow : CanvasProgram {
    using CanvasProgram::CanvasProgram;

    // Resized by another program (as a window manager or a tiling layout
    // would), whatever minimum the window declares.
    void resizeFromOutside(int width, int height = 700)
    {
        h.run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window, QString::number(width), QString::number(height)});
        E2EHarness::waitUntil([&] { return h.windowGeometry(window).width() == width; });
    }
    bool showsInWindow(const QString& name)
    {
        const AccessibleControl control = h.findControl(name, window, 3000);
        return control.found && h.windowGeometry(window).contains(control.extents);
    }
    bool popUpShows(const QString& name) { return h.findControl(name, QString(), 3000).found; }
    // A group's drop-down button: a push button of that name in the window
    // (the menu bar bears some of the same names).
    static bool isDropDown(const AccessibleControl& control, const QString& group)
    {
        return control.name == group && control.role == QLatin1String("push button");
    }
    bool clickDropDown(const QString& group)
    {
        AccessibleControl button;
        E2EHarness::waitUntil([&] {
            for (const AccessibleControl& control : h.shownControls(window)) {
                if (isDropDown(control, group)) {
                    button = control;
                    return true;
                }
            }
            return false;
        });
        if (!button.found)
            return false;
        clickOn(button);
        return true;
    }
    void clickOn(const AccessibleControl& control)
    {
        h.mouseMove(control.centre().x(), control.centre().y());
        h.click(1);
    }
    // The program's windows that were not there before, with their frames.
    QList<QRect> newWindows(const QStringList& before)
    {
        QList<QRect> frames;
        for (const QString& id : h.visibleWindows()) {
            if (!before.contains(id))
                frames << h.windowGeometry(id);
        }
        return frames;
    }
};

// Whether every item row of a menu on the screen shows an icon left of its
// title, with contrast against the row: rows are the bands of ink across the
// menu, an icon the first run of ink columns, set apart from the title by a
// gap. Returns the weakest icon contrast found (0: a row without an icon).
int weakestIconContrast(const QImage& screen, const QRect& menu, int items, QString* report)
{
    const QRect inside = menu.adjusted(3, 3, -3, -3);
    // The menu's ground: its most common colour.
    QHash<QRgb, int> colours;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++colours[screen.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    const auto ink = [&](int x, int y) { return std::abs(qGray(screen.pixel(x, y)) - qGray(ground)) > 6; };
    // Bands of rows with ink.
    QList<QPair<int, int>> bands;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        bool any = false;
        for (int x = inside.left(); x <= inside.right() && !any; ++x)
            any = ink(x, y);
        if (!any)
            continue;
        if (!bands.isEmpty() && bands.last().second == y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    *report = QStringLiteral("%1 bands of ink for %2 items").arg(bands.size()).arg(items);
    if (bands.size() != items)
        return 0;
    int weakest = 255;
    for (const auto& band : bands) {
        // The first run of columns with ink, ended by a gap of 4 columns.
        int first = -1;
        int last = -1;
        int gap = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            bool any = false;
            for (int y = band.first; y <= band.second && !any; ++y)
                any = ink(x, y);
            if (any) {
                if (first < 0)
                    first = x;
                last = x;
                gap = 0;
            } else if (first >= 0 && ++gap >= 4) {
                break;
            }
        }
        // Something must follow the icon: the title.
        bool title = false;
        for (int x = last + 4; x <= inside.right() && !title; ++x)
            for (int y = band.first; y <= band.second && !title; ++y)
                title = ink(x, y);
        if (first < 0 || !title)
            return 0;
        int strongest = 0;
        for (int x = first; x <= last; ++x)
            for (int y = band.first; y <= band.second; ++y)
                strongest = std::max(strongest, std::abs(qGray(screen.pixel(x, y)) - qGray(ground)));
        weakest = std::min(weakest, strongest);
    }
    return weakest;
}

} // namespace

// Where the Image group shows only its drop-down button, its pop-up holds
// the selection button, whose menu opens, chooses the free selection and
// leaves the pop-up and the window working.
TEST(RibbonPopUpE2E, TheSelectionMenuInsideTheImagePopUpChoosesTheFreeSelection)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    // The narrowest width the window asks for shrinks the Image group.
    p.resizeFromOutside(800);
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return !p.showsInWindow(QStringLiteral("Choose Selection Tool")); }))
        << "the Image group shows its drop-down button";
    ASSERT_TRUE(p.clickDropDown(QStringLiteral("Image")));
    ASSERT_TRUE(p.popUpShows(QStringLiteral("Choose Selection Tool"))) << "the pop-up holds the selection button";
    ASSERT_TRUE(p.h.clickControl(QStringLiteral("Choose Selection Tool")));
    // The menu is left out of the accessibility tree: its second item is
    // reached with the keyboard.
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.popUpShows(QStringLiteral("Choose Selection Tool")); }))
        << "the pop-up stays while its menu opens";
    p.h.key(QStringLiteral("Down"));
    p.h.key(QStringLiteral("Down"));
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !p.popUpShows(QStringLiteral("Choose Selection Tool")); }))
        << "choosing a tool closes the pop-up";
    // The pop-up's button now bears the free selection's name, chosen.
    ASSERT_TRUE(p.clickDropDown(QStringLiteral("Image")));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.findControl(QStringLiteral("Free-Form Selection"), QString(), 5000).isChecked(); }));
    p.h.key(QStringLiteral("Escape"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return !p.popUpShows(QStringLiteral("Free-Form Selection")); }));

    // Wide again (the Paste group shows Copy), a loop lifts its inside:
    // Copy can be used.
    p.resizeFromOutside(1400);
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return p.showsInWindow(QStringLiteral("Copy")); }));
    p.canvas = p.h.canvasExtents(p.window);
    const QList<QPoint> loop = {{100, 60}, {220, 60}, {220, 160}, {100, 160}, {100, 61}};
    p.h.mouseMove(p.onScreen(loop.first()).x(), p.onScreen(loop.first()).y());
    p.h.mouseDown(1);
    for (const QPoint& point : loop) {
        for (int s = 1; s <= 4; ++s)
            p.h.mouseMove(p.onScreen(point).x() - 4 + s, p.onScreen(point).y());
    }
    p.h.mouseUp(1);
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.findControl(QStringLiteral("Copy"), QString(), 5000).isEnabled(); }))
        << "the loop lifted its inside";
    // The window's keys work at once, with no click first: Delete drops
    // the lifted pixels, and Rotate Right then turns the picture.
    p.h.key(QStringLiteral("Delete"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !p.h.findControl(QStringLiteral("Copy"), QString(), 5000).isEnabled(); }));
    p.h.key(QStringLiteral("ctrl+r"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.canvasExtents(p.window, 5000).size() == QSize(300, 400); }))
        << "Rotate Right's shortcut reached the window";
    EXPECT_EQ(p.save(QStringLiteral("turned")).size(), QSize(300, 400));
    p.h.quitCleanly(p.window);
}

// A pop-up closes when its window takes the focus back without a click, and
// when its window is unmapped (by another program, without being iconified).
TEST(RibbonPopUpE2E, APopUpClosesWhenItsWindowTakesTheFocusBackOrIsUnmapped)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    p.resizeFromOutside(700);
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return !p.showsInWindow(QStringLiteral("Cut")); }));

    ASSERT_TRUE(p.clickDropDown(QStringLiteral("Paste")));
    ASSERT_TRUE(p.popUpShows(QStringLiteral("Cut")));
    p.h.focus(p.window);
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !p.popUpShows(QStringLiteral("Cut")); }))
        << "the window took the focus back: the pop-up is no longer the key window";

    ASSERT_TRUE(p.clickDropDown(QStringLiteral("Paste")));
    ASSERT_TRUE(p.popUpShows(QStringLiteral("Cut")));
    const QStringList before = p.h.visibleWindows();
    ASSERT_GE(before.size(), 2) << "the pop-up is a window of its own";
    p.h.run(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), p.window});
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.visibleWindows().isEmpty(); }))
        << "nothing of the program stays on the screen: " << p.h.visibleWindows().join(' ').toStdString();
    p.h.run(QStringLiteral("xdotool"), {QStringLiteral("windowmap"), p.window});
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return p.h.visibleWindows().contains(p.window); }));
    p.h.focus(p.window);
    p.h.quitCleanly(p.window);
}

// However narrow another program makes the window, every control of both
// tabs shows inside it or in the pop-up of a group, and can be used there.
namespace {
void expectEveryControlReachable(RibbonWindow& p, int width)
{
    const QStringList groups = {QStringLiteral("Paste"), QStringLiteral("Image"),  QStringLiteral("Tools"),
                                QStringLiteral("Brushes"), QStringLiteral("Shapes"), QStringLiteral("Size"),
                                QStringLiteral("Colors"), QStringLiteral("Scale"),  QStringLiteral("Show")};
    const QStringList tabs = {QStringLiteral("Home Tab"), QStringLiteral("View Tab")};
    // What each tab offers with room to spare: every named control above
    // the canvas (group captions are labels, not controls).
    p.resizeFromOutside(1400);
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return p.showsInWindow(QStringLiteral("Cut")); }));
    QHash<QString, QSet<QString>> offered;
    for (const QString& tab : tabs) {
        ASSERT_TRUE(p.h.clickControl(tab, p.window));
        // One look shows the tab's page, the canvas and what lies above it.
        const QString mark = tab == tabs.first() ? QStringLiteral("Cut") : QStringLiteral("Show Grid");
        QList<AccessibleControl> shown;
        AccessibleControl canvas;
        ASSERT_TRUE(E2EHarness::waitUntil([&] {
            shown = p.h.shownControls(p.window);
            const QRect frame = p.h.windowGeometry(p.window);
            bool marked = false;
            for (const AccessibleControl& control : shown) {
                marked = marked || (control.name == mark && frame.contains(control.extents));
                if (control.name == E2EHarness::kCanvasName)
                    canvas = control;
            }
            return marked && canvas.found;
        }));
        for (const AccessibleControl& control : shown) {
            if (control.role != QLatin1String("label") && control.extents.bottom() < canvas.extents.top()
                && control.role != QLatin1String("frame") && control.role != QLatin1String("filler"))
                offered[tab].insert(control.name);
        }
        ASSERT_GT(offered[tab].size(), 5) << tab.toStdString();
    }

    // Two looks at the window that agree on every control's name, role and
    // place: the ribbon has settled (the groups are fitted to a new width
    // a moment after the window takes it).
    const auto sameLayout = [](const QList<AccessibleControl>& a, const QList<AccessibleControl>& b) {
        const auto same = [](const AccessibleControl& x, const AccessibleControl& y) {
            return x.name == y.name && x.role == y.role && x.extents == y.extents;
        };
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), same);
    };
    // The screen does not change: its size is read once.
    const QRect screen = QRect(QPoint(0, 0), p.h.screenshot().size());
    {
        SCOPED_TRACE(width);
        p.resizeFromOutside(width);
        for (const QString& tab : tabs) {
            SCOPED_TRACE(tab.toStdString());
            ASSERT_TRUE(p.h.clickControl(tab, p.window));
            QRect frame;
            QList<AccessibleControl> shown;
            QList<AccessibleControl> before;
            bool looked = false;
            ASSERT_TRUE(E2EHarness::waitUntil([&] {
                frame = p.h.windowGeometry(p.window);
                before = std::exchange(shown, p.h.shownControls(p.window));
                const bool steady = looked && sameLayout(shown, before);
                looked = true;
                return frame.width() == width && steady;
            })) << "the ribbon settles at the new width";
            QSet<QString> reachable;
            QList<AccessibleControl> dropDowns;
            for (const AccessibleControl& control : shown) {
                if (!frame.contains(control.extents))
                    continue;
                reachable.insert(control.name);
                if (std::any_of(groups.cbegin(), groups.cend(),
                                [&](const QString& group) { return RibbonWindow::isDropDown(control, group); }))
                    dropDowns << control;
            }
            for (const AccessibleControl& dropDown : dropDowns) {
                const std::string group = dropDown.name.toStdString();
                // The settled window has the button where the look found it.
                p.clickOn(dropDown);
                QStringList popUps;
                ASSERT_TRUE(E2EHarness::waitUntil([&] {
                    popUps = p.h.visibleWindows();
                    popUps.removeAll(p.window);
                    return !popUps.isEmpty();
                })) << group << "'s pop-up showed";
                for (const QString& popUp : popUps) {
                    for (const AccessibleControl& control : p.h.shownControls(popUp)) {
                        if (screen.contains(control.extents))
                            reachable.insert(control.name);
                    }
                }
                p.h.key(QStringLiteral("Escape"));
                EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.visibleWindows() == QStringList{p.window}; }))
                    << group << "'s pop-up closed on Escape";
            }
            QStringList missing;
            for (const QString& name : offered.value(tab)) {
                if (!reachable.contains(name))
                    missing << name;
            }
            missing.sort();
            EXPECT_TRUE(missing.isEmpty()) << "out of reach: " << missing.join(QStringLiteral(" | ")).toStdString();
        }
        ASSERT_TRUE(p.h.clickControl(tabs.first(), p.window));
    }

}
} // namespace

TEST(RibbonPopUpE2E, EveryControlStaysReachableAt700)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    expectEveryControlReachable(p, 700);
    p.h.focus(p.window);
    p.h.quitCleanly(p.window);
}

TEST(RibbonPopUpE2E, EveryControlStaysReachableAt600)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    expectEveryControlReachable(p, 600);
    p.h.focus(p.window);
    p.h.quitCleanly(p.window);
}

// At the narrowest, controls of collapsed groups work from their pop-ups.
TEST(RibbonPopUpE2E, EveryControlStaysReachableAt400AndWorksFromItsPopUp)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    expectEveryControlReachable(p, 400);
    ASSERT_TRUE(p.clickDropDown(QStringLiteral("Tools")));
    ASSERT_TRUE(p.h.clickControl(QStringLiteral("Fill")));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        if (!p.popUpShows(QStringLiteral("Fill")))
            p.clickDropDown(QStringLiteral("Tools"));
        return p.h.findControl(QStringLiteral("Fill"), QString(), 3000).isChecked();
    })) << "the Fill tool was chosen from the Tools pop-up";
    p.h.key(QStringLiteral("Escape"));
    p.h.focus(p.window);
    p.h.quitCleanly(p.window);
}

// The selection transparency and the colour swap each have their control:
// with transparency on, a selection moved over a line leaves the line
// showing through its white; after the swap the bomb leaves the old front
// colour (black) as the back colour.
TEST(RibbonPopUpE2E, TheTransparencyAndSwapControlsDoTheirWork)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    p.resizeFromOutside(1400);
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return p.showsInWindow(QStringLiteral("Transparent Selection")); }));
    p.canvas = p.h.canvasExtents(p.window);
    const auto dark = [](QRgb c) { return qGray(c) < 90; };

    p.chooseTool(QStringLiteral("Pencil"));
    p.drag({20, 40}, {180, 40});   // the ink that moves
    p.drag({100, 90}, {100, 190}); // the line it moves over
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Transparent Selection"), p.window).isChecked());
    ASSERT_TRUE(p.h.clickControl(QStringLiteral("Transparent Selection"), p.window));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        return p.h.findControl(QStringLiteral("Transparent Selection"), p.window, 3000).isChecked();
    }));
    p.chooseTool(QStringLiteral("Rectangle Selection"));
    p.drag({10, 20}, {200, 60});
    p.drag({60, 40}, {60, 140});
    p.chooseTool(QStringLiteral("Pencil")); // commits the selection
    const QImage moved = p.save(QStringLiteral("transparent"));
    ASSERT_EQ(moved.size(), QSize(400, 300)) << p.h.standardError().toStdString();
    EXPECT_GT(pixelsWhere(moved, QRect(30, 135, 140, 10), dark), 100) << "the ink moved down";
    EXPECT_EQ(pixelsWhere(moved, QRect(30, 30, 60, 20), dark), 0) << "and left the back colour behind";
    // A column of the line or more (0 where the white covered it).
    EXPECT_GE(pixelsWhere(moved, QRect(96, 122, 9, 10), dark), 10) << "the line shows through the selection's white";

    ASSERT_TRUE(p.h.clickControl(QStringLiteral("Swap Colors"), p.window));
    p.chooseTool(QStringLiteral("Bomb"));
    p.click({200, 150});
    const QImage bombed = p.save(QStringLiteral("swapped"));
    ASSERT_EQ(bombed.size(), QSize(400, 300)) << p.h.standardError().toStdString();
    EXPECT_EQ(pixelsOtherThan(bombed, qRgb(0, 0, 0)), 0) << "the back colour is the old front colour";
    p.h.quitCleanly(p.window);
}

// The menus that show tool icons show each with contrast against its row.
TEST(RibbonPopUpE2E, MenuIconsShowOnTheirRows)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    p.resizeFromOutside(1400);
    struct Menu {
        QString opener;
        int items;
    };
    // The toolbar shows once asked for, in the View tab.
    ASSERT_TRUE(p.h.clickControl(QStringLiteral("View Tab"), p.window));
    ASSERT_TRUE(p.h.clickControl(QStringLiteral("Show Toolbar"), p.window));
    ASSERT_TRUE(p.h.clickControl(QStringLiteral("Home Tab"), p.window));
    ASSERT_TRUE(p.h.findControl(QStringLiteral("Toolbar Tools"), p.window).found);
    for (const Menu& menu : {Menu{QStringLiteral("Choose Selection Tool"), 2}, Menu{QStringLiteral("Selection"), 2}}) {
        SCOPED_TRACE(menu.opener.toStdString());
        const QStringList before = p.h.visibleWindows();
        ASSERT_TRUE(p.h.clickControl(menu.opener, p.window));
        QList<QRect> opened;
        ASSERT_TRUE(E2EHarness::waitUntil([&] {
            opened = p.newWindows(before);
            return !opened.isEmpty();
        })) << "the menu opened";
        QString report;
        int contrast = 0;
        EXPECT_TRUE(E2EHarness::waitUntil([&] {
            contrast = weakestIconContrast(p.h.screenshot(), opened.first(), menu.items, &report);
            return contrast >= 100;
        })) << "weakest icon contrast " << contrast << "; " << report.toStdString();
        p.h.key(QStringLiteral("Escape"));
        E2EHarness::waitUntil([&] { return p.newWindows(before).isEmpty(); });
    }
    p.h.focus(p.window);
    p.h.quitCleanly(p.window);
}

// Another program offers plain text, then a picture, on the clipboard: the
// window asks at every mouse move whether it can paste, from the offered
// types alone, and loads no image reader to answer (a PNG is read by the
// toolkit itself, should it come to that).
TEST(RibbonPopUpE2E, AskingWhetherThereIsAPictureToPasteLoadsNoImageReader)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    const auto mappedReaders = [&] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.h.processId()));
        QStringList readers;
        if (maps.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : maps.readAll().split('\n')) {
                const qsizetype at = line.indexOf("/imageformats/");
                if (at >= 0 && !readers.contains(QString::fromLatin1(line.mid(at))))
                    readers << QString::fromLatin1(line.mid(at));
            }
        }
        return readers;
    };
    ASSERT_TRUE(p.h.findControl(QStringLiteral("Paste"), p.window).found);
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Paste"), p.window).isEnabled()) << "nothing to paste yet";

    QProcess owner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), p.h.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    owner.setProcessEnvironment(environment);
    owner.start(QStringLiteral(VELUMO_CLIPBOARD_PROBE), {QStringLiteral("--offer")});
    ASSERT_TRUE(owner.waitForStarted(E2EHarness::kDeadlineMs));
    const auto offer = [&](const QByteArray& what) {
        owner.write(what + '\n');
        return E2EHarness::waitUntil([&] {
            owner.waitForReadyRead(200);
            return owner.peek(4096).contains("offered " + what);
        });
    };
    const QRect frame = p.h.windowGeometry(p.window);
    const auto moveAbout = [&] {
        for (int i = 0; i < 6; ++i)
            p.h.mouseMove(frame.left() + 100 + 40 * i, frame.top() + 200 + 10 * i);
    };

    ASSERT_TRUE(offer("text"));
    moveAbout();
    p.h.focus(p.window);
    p.h.key(QStringLiteral("shift"));
    moveAbout();
    // The picture, offered next, shows that the window has asked.
    ASSERT_TRUE(offer("png"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        moveAbout();
        return p.h.findControl(QStringLiteral("Paste"), p.window, 3000).isEnabled();
    })) << "a picture on offer can be pasted";
    EXPECT_EQ(mappedReaders().join(' ').toStdString(), "");

    owner.write("quit\n");
    owner.waitForFinished(E2EHarness::kDeadlineMs);
    if (owner.state() != QProcess::NotRunning) {
        owner.kill();
        owner.waitForFinished();
    }
    p.h.quitCleanly(p.window);
}

// The Shapes group's pop-up shows its gallery as the ribbon does: nothing
// between the cells is lighter than the pop-up's own ground around the
// gallery.
TEST(RibbonPopUpE2E, TheShapesPopUpShowsNoLightGapsBetweenItsCells)
{
    RibbonWindow p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    p.resizeFromOutside(700);
    ASSERT_TRUE(p.clickDropDown(QStringLiteral("Shapes")));
    // The gallery and its cells, the buttons inside it.
    AccessibleControl gallery;
    QList<QRect> cells;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        const QList<AccessibleControl> shown = p.h.shownControls(QString(), 3000);
        for (const AccessibleControl& control : shown) {
            if (control.name == QLatin1String("Shape Tools"))
                gallery = control;
        }
        cells.clear();
        for (const AccessibleControl& control : shown) {
            if (gallery.found && control.role == QLatin1String("push button")
                && gallery.extents.contains(control.extents))
                cells << control.extents;
        }
        return cells.size() > 4;
    })) << "the pop-up shows the gallery with its cells";
    QRect spanned;
    for (const QRect& cell : cells)
        spanned |= cell;
    const QImage screen = p.h.screenshot();
    // The pop-up's ground: the lightest of the row just above the gallery.
    int ground = 0;
    for (int x = gallery.extents.left(); x <= gallery.extents.right(); ++x)
        ground = std::max(ground, qGray(screen.pixel(x, gallery.extents.top() - 2)));
    // The gaps: what the cells leave of the area they span.
    int light = 0;
    int gaps = 0;
    QPoint first(-1, -1);
    for (int y = spanned.top(); y <= spanned.bottom(); ++y)
        for (int x = spanned.left(); x <= spanned.right(); ++x) {
            if (std::any_of(cells.cbegin(), cells.cend(), [&](const QRect& c) { return c.contains(x, y); }))
                continue;
            ++gaps;
            if (qGray(screen.pixel(x, y)) > ground + 24) {
                if (light++ == 0)
                    first = QPoint(x, y);
            }
        }
    EXPECT_GT(gaps, 0) << "the cells stand apart";
    EXPECT_EQ(light, 0) << light << " of " << gaps << " pixels between the cells are lighter than the ground (grey "
                        << ground << "), the first at " << first.x() << "," << first.y();
    p.h.key(QStringLiteral("Escape"));
    p.h.focus(p.window);
    p.h.quitCleanly(p.window);
}

// A desktop of two monitors side by side: the brush chooser, opened from a
// window on the second monitor, hangs below its button on that monitor,
// not against the first one's edge.
TEST(RibbonPopUpE2E, ThePopUpOpensOnTheMonitorOfItsWindow)
{
    E2EHarness h;
    const QSize monitor(1280, 1024);
    h.setScreenSize(monitor);
    h.setMonitorCount(2);
    ASSERT_TRUE(h.startServer()) << "two monitors need Xephyr (xserver-xephyr; tools/setup-deps.sh installs it)";
    const QRect second(QPoint(monitor.width(), 0), monitor);
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow(QStringLiteral("Untitled"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    // Moved there by another program, as a window manager or the user would.
    h.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), window, QString::number(second.left() + 40),
                                      QStringLiteral("40")});
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return second.contains(h.windowGeometry(window).topLeft()); }));
    AccessibleControl button;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        button = h.findControl(QStringLiteral("Choose Brush"), window, 3000);
        return button.found && second.contains(button.extents);
    })) << "the brush button shows on the second monitor, at " << button.extents.x() << "," << button.extents.y();

    const QStringList before = h.visibleWindows();
    h.focus(window);
    ASSERT_TRUE(h.clickControl(QStringLiteral("Choose Brush"), window));
    QString popUp;
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        for (const QString& id : h.visibleWindows()) {
            if (!before.contains(id))
                popUp = id;
        }
        return !popUp.isEmpty();
    })) << "the chooser opened";
    const QRect frame = h.windowGeometry(popUp);
    EXPECT_TRUE(second.contains(frame)) << "the chooser lies at " << frame.x() << "," << frame.y() << " "
                                        << frame.width() << " x " << frame.height();
    EXPECT_GE(frame.top(), button.extents.bottom() - 1) << "below its button";
    const AccessibleControl brush = h.findControl(QStringLiteral("Charcoal Brush"));
    ASSERT_TRUE(brush.found);
    EXPECT_TRUE(second.contains(brush.extents)) << "a brush of the chooser shows at " << brush.extents.x() << ","
                                                << brush.extents.y();
    h.key(QStringLiteral("Escape"));
    h.focus(window);
    h.quitCleanly(window);
}
