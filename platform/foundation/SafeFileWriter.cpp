#include "SafeFileWriter.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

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

QString systemReason(int error)
{
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not be in buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}
} // namespace

QString SafeFileWriter::failureReason(int error, const QString& deviceReason, const QString& path, qint64 needed)
{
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
    const Attempt attempt = writeThrough(path, bytes);
    // The file object is gone with the part it wrote, so the room left is
    // measured as it now is.
    if (!attempt.written && reason)
        *reason = failureReason(attempt.error, attempt.deviceReason, path, bytes.size());
    return attempt.written;
}

SafeFileWriter::Attempt SafeFileWriter::writeThrough(const QString& path, const QByteArray& bytes)
{
    Attempt attempt;
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        attempt.error = errno;
        attempt.deviceReason = file.errorString();
        return attempt;
    }
    // A write that stops short is no error to the file object (and it would
    // commit the part it got): the rest is offered again until everything
    // is written or the system says why not.
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            attempt.error = errno;
            attempt.deviceReason = file.errorString();
            file.cancelWriting();
            return attempt;
        }
        done += n;
    }
    errno = 0;
    attempt.written = file.commit();
    if (!attempt.written) {
        attempt.error = errno;
        attempt.deviceReason = file.errorString();
    }
    return attempt;
}

} // namespace platform
