/*
 * Sends each log line to the logging daemon's local socket in the traditional syslog text form,
 * and falls back to standard error when delivery fails. write converts the text to UTF-8, copies
 * the socket path under a mutex, builds the line with priority, time stamp, identifier and process
 * id, then tries a datagram connection followed by a stream connection. The path starts as
 * "/dev/log", and setSocketPath and socketPath share the same mutex.
 */
#include "DebugSystemLog.h"

#include "platform/foundation/Bundle.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

std::mutex& pathMutex()
{
    static std::mutex mutex;
    return mutex;
}

QByteArray& configuredPath()
{
    static QByteArray path("/dev/log");
    return path;
}

QByteArray identifier()
{
    // Computed once. An empty bundle identifier falls back to the fixed name.
    static const QByteArray ident = [] {
        QString id = platform::Bundle::identifier();
        if (id.isEmpty())
            id = QStringLiteral("com.vantrell.vtrfoundation");
        return id.toUtf8();
    }();
    return ident;
}

// "<priority>Mmm dd hh:mm:ss ident[pid]: [VTRMSG] text", the user facility.
QByteArray datagram(int priority, const QByteArray& text)
{
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If localtime_r fails, the stamp stays empty and the line is still sent.
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    QByteArray line;
    line.reserve(text.size() + 96);
    // The priority is masked to its low three bits and combined with the user facility, so
    // LOG_INFO (6) becomes "<14>".
    line += '<' + QByteArray::number(LOG_USER | (priority & LOG_PRIMASK)) + '>';
    line += stamp;
    line += ' ' + identifier() + '[' + QByteArray::number(qint64(::getpid())) + "]: [VTRMSG] ";
    line += text;
    return line;
}

// Sends the line to the log socket; false when it could not be delivered.
bool sendToSocket(const QByteArray& path, const QByteArray& line)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that value-initialisation put in sun_path.
    // An empty or too long path goes straight to the standard-error fallback.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // A daemon listens on a datagram socket; some on a stream socket, which
    // takes each line ended by a zero byte.
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        bool sent = false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const QByteArray payload = type == SOCK_STREAM ? line + '\0' : line;
            ssize_t written;
            do {
                written = ::send(fd, payload.constData(), size_t(payload.size()), MSG_NOSIGNAL);
            } while (written < 0 && errno == EINTR);
            // A partial send counts as a failure, so the caller falls back to standard error.
            sent = written == ssize_t(payload.size());
        } else if (errno == EPROTOTYPE && type == SOCK_DGRAM) {
            ::close(fd);
            continue;
        }
        ::close(fd);
        // Any connect failure other than a type mismatch on the datagram attempt ends here,
        // without trying the stream type.
        return sent;
    }
    return false;
}

void writeToStandardError(const QByteArray& text)
{
    // One write per line, so lines of several threads do not mix.
    const QByteArray line = "VTRMSG <=> " + text + '\n';
    const char* at = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        // Retries on EINTR and continues after a partial write. Any other error, or a write of
        // zero bytes, drops the rest of the line.
        const ssize_t written = ::write(STDERR_FILENO, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += written;
        left -= written;
    }
}

} // namespace

void DebugSystemLog::write(int priority, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The path is copied under the lock so that the socket work runs without holding the mutex.
    QByteArray path;
    {
        std::lock_guard<std::mutex> lock(pathMutex());
        path = configuredPath();
    }
    if (!sendToSocket(path, datagram(priority, utf8)))
        writeToStandardError(utf8);
}

QString DebugSystemLog::socketPath()
{
    std::lock_guard<std::mutex> lock(pathMutex());
    return QString::fromLocal8Bit(configuredPath());
}

void DebugSystemLog::setSocketPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(pathMutex());
    configuredPath() = path.toLocal8Bit();
}
