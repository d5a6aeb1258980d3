/*
 * Reads the session's display variables and, before the application object exists, sets
 * QT_QPA_PLATFORM to prefer X11 with Wayland as the fallback. This happens when a Wayland session
 * also offers an X display and the user chose nothing. s_requested records whether the variable
 * was set here, so forgetAfterApplication() removes only a setting of its own.
 */
#include "DisplayPlatform.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace platform {

namespace {
const char* const kPlatformVariable = "QT_QPA_PLATFORM";
// Whether the variable above was set here rather than by the user.
bool s_requested = false;
} // namespace

DisplayPlatform::Session DisplayPlatform::current()
{
    return {qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY"), qgetenv(kPlatformVariable)};
}

namespace {
bool isWaylandSession(const DisplayPlatform::Session& session)
{
    return !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
}
} // namespace

QByteArray DisplayPlatform::choose(const Session& session)
{
    // The toolkit too takes an empty variable for an unset one.
    if (!session.userChoice.isEmpty())
        return {};
    // Example: WAYLAND_DISPLAY set and DISPLAY empty gives empty, leaving the toolkit its own
    // choice; both set gives "xcb;wayland".
    if (!isWaylandSession(session) || session.x11Display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

bool DisplayPlatform::isXWaylandClient()
{
    return isXWaylandClient(QGuiApplication::platformName().toLatin1(), current());
}

bool DisplayPlatform::isXWaylandClient(const QByteArray& platformName, const Session& session)
{
    return platformName == "xcb" && isWaylandSession(session);
}

void DisplayPlatform::chooseBeforeApplication()
{
    const QByteArray chosen = choose(current());
    if (chosen.isEmpty())
        return;
    s_requested = qputenv(kPlatformVariable, chosen);
}

void DisplayPlatform::forgetAfterApplication()
{
    if (s_requested)
        qunsetenv(kPlatformVariable);
    s_requested = false;
}

} // namespace platform
