// The program under a window manager (openbox), as users run it: windows
// framed and placed by the manager, on a 1920 x 1080 screen.
#include "E2EHarness.h"

#include <QFile>
#include <QRect>
#include <gtest/gtest.h>

namespace {

std::string rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A private display of 1920 x 1080 with openbox running on it.
struct ManagedScreen {
    ManagedScreen()
    {
        h.setScreenSize(QSize(1920, 1080));
        ready = h.startServer() && h.startWindowManager();
    }
    // Starts the program with args and returns its "Untitled" window, or an
    // empty id when the window manager or the window never came.
    QString launchUntitled(const QStringList& args = {})
    {
        if (!ready || !h.launch(args))
            return {};
        return h.waitForWindow(QStringLiteral("^Untitled$"));
    }
    E2EHarness h;
    bool ready = false;
};

} // namespace

// A picture far larger than the screen gets a window whose frame, title bar
// included, lies inside the area the window manager gives to windows, and
// the zoom pop-up below the canvas shows on the screen.
TEST(WindowManagerE2E, ALargePictureGetsAWindowWhoseFrameLiesInsideTheScreensArea)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString picture = h.writeTestPicture(QStringLiteral("large.png"), QSize(4000, 3000));
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("large.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    QRect frame;
    QRect area;
    const bool inside = E2EHarness::waitUntil([&] {
        frame = h.frameGeometry(window);
        area = h.workArea();
        return frame.height() > h.windowGeometry(window).height() && area.contains(frame);
    });
    EXPECT_TRUE(inside) << "frame " << rectText(frame) << ", area for windows " << rectText(area);
    const QRect zoom = h.controlExtents(QStringLiteral("Zoom Level"), window);
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(zoom)) << "zoom pop-up at " << rectText(zoom);
    h.quitCleanly(window);
}

// Started with a missing file and a broken one, as a file manager may start
// it, the program tells why nothing opened in alerts that stay above its
// empty window and have the focus; the empty window is "Untitled", and the
// next new picture "Untitled 2": files, opened or not, take no number.
TEST(WindowManagerE2E, FilesThatCannotOpenAtStartAreToldAboveTheWindowThatComesInstead)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString broken = h.workDir() + QStringLiteral("/broken.png");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        static const char bytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDRgarbage that is not a picture";
        file.write(bytes, sizeof(bytes) - 1);
    }
    ASSERT_TRUE(h.launch({h.workDir() + QStringLiteral("/missing.png"), broken}));
    const QString untitled = h.waitForWindow(QStringLiteral("^Untitled$"));
    ASSERT_FALSE(untitled.isEmpty()) << h.standardError().toStdString();
    const auto isAlert = [&](qint64 id) {
        return h.visibleWindows(QStringLiteral("^Velumo$")).contains(QString::number(id));
    };
    // One alert for each file, one after the other, each above the window
    // with the focus, each answered with Return.
    for (int told = 0; told < 2; ++told) {
        SCOPED_TRACE(told);
        QString active;
        qint64 top = 0;
        // Held a moment: the window manager may still be settling which of
        // the new windows has the focus, and Return goes to whichever has.
        const bool alertOnTop = E2EHarness::waitUntilSteady([&] {
            active = h.activeWindow();
            const QList<qint64> stacking = h.windowProperty(QString(), QStringLiteral("_NET_CLIENT_LIST_STACKING"));
            top = stacking.isEmpty() ? 0 : stacking.last();
            return !active.isEmpty() && isAlert(active.toLongLong()) && isAlert(top);
        });
        ASSERT_TRUE(alertOnTop) << "active window " << active.toStdString() << " ("
                                << h.windowName(active).toStdString() << "), topmost " << top << " ("
                                << h.windowName(QString::number(top)).toStdString() << "); the document window is "
                                << untitled.toStdString();
        h.key(QStringLiteral("Return"));
        EXPECT_TRUE(E2EHarness::waitUntil([&] { return !h.visibleWindows().contains(active); }))
            << "Return did not answer the alert; the active window is now " << h.activeWindow().toStdString();
    }
    h.focus(untitled);
    h.key(QStringLiteral("ctrl+n"));
    const QString sheet = h.waitForWindow(QStringLiteral("^Picture Size$"));
    ASSERT_FALSE(sheet.isEmpty()) << h.standardError().toStdString();
    h.focus(sheet);
    h.key(QStringLiteral("Return"));
    const QString second = h.waitForWindow(QStringLiteral("^Untitled 2$"));
    EXPECT_FALSE(second.isEmpty()) << "the second new picture is not \"Untitled 2\"";
    h.quitCleanly(untitled);
}

