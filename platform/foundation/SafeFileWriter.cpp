#include "SafeFileWriter.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {
QString dataSize(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The room left where path would be written; -1 when unknown.
qint64 roomFor(const QString& path)
{
    QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool onReadOnlyDisk(const QString& folder)
{
    struct statvfs info = {};
    return ::statvfs(QFile::encodeName(folder).constData(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

QString systemReason(int error)
{
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not be in buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

const QString kElsewhere = QStringLiteral("Save As can keep the picture elsewhere.");

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

QString SafeFileWriter::failureReason(int error, const QString& deviceReason, const QString& path, qint64 needed)
{
    // The file object's words for these name the file, not the cause
    // ("not writable", "No such file or directory").
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        return QStringLiteral("The folder “%1” is gone: another program may have renamed, moved or deleted it. %2")
            .arg(QFileInfo(folder).fileName(), kElsewhere);
    }
    if (error == EROFS || onReadOnlyDisk(folder))
        return QStringLiteral("The disk is read-only: nothing can be saved on it. %1").arg(kElsewhere);
    const qint64 room = roomFor(path);
    if (room >= 0 && needed > room) {
        return QStringLiteral("There is not enough space on the disk: the file needs %1, and %2 are free.")
            .arg(dataSize(needed), dataSize(room));
    }
    if (error == ENOSPC)
        return QStringLiteral("There is not enough space on the disk.");
    if (error == EDQUOT)
        return QStringLiteral("There is not enough space on the disk: the disk quota is used up.");
    // Qt's word for "it did not say" is no reason at all.
    if (!deviceReason.isEmpty() && deviceReason != QLatin1String("Unknown error"))
        return deviceReason;
    if (error != 0)
        return systemReason(error);
    return QStringLiteral("The file could not be written.");
}

bool SafeFileWriter::write(const QString& path, const QByteArray& bytes, QString* reason)
{
    const Result result = write(path, [&bytes](const ByteSink& sink, QString*) {
        return sink(bytes.constData(), std::size_t(bytes.size()));
    });
    if (result.outcome != Outcome::Written && reason)
        *reason = result.reason;
    return result.outcome == Outcome::Written;
}

SafeFileWriter::Result SafeFileWriter::write(const QString& path, const Maker& make, const CommitCheck& mayCommit)
{
    Result result;
    QSaveFile file(path);
    int error = 0;
    QString deviceReason;
    qint64 done = 0;
    // The file object is gone with the part it wrote, so the room left is
    // measured as it now is.
    const auto failed = [&] {
        file.cancelWriting();
        result.outcome = Outcome::Failed;
        result.reason = failureReason(error, deviceReason, path, done);
        return result;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        error = errno;
        deviceReason = file.errorString();
        return failed();
    }
    bool refused = false;
    // A write that stops short is no error to the file object (and it would
    // commit the part it got): the rest is offered again until everything
    // is written or the system says why not.
    const ByteSink sink = [&](const char* bytes, std::size_t count) {
        for (std::size_t at = 0; at < count;) {
            errno = 0;
            const qint64 n = file.write(bytes + at, qint64(count - at));
            if (n <= 0) {
                error = errno;
                deviceReason = file.errorString();
                refused = true;
                return false;
            }
            at += std::size_t(n);
            done += n;
        }
        return true;
    };
    QString makerReason;
    bool made = false;
    try {
        made = make(sink, &makerReason);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (refused)
        return failed();
    if (!made) {
        file.cancelWriting();
        result.reason = makerReason.isEmpty() ? QStringLiteral("The file could not be made.") : makerReason;
        return result;
    }
    // The bytes still buffered go out first: a full disk says so here, not
    // as a failed rename.
    errno = 0;
    if (!file.flush()) {
        error = errno;
        deviceReason = file.errorString();
        return failed();
    }
    if (mayCommit && !mayCommit()) {
        file.cancelWriting();
        result.outcome = Outcome::Declined;
        return result;
    }
    // The stamp of what we renamed into place, not of whatever the path
    // holds a moment later: the copy of the descriptor outlives the commit.
    const Descriptor ours(::dup(file.handle()));
    errno = 0;
    if (!file.commit()) {
        error = errno;
        deviceReason = file.errorString();
        return failed();
    }
    result.outcome = Outcome::Written;
    result.written = FileStamp::ofDescriptor(ours.fd());
    return result;
}

} // namespace platform
