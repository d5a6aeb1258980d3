#pragma once

#include "ByteSink.h"
#include "FileStamp.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

// Writes a file whole or not at all: the bytes go to a file beside it, which
// then replaces the old one, so a failure (or the process ending midway)
// leaves the old file as it was and no partial file behind. A failure says
// why in words for the user: the system's own reason for the call that
// failed, a full disk plainly as such, and a disk mounted read-only or a
// folder that is gone as what they are, with the way out. Safe to call from
// any thread.
class SafeFileWriter {
public:
    static bool write(const QString& path, const QByteArray& bytes, QString* reason);

    // Makes the file's bytes into the sink as they come, so that the whole
    // file is never held in memory. False, with the maker's words in
    // reason, when the maker gives up (the sink refusing is a failed write
    // and says the write's reason).
    using Maker = std::function<bool(const ByteSink& sink, QString* reason)>;
    // Asked once every byte is written, just before the new file takes the
    // old one's place: false keeps the old file (another program changed
    // it meanwhile, say), and the new one goes.
    using CommitCheck = std::function<bool()>;

    enum class Outcome { Written, Failed, Declined };
    struct Result {
        Outcome outcome = Outcome::Failed;
        // Failed: why, for the user.
        QString reason;
        // Written: the file as it was renamed into place, whatever takes
        // the path after.
        FileStamp written;
    };
    // Exceptions from the maker (std::bad_alloc) leave it after the new file
    // went; the old one stays.
    static Result write(const QString& path, const Maker& make, const CommitCheck& mayCommit = {});

    // The user's words for a failed write of `needed` bytes to path: error
    // is the system's error number of the failed call (0: unknown),
    // deviceReason what the file object said (may be empty or vague). A disk
    // with less room than needed reads as full whatever the error said.
    static QString failureReason(int error, const QString& deviceReason, const QString& path, qint64 needed);
};

} // namespace platform
