/*
 * Builds stamps from stat or fstat. An empty path, a negative descriptor or a failing call gives
 * the default stamp, which is not valid. Otherwise from() copies the device, inode, size and both
 * times, each to the nanosecond.
 */
#include "FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

FileStamp FileStamp::of(const QString& path)
{
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return from(info);
}

FileStamp FileStamp::ofDescriptor(int fd)
{
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    return from(info);
}

// Only this sets m_valid, so a stamp is valid exactly when a stat call succeeded.
FileStamp FileStamp::from(const struct stat& info)
{
    FileStamp stamp;
    stamp.m_valid = true;
    stamp.m_device = std::uint64_t(info.st_dev);
    stamp.m_inode = std::uint64_t(info.st_ino);
    stamp.m_size = std::int64_t(info.st_size);
    stamp.m_modifiedSeconds = std::int64_t(info.st_mtim.tv_sec);
    stamp.m_modifiedNanoseconds = std::int64_t(info.st_mtim.tv_nsec);
    stamp.m_changedSeconds = std::int64_t(info.st_ctim.tv_sec);
    stamp.m_changedNanoseconds = std::int64_t(info.st_ctim.tv_nsec);
    return stamp;
}

} // namespace platform
