// The program under a window manager (openbox), as users run it: windows
// framed and placed by the manager, on a 1920 x 1080 screen.
#include "E2EHarness.h"

#include <QRect>
#include <gtest/gtest.h>

namespace {

constexpr int kDeadlineMs = E2EHarness::kDeadlineMs;

std::string describe(const QRect& r)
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
    EXPECT_TRUE(inside) << "frame " << describe(frame) << ", area for windows " << describe(area);
    const QRect zoom = h.controlExtents(QStringLiteral("100%"), window);
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(zoom)) << "zoom pop-up at " << describe(zoom);
    h.quitCleanly(window);
}
