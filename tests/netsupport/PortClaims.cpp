#include "PortClaims.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by every test process, whatever its TMPDIR, and by every user.
constexpr char kFolder[] = "/tmp/velumo-test-ports";

// Never destroyed: they are used at exit, after the statics made after
// the exit handler was set are gone.
std::mutex& claimsLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<QByteArray>& heldClaims()
{
    static auto* held = new std::vector<QByteArray>;
    return *held;
}

void dropClaims()
{
    const std::lock_guard<std::mutex> hold(claimsLock());
    for (const QByteArray& path : heldClaims())
        ::unlink(path.constData());
    heldClaims().clear();
}

bool processLives(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Makes the claim file; false when it is there already.
bool makeClaim(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const bool written = ::write(fd, pid.constData(), std::size_t(pid.size())) == pid.size();
    ::close(fd);
    if (!written)
        ::unlink(path.constData());
    return written;
}

} // namespace

bool PortClaims::claim(int port)
{
    static const bool folderReady = [] {
        ::mkdir(kFolder, 01777);
        ::chmod(kFolder, 01777); // past the umask, so that other users' tests claim too
        std::atexit(dropClaims);
        return ::access(kFolder, W_OK) == 0;
    }();
    if (!folderReady)
        return true;
    const QByteArray path = QByteArray(kFolder) + '/' + QByteArray::number(port);
    const std::lock_guard<std::mutex> hold(claimsLock());
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (makeClaim(path)) {
            heldClaims().push_back(path);
            return true;
        }
        QFile claimed(QString::fromLocal8Bit(path));
        if (!claimed.open(QIODevice::ReadOnly))
            continue; // dropped meanwhile: try to make it again
        // No number yet: its process is between making and writing it.
        const pid_t owner = pid_t(claimed.read(32).trimmed().toLongLong());
        if (owner <= 0 || owner == ::getpid() || processLives(owner))
            return false;
        // The process that claimed it has ended without dropping its claims.
        ::unlink(path.constData());
    }
    return false;
}
