#include "ToolkitWarmUp.h"

#include <QByteArray>
#include <QFile>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

#include <dlfcn.h>

namespace platform {

namespace {
// The font library's set-up: reads the configuration and the font caches,
// once per process, safe from any thread.
using InitFunction = int (*)();

InitFunction loadedFontConfigInit()
{
    // Only if already in the process: loading it here would add the very
    // start-up work this saves to a toolkit that does not use it.
    void* const library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    auto* const init = reinterpret_cast<InitFunction>(dlsym(library, "FcInit"));
    // The toolkit's own reference keeps the library loaded.
    dlclose(library);
    return init;
}

// The X plug-in the application object will load, or empty where it may
// take another (a platform or a plug-in folder named in the environment)
// or has no X display to connect to.
QByteArray displayPlugin()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return {};
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH"))
        return {};
    const QString path = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqxcb.so");
    return QFile::exists(path) ? QFile::encodeName(path) : QByteArray();
}
} // namespace

ToolkitWarmUp::ToolkitWarmUp()
{
    const QByteArray plugin = displayPlugin();
    const InitFunction fontConfigInit = loadedFontConfigInit();
    if (plugin.isEmpty() && !fontConfigInit)
        return;
    try {
        m_thread = std::thread([plugin, fontConfigInit] {
            // Needed first: the application object connects to the display
            // before any text is measured. The handle stays open, as the
            // toolkit's own will.
            if (!plugin.isEmpty())
                dlopen(plugin.constData(), RTLD_LAZY);
            if (fontConfigInit)
                fontConfigInit();
        });
    } catch (...) {
        // No thread to be had: the toolkit does it all itself, as it would
        // without this.
    }
}

ToolkitWarmUp::~ToolkitWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
