#include "SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace platform {

static QString processName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral("velumo");
}

// Local time to the millisecond, written out directly: the lines come at
// start-up too, and the toolkit's date formats bring its locale machinery.
static QString timestamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000);
    return QString::fromLatin1(text);
}

QString nsLogLine(const QString& message)
{
    return QStringLiteral("%1 %2[%3] %4").arg(timestamp(), processName(), QString::number(::getpid()), message);
}

void nsLog(const QString& message)
{
    static std::mutex lock;
    const QByteArray line = nsLogLine(message).toUtf8() + '\n';
    std::lock_guard<std::mutex> guard(lock);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace platform
