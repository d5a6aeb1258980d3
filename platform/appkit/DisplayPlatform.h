#pragma once

#include <QByteArray>

namespace platform {

// The windowing system the program draws through, chosen before the
// application object connects to one.
//
// In a Wayland session whose compositor also runs an X server (XWayland),
// the program runs as an X client there, as it does on an X desktop: its
// pop-ups, brush chooser, size HUD and magnifier are windows placed at a
// screen position beside their control, and its drag and drop and clipboard
// offer X selection targets; a Wayland compositor places top-level windows
// itself and ignores the position asked for. Without an X server the program
// runs on Wayland. A platform the user names (QT_QPA_PLATFORM, or -platform
// on the command line) is always the one taken.
class DisplayPlatform {
public:
    // What the session says about itself, from its environment.
    struct Session {
        QByteArray waylandDisplay; // WAYLAND_DISPLAY
        QByteArray sessionType;    // XDG_SESSION_TYPE
        QByteArray x11Display;     // DISPLAY
        QByteArray userChoice;     // QT_QPA_PLATFORM
    };
    static Session current();

    // The toolkit's platforms to try, in order, or empty to leave the choice
    // to the toolkit. Should the X server not answer (or the toolkit's X
    // plug-in not load), the toolkit goes on to Wayland.
    static QByteArray choose(const Session& session);

    // Asks the toolkit for the chosen platform; call before the application
    // object is made.
    static void chooseBeforeApplication();
    // Takes the request back once the application object is made, so that
    // programs started from ours find the session's environment as it was.
    static void forgetAfterApplication();

    // Whether the program is an X client of a Wayland compositor. The
    // compositor's window manager there may place a window it manages where
    // it likes, and gives the keyboard only as the compositor has it: a
    // window that takes it itself may have it taken back at any moment.
    static bool isXWaylandClient();
    static bool isXWaylandClient(const QByteArray& platformName, const Session& session);
};

} // namespace platform
