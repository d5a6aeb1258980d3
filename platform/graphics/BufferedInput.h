#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

class QIODevice;

namespace platform {

// Reads a device in large pieces for decoders that take it a byte or a
// few at a time. Every read is checked: a read past the end of the data
// (or one the device refuses) answers false or -1, and the reader stays
// at the end from then on.
class BufferedInput {
public:
    explicit BufferedInput(QIODevice* device, std::size_t capacity = 256 * 1024);
    ~BufferedInput();
    BufferedInput(const BufferedInput&) = delete;
    BufferedInput& operator=(const BufferedInput&) = delete;

    // False when the buffer could not be had.
    bool ok() const { return m_buffer != nullptr; }

    // The next byte, or -1 at the end.
    int byte()
    {
        if (m_begin == m_end && !fill())
            return -1;
        return m_buffer[m_begin++];
    }
    // Exactly count bytes into out, or false.
    bool read(void* out, std::size_t count);
    bool skip(std::uint64_t count);
    // To an absolute offset in the device.
    bool seek(std::uint64_t offset);
    // The offset of the next byte.
    std::uint64_t position() const { return m_bufferAt + m_begin; }

private:
    bool fill();

    QIODevice* m_device;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_bufferAt = 0; // device offset of m_buffer[0]
    bool m_failed = false;
};

} // namespace platform
