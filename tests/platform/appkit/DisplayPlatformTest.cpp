#include "platform/appkit/DisplayPlatform.h"

#include "EnvironmentGuard.h"

#include <gtest/gtest.h>

using platform::DisplayPlatform;

// On a Wayland desktop that runs an X server beside it the program asks for
// X first (Wayland should X fail); anywhere else, and whenever the user named
// a platform, the toolkit's own choice stands.
TEST(DisplayPlatform, XIsAskedForOnlyOnAWaylandDesktopWithAnXServerAndNoPlatformNamed)
{
    const QByteArray toolkits; // empty: the toolkit chooses
    const QByteArray xFirst = "xcb;wayland";
    const struct {
        DisplayPlatform::Session session;
        QByteArray chosen;
        const char* what;
    } cases[] = {
        {{"wayland-0", "wayland", ":0", ""}, xFirst, "a Wayland desktop with XWayland"},
        {{"wayland-0", "", ":1", ""}, xFirst, "a compositor started by hand, with XWayland"},
        {{"", "wayland", ":0", ""}, xFirst, "a Wayland session whose socket the toolkit finds itself"},
        {{"wayland-0", "wayland", "", ""}, toolkits, "Wayland without an X server"},
        {{"", "x11", ":0", ""}, toolkits, "an X desktop"},
        {{"", "", ":0", ""}, toolkits, "an X server and no session named"},
        {{"", "", "", ""}, toolkits, "no display at all"},
        {{"wayland-0", "wayland", ":0", "wayland"}, toolkits, "the user named Wayland"},
        {{"wayland-0", "wayland", ":0", "xcb"}, toolkits, "the user named X"},
        {{"wayland-0", "wayland", ":0", "offscreen"}, toolkits, "the user named another platform"},
        {{"wayland-0", "tty", ":0", ""}, xFirst, "a socket given though the session says otherwise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayPlatform::choose(c.session), c.chosen);
    }
}

// Only a program that ended up on X inside a Wayland session is an X client
// of the compositor.
TEST(DisplayPlatform, AnXWaylandClientIsOneOnXInAWaylandSession)
{
    const struct {
        QByteArray platform;
        DisplayPlatform::Session session;
        bool xWayland;
    } cases[] = {
        {"xcb", {"wayland-0", "wayland", ":0", ""}, true},
        {"xcb", {"", "wayland", ":0", "xcb"}, true},
        {"xcb", {"", "x11", ":0", ""}, false},
        {"wayland", {"wayland-0", "wayland", ":0", "wayland"}, false},
        {"offscreen", {"wayland-0", "wayland", ":0", "offscreen"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform.toStdString() + " in " + c.session.sessionType.toStdString());
        EXPECT_EQ(DisplayPlatform::isXWaylandClient(c.platform, c.session), c.xWayland);
    }
}

// The request reaches the toolkit through its environment while the
// application object is made, and is gone after, so that programs started
// from ours find the session as it was; a platform the user named stays.
TEST(DisplayPlatform, TheRequestLastsOnlyWhileTheApplicationIsMadeAndTheUsersChoiceStays)
{
    EnvironmentGuard environment;
    environment.set("WAYLAND_DISPLAY", "wayland-0");
    environment.set("DISPLAY", ":0");
    environment.unset("QT_QPA_PLATFORM");
    DisplayPlatform::chooseBeforeApplication();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb;wayland");
    DisplayPlatform::forgetAfterApplication();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));

    environment.set("QT_QPA_PLATFORM", "wayland");
    DisplayPlatform::chooseBeforeApplication();
    DisplayPlatform::forgetAfterApplication();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland");
}
