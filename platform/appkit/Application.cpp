/*
 * Sets up the application's process-wide hooks and its orderly shutdown. Install turns on
 * accessibility, starts the window updater, and ties the toolkit's quit signal to the
 * will-terminate notification. Terminate asks the document controller to review unsaved documents
 * and may refuse. The notification goes out at most once per install, whether terminate or
 * quitting posts it first. Tests can override the reported modifier flags.
 */
#include "Application.h"

#include "AccessibleApplication.h"
#include "AccessibleWidgetFactory.h"
#include "DocumentController.h"
#include "WindowUpdater.h"

#include "platform/foundation/ModifierFlags.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QGuiApplication>

namespace platform {

namespace {
std::optional<uint32_t>& flagsOverride()
{
    static std::optional<uint32_t> flags;
    return flags;
}
bool& notified()
{
    static bool done = false;
    return done;
}
void postWillTerminate()
{
    // Terminate posts and then calls quit, which fires aboutToQuit; this flag keeps observers from
    // hearing it twice.
    if (notified())
        return;
    notified() = true;
    NotificationCenter::defaultCenter().post(Application::willTerminateNotification());
}
} // namespace

QString Application::willTerminateNotification()
{
    return QStringLiteral("ApplicationWillTerminate");
}

void Application::install()
{
    // Cleared so that a later install, as in a test, can post the notification again.
    notified() = false;
    AccessibleApplication::install();
    AccessibleWidgetFactory::install();
    if (qApp)
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { postWillTerminate(); });
    // Windows refresh their controls after every user event.
    WindowUpdater::shared().start();
}

bool Application::terminate()
{
    // The user cancelled the review: nothing is posted, closed or quit.
    if (!DocumentController::shared().reviewUnsavedDocuments())
        return false;
    postWillTerminate();
    DocumentController::shared().closeAllDocuments();
    if (qApp)
        QCoreApplication::quit();
    return true;
}

uint32_t Application::currentModifierFlags()
{
    // A test override, even zero, wins over the real keyboard state.
    if (flagsOverride())
        return *flagsOverride();
    return ModifierFlags::fromQt(QGuiApplication::queryKeyboardModifiers());
}

void Application::setModifierFlagsForTesting(std::optional<uint32_t> flags)
{
    flagsOverride() = flags;
}

} // namespace platform
