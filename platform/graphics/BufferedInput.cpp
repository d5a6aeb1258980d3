/*
 * Reads a device through one buffer that fill() refills whole, while read(), skip() and seek()
 * move within it. The device offset of the next byte is always m_bufferAt plus m_begin. Once a
 * refill or seek fails, m_failed stays set and every later call fails.
 */
#include "BufferedInput.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace platform {

// Starting m_bufferAt at the device's current position keeps position() absolute; a failed nothrow
// allocation leaves m_buffer null, which ok() reports.
BufferedInput::BufferedInput(QIODevice* device, std::size_t capacity)
    : m_device(device)
    , m_buffer(new (std::nothrow) unsigned char[capacity])
    , m_capacity(capacity)
    , m_bufferAt(device && device->pos() > 0 ? std::uint64_t(device->pos()) : 0)
{
}

BufferedInput::~BufferedInput() = default;

bool BufferedInput::fill()
{
    if (m_failed || !m_buffer)
        return false;
    // Counting the buffered bytes into m_bufferAt before dropping them keeps position() unchanged.
    m_bufferAt += m_end;
    m_begin = m_end = 0;
    const qint64 got = m_device->read(reinterpret_cast<char*>(m_buffer.get()), qint64(m_capacity));
    // An empty or failed read makes the end permanent.
    if (got <= 0) {
        m_failed = true;
        return false;
    }
    m_end = std::size_t(got);
    return true;
}

bool BufferedInput::read(void* out, std::size_t count)
{
    auto* into = static_cast<unsigned char*>(out);
    while (count > 0) {
        if (m_begin == m_end && !fill())
            return false;
        const std::size_t piece = std::min(count, m_end - m_begin);
        std::memcpy(into, m_buffer.get() + m_begin, piece);
        m_begin += piece;
        into += piece;
        count -= piece;
    }
    return true;
}

bool BufferedInput::skip(std::uint64_t count)
{
    const std::uint64_t buffered = m_end - m_begin;
    if (count <= buffered) {
        m_begin += std::size_t(count);
        return true;
    }
    return seek(position() + count);
}

bool BufferedInput::seek(std::uint64_t offset)
{
    if (m_failed)
        return false;
    // An offset inside the buffered bytes, or just past them, only moves m_begin without calling
    // the device.
    if (offset >= m_bufferAt && offset <= m_bufferAt + m_end) {
        m_begin = std::size_t(offset - m_bufferAt);
        return true;
    }
    // Past the end of the data there is nothing to read (and a device
    // would only complain).
    const bool pastEnd = !m_device->isSequential() && offset > std::uint64_t(std::max<qint64>(0, m_device->size()));
    if (pastEnd || offset > std::uint64_t(std::numeric_limits<qint64>::max()) || !m_device->seek(qint64(offset))) {
        m_failed = true;
        return false;
    }
    m_bufferAt = offset;
    m_begin = m_end = 0;
    return true;
}

} // namespace platform
