/*
 * Gives facts about the running program from fixed text and build-time macros, and finds its
 * resources. resourceDirectory() takes VELUMO_SHARE_DIR when it is set, and otherwise share/velumo
 * beside the program's folder, worked out once. pathForResource() builds on it and returns a path
 * only when that file exists. arguments() returns what captureArguments() stored, or the
 * application's own list while nothing was captured.
 */
#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef VELUMO_VERSION
// Defaults used when the build passes no version or build number.
#define VELUMO_VERSION "1.0.0"
#endif
#ifndef VELUMO_BUILD_NUMBER
#define VELUMO_BUILD_NUMBER "0"
#endif

namespace platform {

namespace {
// Shared store that captureArguments() fills; being a function-local static, it is built on first
// use, whatever order other statics start in.
QStringList& capturedArguments()
{
    static QStringList args;
    return args;
}
} // namespace

QString Bundle::name() { return QStringLiteral("Velumo"); }
QString Bundle::identifier() { return QStringLiteral("com.vantrell.velumo"); }
QString Bundle::shortVersion() { return QStringLiteral(VELUMO_VERSION); }
QString Bundle::buildVersion() { return QStringLiteral(VELUMO_BUILD_NUMBER); }
QString Bundle::humanReadableCopyright() { return QStringLiteral("Copyright © 2026 Vantrell. All rights reserved."); }

QString Bundle::resourceDirectory()
{
    const QByteArray overridePath = qgetenv("VELUMO_SHARE_DIR");
    if (!overridePath.isEmpty())
        return QString::fromLocal8Bit(overridePath);
    // The program's folder does not change while it runs, and finding it
    // asks the file system each time (image lookups at start-up ask
    // hundreds of times): it is found once.
    static const QString folder = [] {
        // Without an application object, the link /proc/self/exe gives the running program's path,
        // and its folder stands in for the application's.
        const QString binDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        return QDir::cleanPath(binDir + QStringLiteral("/../share/velumo"));
    }();
    return folder;
}

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subdirectory)
{
    QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    QString dir = resourceDirectory();
    if (!subdirectory.isEmpty())
        dir += QLatin1Char('/') + subdirectory;
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + file);
    return QFileInfo::exists(path) ? path : QString();
}

QStringList Bundle::arguments()
{
    if (capturedArguments().isEmpty() && QCoreApplication::instance())
        return QCoreApplication::arguments();
    return capturedArguments();
}

void Bundle::captureArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    capturedArguments() = args;
}

} // namespace platform