// The New picture sheet opens over its own new window, wherever the window
// manager put that window, and the Resize sheet over its window; both
// follow their window when it moves. A number the Resize sheet's field
// cannot take shows the field's alert when OK is clicked, and once the
// alert is answered the sheet ends (with the number corrected) without a
// second click on OK.
TEST(WindowManagerE2E, SheetsSitOverTheirOwnWindowAndFollowItWhenItMoves)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString first = screen.launchUntitled();
    ASSERT_FALSE(first.isEmpty()) << h.standardError().toStdString();
    // Centred across the window, its top in the window's upper half.
    const auto sitsOver = [&](const QString& sheet, const QString& window) {
        const QRect s = h.windowGeometry(sheet);
        const QRect w = h.windowGeometry(window);
        return !s.isEmpty() && std::abs(s.center().x() - w.center().x()) <= 2 && s.top() >= w.top() &&
               s.top() < w.top() + w.height() / 2;
    };
    const auto movedAndFollowed = [&](const QString& sheet, const QString& window, QPoint to) {
        h.run(QStringLiteral("xdotool"),
              {QStringLiteral("windowmove"), window, QString::number(to.x()), QString::number(to.y())});
        return E2EHarness::waitUntil([&] {
            return std::abs(h.frameGeometry(window).x() - to.x()) <= 2 && sitsOver(sheet, window);
        });
    };

    h.focus(first);
    h.key(QStringLiteral("ctrl+n"));
    const QString size = h.waitForWindow(QStringLiteral("^Picture Size$"));
    ASSERT_FALSE(size.isEmpty()) << h.standardError().toStdString();
    const QString second = h.waitForWindow(QStringLiteral("^Untitled 2$"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return sitsOver(size, second); }))
        << "the sheet is not over its window";
    EXPECT_TRUE(movedAndFollowed(size, second, {40, 60})) << "the sheet did not follow its window";
    h.focus(size);
    h.key(QStringLiteral("Return"));
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Picture Size$")));

    h.focus(second);
    h.key(QStringLiteral("ctrl+e"));
    const QString resize = h.waitForWindow(QStringLiteral("^Resize Picture$"));
    ASSERT_FALSE(resize.isEmpty()) << h.standardError().toStdString();
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return sitsOver(resize, second); }))
        << "the sheet is not over its window";
    EXPECT_TRUE(movedAndFollowed(resize, second, {120, 30})) << "the sheet did not follow its window";

    h.focus(resize);
    h.key(QStringLiteral("ctrl+a"));
    h.type(QStringLiteral("0"));
    ASSERT_TRUE(h.clickControl(QStringLiteral("OK"), resize));
    // The field's alert: the one window of the program beside the two
    // documents and the sheet.
    QString alert;
    E2EHarness::waitUntil([&] {
        for (const QString& shown : h.visibleWindows())
            if (shown != first && shown != second && shown != resize)
                alert = shown;
        return !alert.isEmpty();
    });
    ASSERT_FALSE(alert.isEmpty()) << "no alert for the number";
    h.focus(alert);
    h.key(QStringLiteral("Return"));
    EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Resize Picture$"))) << "the sheet waits for a second OK";
    h.quitCleanly(second);
}

namespace {

// The share of a window's pixels, as the display shows them, that are darker
// than the middle grey.
double darkShare(E2EHarness& h, const QString& window)
{
    const QImage shot = h.screenshot(window);
    if (shot.isNull() || shot.width() * shot.height() == 0)
        return 0;
    qint64 dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 128;
    return double(dark) / (qint64(shot.width()) * shot.height());
}

// The title row the program draws above its ribbon: the label of the
// window whose text is a picture's name.
QString titleRow(E2EHarness& h, const QString& window)
{
    for (const AccessibleControl& control : h.shownControls(window))
        if (control.role == QLatin1String("label") && control.name.startsWith(QLatin1String("Untitled")))
            return control.name;
    return QString();
}

} // namespace

