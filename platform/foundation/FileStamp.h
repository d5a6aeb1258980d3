#pragma once

#include <QString>

#include <cstdint>

struct stat;

namespace platform {

// Tells, without reading it, whether a file is still the one seen before:
// where it lives (device and inode, which a file renamed over it changes),
// its size, and its modification and change times to the nanosecond (which
// a write in place changes).
class FileStamp {
public:
    // The file at path as it is now; not valid when there is none.
    static FileStamp of(const QString& path);
    // The file open as descriptor fd, wherever it is now; not valid when it
    // cannot be told.
    static FileStamp ofDescriptor(int fd);

    bool isValid() const { return m_valid; }
    bool operator==(const FileStamp& other) const = default;

private:
    static FileStamp from(const struct stat& info);

    bool m_valid = false;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_size = 0;
    std::int64_t m_modifiedSeconds = 0;
    std::int64_t m_modifiedNanoseconds = 0;
    std::int64_t m_changedSeconds = 0;
    std::int64_t m_changedNanoseconds = 0;
};

} // namespace platform
