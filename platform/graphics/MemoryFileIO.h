#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

// Whole reads and writes of a memory file at an offset, across short
// transfers and interrupted calls. False when the file would not take or
// give every byte.

inline bool writeAllAt(int fd, const unsigned char* from, std::size_t bytes, off_t at)
{
    while (bytes > 0) {
        const ssize_t n = pwrite(fd, from, bytes, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += n;
        bytes -= std::size_t(n);
        at += n;
    }
    return true;
}

inline bool readAllAt(int fd, unsigned char* into, std::size_t bytes, off_t at)
{
    while (bytes > 0) {
        const ssize_t n = pread(fd, into, bytes, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        bytes -= std::size_t(n);
        at += n;
    }
    return true;
}

} // namespace platform