// The window manager's title bar and the program's own title row say the
// same, the mark of unsaved changes included.
TEST(WindowManagerE2E, TheTitleRowSaysWhatTheTitleBarSays)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString window = screen.launchUntitled();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    // The row's label may reach the accessibility bus a moment after the window.
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return titleRow(h, window) == QStringLiteral("Untitled"); }))
        << "the title row says \"" << titleRow(h, window).toStdString() << "\"";
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid());
    h.focus(window);
    h.drag(canvas.topLeft() + QPoint(20, 20), canvas.topLeft() + QPoint(120, 60));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.windowName(window) == QStringLiteral("Untitled*"); }))
        << "the stroke did not mark the window edited: " << h.windowName(window).toStdString();
    QString row;
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return (row = titleRow(h, window)) == QStringLiteral("Untitled*"); }))
        << "the title row says \"" << row.toStdString() << "\"";
    h.key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.windowName(window) == QStringLiteral("Untitled"); }));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return (row = titleRow(h, window)) == QStringLiteral("Untitled"); }))
        << "the title row says \"" << row.toStdString() << "\"";
    h.quitCleanly(window);
}

// The About window, which has no menu of its own, closes with Escape and
// with Ctrl+W, and leaves the document window open.
TEST(WindowManagerE2E, TheAboutWindowClosesWithEscapeAndWithCtrlW)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString window = screen.launchUntitled();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    for (const QString& keys : {QStringLiteral("Escape"), QStringLiteral("ctrl+w")}) {
        SCOPED_TRACE(keys.toStdString());
        h.focus(window);
        h.key(QStringLiteral("alt+h"));
        h.key(QStringLiteral("a"));
        const QString about = h.waitForWindow(QStringLiteral("^About Velumo$"));
        ASSERT_FALSE(about.isEmpty()) << h.standardError().toStdString();
        h.focus(about);
        ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.activeWindow() == about; }));
        h.key(keys);
        EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^About Velumo$"))) << "the About window stays";
        EXPECT_TRUE(h.visibleWindows(QStringLiteral("^Untitled$")).contains(window)) << "the document closed";
    }
    h.quitCleanly(window);
}

// The panels of the toolkit and the alerts are dark, as the program is.
TEST(WindowManagerE2E, PanelsAndAlertsAreDarkAsTheProgramIs)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString window = screen.launchUntitled({h.workDir() + QStringLiteral("/missing.png")});
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    double share = 0;
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << "no alert for the missing file";
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return (share = darkShare(h, alert)) > 0.5; }))
        << "the alert is dark in " << share * 100 << " % only";
    // Return goes to the alert once the window manager made it the active
    // window; sent before, on a loaded machine, it would reach the document.
    h.focus(alert);
    ASSERT_TRUE(E2EHarness::waitUntilSteady([&] { return h.activeWindow() == alert; })) << "the alert never became active";
    h.key(QStringLiteral("Return"));
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Velumo$")));

    struct Panel {
        const char* keys;
        const char* title;
    };
    for (const Panel& panel : {Panel{"ctrl+o", "^Open$"}, Panel{"ctrl+shift+s", "^Save$"}, Panel{"ctrl+t", "^Fonts$"},
                               Panel{"ctrl+shift+c", "^Colors$"}}) {
        SCOPED_TRACE(panel.title);
        h.focus(window);
        h.key(QString::fromLatin1(panel.keys));
        const QString shown = h.waitForWindow(QString::fromLatin1(panel.title));
        ASSERT_FALSE(shown.isEmpty()) << h.standardError().toStdString();
        EXPECT_TRUE(E2EHarness::waitUntil([&] { return (share = darkShare(h, shown)) > 0.5; }))
            << "the panel is dark in " << share * 100 << " % only";
        h.focus(shown);
        h.key(QStringLiteral("Escape"));
        EXPECT_TRUE(h.waitForNoWindow(QString::fromLatin1(panel.title)));
    }
    h.quitCleanly(window);
}

