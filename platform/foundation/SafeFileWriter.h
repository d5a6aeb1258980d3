#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes a file whole or not at all: the bytes go to a file beside it, which
// then replaces the old one, so a failure (or the process ending midway)
// leaves the old file as it was and no partial file behind. A failure says
// why in words for the user: the system's own reason for the call that
// failed, and a full disk plainly as such. Safe to call from any thread.
class SafeFileWriter {
public:
    static bool write(const QString& path, const QByteArray& bytes, QString* reason);

    // The user's words for a failed write of `needed` bytes to path: error
    // is the system's error number of the failed call (0: unknown),
    // deviceReason what the file object said (may be empty or vague). A disk
    // with less room than needed reads as full whatever the error said.
    static QString failureReason(int error, const QString& deviceReason, const QString& path, qint64 needed);

private:
    struct Attempt {
        bool written = false;
        int error = 0;
        QString deviceReason;
    };
    static Attempt writeThrough(const QString& path, const QByteArray& bytes);
};

} // namespace platform