// A group's pop-up that was open when its window was minimised opens again
// after the restore without taking the window down with it, and closes when
// its window moves rather than hanging where the window was.
TEST(WindowManagerE2E, APopUpOpensAgainAfterItsWindowIsRestoredAndClosesWhenTheWindowMoves)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString window = screen.launchUntitled();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    // Narrow enough that the Paste group is a drop-down button.
    h.run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window, QStringLiteral("700"), QStringLiteral("700")});
    const auto openPaste = [&] {
        AccessibleControl button;
        E2EHarness::waitUntil([&] {
            for (const AccessibleControl& control : h.shownControls(window))
                if (control.name == QLatin1String("Paste") && control.role == QLatin1String("push button"))
                    button = control;
            return button.found;
        });
        if (!button.found)
            return false;
        h.mouseMove(button.centre().x(), button.centre().y());
        h.click(1);
        return true;
    };
    // The pop-up: the program's one other window on the screen, mapped
    // beside the window (as the display says, not the program).
    const auto popUpShows = [&] {
        const QStringList shown = h.visibleWindows();
        return shown.contains(window) && shown.size() == 2;
    };
    const auto onlyTheWindowShows = [&] { return h.visibleWindows() == QStringList{window}; };

    ASSERT_TRUE(openPaste());
    ASSERT_TRUE(E2EHarness::waitUntil(popUpShows)) << h.visibleWindows().join(' ').toStdString();
    h.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.visibleWindows().isEmpty(); }))
        << "still shown: " << h.visibleWindows().join(' ').toStdString();
    h.focus(window);
    ASSERT_TRUE(E2EHarness::waitUntil(onlyTheWindowShows)) << h.visibleWindows().join(' ').toStdString();
    ASSERT_TRUE(openPaste());
    EXPECT_TRUE(E2EHarness::waitUntil(popUpShows))
        << "after the restore the pop-up did not open beside its window: "
        << h.visibleWindows().join(' ').toStdString();

    h.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), window, QStringLiteral("200"), QStringLiteral("150")});
    EXPECT_TRUE(E2EHarness::waitUntil(onlyTheWindowShows))
        << "the pop-up stayed behind: " << h.visibleWindows().join(' ').toStdString();
    EXPECT_TRUE(h.visibleWindows().contains(window));
    h.quitCleanly(window);
}

// The size shown while the canvas is resized by its corner floats beside the
// pointer and stays on the screen, also with the window in the screen's
// bottom-right corner and the pointer dragged up to the screen's edge.
TEST(WindowManagerE2E, TheResizeSizeStaysBesideThePointerAndOnTheScreenAtItsEdges)
{
    ManagedScreen screen;
    E2EHarness& h = screen.h;
    ASSERT_TRUE(screen.ready) << "openbox did not start";
    const QString window = screen.launchUntitled();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect area = h.workArea();
    struct Corner {
        const char* where;
        bool right;
        bool bottom;
    };
    for (const Corner& corner : {Corner{"top left", false, false}, Corner{"bottom right", true, true},
                                 Corner{"top right", true, false}, Corner{"bottom left", false, true}}) {
        SCOPED_TRACE(corner.where);
        // The window against the screen's corner (the window manager keeps
        // its frame inside the area).
        const QRect frame = h.frameGeometry(window);
        const int x = corner.right ? area.right() + 1 - frame.width() : area.left();
        const int y = corner.bottom ? area.bottom() + 1 - frame.height() : area.top();
        h.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), window, QString::number(x), QString::number(y)});
        ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.frameGeometry(window).topLeft() == QPoint(x, y); }))
            << "the window is at " << rectText(h.frameGeometry(window));
        h.focus(window);
        const QRect canvas = h.canvasExtents(window);
        // The corner knob's centre lies 3 pixels beyond both edges of the
        // canvas; it is dragged 2 pixels short of the screen's edge on the
        // corner's sides, and a little way into the screen on the others.
        const QPoint knob = canvas.bottomRight() + QPoint(4, 4);
        const QPoint target(corner.right ? area.right() - 2 : knob.x() + 30,
                            corner.bottom ? area.bottom() - 2 : knob.y() + 30);
        h.mouseMove(knob.x(), knob.y());
        h.mouseDown(1);
        for (int i = 1; i <= 10; ++i)
            h.mouseMove(knob.x() + (target.x() - knob.x()) * i / 10, knob.y() + (target.y() - knob.y()) * i / 10);
        QRect hud;
        const bool shown = E2EHarness::waitUntil([&] {
            const QStringList huds = h.visibleWindows(QStringLiteral(" pixels$"));
            hud = huds.size() == 1 ? h.windowGeometry(huds.first()) : QRect();
            // Placed for the last move.
            return hud.isValid() && std::abs(hud.center().x() - target.x()) < 300;
        });
        EXPECT_TRUE(shown) << "no size beside the pointer";
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(hud)) << "the size at " << rectText(hud);
        EXPECT_FALSE(hud.contains(target)) << "the size covers the pointer";
        // Beside it: within 60 pixels of it either way.
        EXPECT_TRUE(hud.adjusted(-60, -60, 60, 60).contains(target))
            << "the size at " << rectText(hud) << ", the pointer at " << target.x() << "," << target.y();
        // Let go back at the knob: the canvas keeps its size.
        h.mouseMove(knob.x(), knob.y());
        h.mouseUp(1);
        EXPECT_TRUE(h.waitForNoWindow(QStringLiteral(" pixels$")));
    }
    h.quitCleanly(window);
}
