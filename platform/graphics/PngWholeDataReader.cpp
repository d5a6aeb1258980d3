#include "PngWholeDataReader.h"

#include "CanvasBitmap.h"
#include "DemandFilledPages.h"
#include "PngRowReader.h"

#include "platform/libraries/SystemLibraries.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <libdeflate.h>

namespace platform {

namespace {

using Bytes = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

Bytes allocate(std::uint64_t size)
{
    return Bytes(static_cast<std::uint8_t*>(size > 0 ? std::malloc(std::size_t(size)) : nullptr), &std::free);
}

// The file's image data and the inflated rows: large and short-lived, they
// come straight from the system and go straight back to it. From the
// allocator they could stay in the decoding thread's heap, resident, long
// after the read (it serves even large blocks from its heap while the
// program starts).
class Pages {
public:
    explicit Pages(std::uint64_t size)
    {
        if (size == 0 || size > std::numeric_limits<std::size_t>::max())
            return;
        void* at = mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            return;
        m_data = static_cast<std::uint8_t*>(at);
        m_size = std::size_t(size);
    }
    ~Pages()
    {
        if (m_data)
            munmap(m_data, m_size);
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
    std::uint8_t* get() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }
    // Gives the whole pages below byte `end` back to the system: nothing
    // there is read again.
    void releaseBelow(std::size_t end)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t to = std::min(end, m_size) / page * page;
        if (m_data && to > m_released) {
            madvise(m_data + m_released, to - m_released, MADV_DONTNEED);
            m_released = to;
        }
    }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_released = 0;
};

bool readExactly(QIODevice* source, void* into, qint64 count)
{
    auto* at = static_cast<char*>(into);
    while (count > 0) {
        const qint64 got = source->read(at, count);
        if (got <= 0)
            return false;
        at += got;
        count -= got;
    }
    return true;
}

std::uint32_t bigEndian32(const std::uint8_t* at) { return qFromBigEndian<std::uint32_t>(at); }

// A chunk's check sum covers its type and its data. (The library takes no
// buffer for a fresh start: an empty chunk's data is not passed.)
std::uint32_t checksum(const std::uint8_t type[4], const std::uint8_t* data, std::size_t length)
{
    const std::uint32_t ofType = libdeflate_crc32(0, type, 4);
    return length > 0 ? libdeflate_crc32(ofType, data, length) : ofType;
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int step = 0; // bytes a pixel: 3 for RGB, 4 for RGBA
};

// The signature and the header chunk, which must say 8-bit RGB or RGBA,
// not interlaced; false for anything else.
bool readHeader(QIODevice* source, Header& header)
{
    std::uint8_t bytes[8 + 4 + 4 + 13 + 4];
    if (!readExactly(source, bytes, sizeof bytes))
        return false;
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(bytes, signature, 8) != 0 || bigEndian32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0
        || checksum(bytes + 12, bytes + 16, 13) != bigEndian32(bytes + 29))
        return false;
    const std::uint8_t* fields = bytes + 16;
    header.width = bigEndian32(fields);
    header.height = bigEndian32(fields + 4);
    const std::uint8_t depth = fields[8];
    const std::uint8_t colorType = fields[9];
    if (depth != 8 || (colorType != 2 && colorType != 6) || fields[10] != 0 || fields[11] != 0 || fields[12] != 0)
        return false;
    header.step = colorType == 6 ? 4 : 3;
    return header.width > 0 && header.height > 0 && header.width <= 0x7fffffffu && header.height <= 0x7fffffffu;
}

// Image data chunks past this many are left to the streaming reader: the
// table of where they lie stays small (a few bytes of data a chunk is no
// file worth a table of millions).
constexpr std::size_t kMostDataChunks = std::size_t(1) << 16;

// The image data of all the chunks up to the end chunk, one after another,
// as one run of bytes that is read from the file where asked: the chunks
// are found first, their data read later (all at once, or piece by piece
// as it inflates). Each chunk's check sum is checked as its data is first
// read in order; the data counts as sound only once all of it was.
class ImageData {
public:
    explicit ImageData(QIODevice* source) : m_source(source) {}

    // Walks the chunks, at most `room` bytes of data in all. False for a
    // file of any other shape: a critical chunk other than the image data
    // and the end (a suggested palette), a transparent colour, image data
    // in two runs, a length past the file's end.
    bool find(std::uint64_t room)
    {
        bool inData = false;
        bool afterData = false;
        for (;;) {
            std::uint8_t head[8];
            if (!readExactly(m_source, head, sizeof head))
                return false;
            const std::uint32_t length = bigEndian32(head);
            const std::uint8_t* type = head + 4;
            const std::uint64_t left = std::uint64_t(std::max<qint64>(m_source->size() - m_source->pos(), 0));
            if (length > 0x7fffffffu || std::uint64_t(length) + 4 > left)
                return false;
            std::uint8_t sum[4];
            if (std::memcmp(type, "IDAT", 4) == 0) {
                if (afterData || length > room - m_size)
                    return false;
                if (length == 0) {
                    if (!readExactly(m_source, sum, 4) || checksum(type, type, 0) != bigEndian32(sum))
                        return false;
                } else {
                    if (m_chunks.size() >= kMostDataChunks)
                        return false;
                    const qint64 at = m_source->pos();
                    if (!m_source->seek(at + qint64(length)) || !readExactly(m_source, sum, 4))
                        return false;
                    m_chunks.push_back({m_size, std::uint64_t(at), length, bigEndian32(sum)});
                    m_size += length;
                }
                inData = true;
            } else if (std::memcmp(type, "IEND", 4) == 0) {
                return inData && length == 0 && readExactly(m_source, sum, 4)
                    && checksum(type, type, 0) == bigEndian32(sum);
            } else if ((type[0] & 0x20) != 0 && std::memcmp(type, "tRNS", 4) != 0) {
                // Ancillary: nothing in it changes the pixels we make.
                afterData = afterData || inData;
                if (!m_source->seek(m_source->pos() + qint64(length) + 4))
                    return false;
            } else {
                return false;
            }
        }
    }

    std::uint64_t size() const { return m_size; }

    // The `bytes` bytes of data at `offset`, false when the file cannot
    // give them or a check sum is wrong.
    bool read(std::uint64_t offset, std::uint8_t* into, std::size_t bytes)
    {
        if (offset > m_size || bytes > m_size - offset)
            return false;
        const bool inOrder = offset == m_checkedTo;
        // The chunk that holds offset: the last that starts at or before it.
        auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), offset,
                                      [](std::uint64_t at, const Chunk& c) { return at < c.at; });
        while (bytes > 0) {
            if (chunk == m_chunks.begin())
                return false;
            const Chunk& c = *(chunk - 1);
            const std::uint64_t within = offset - c.at;
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(bytes, c.length - within));
            if (!m_source->seek(qint64(c.fileAt + within)) || !readExactly(m_source, into, qint64(piece)))
                return false;
            if (inOrder && !check(c, within, into, piece))
                return false;
            offset += piece;
            into += piece;
            bytes -= piece;
            ++chunk;
        }
        return true;
    }

    // Whether every chunk's data was read in order and found sound.
    bool checked() const { return m_checkedTo == m_size; }

private:
    struct Chunk {
        std::uint64_t at;     // where its data starts in the run
        std::uint64_t fileAt; // and in the file
        std::uint32_t length;
        std::uint32_t sum;
    };

    // Carries the check sum of the chunk being read in order on over the
    // bytes read, and checks it at the chunk's end.
    bool check(const Chunk& c, std::uint64_t within, const std::uint8_t* bytes, std::size_t count)
    {
        static const std::uint8_t type[4] = {'I', 'D', 'A', 'T'};
        if (within == 0)
            m_sum = libdeflate_crc32(0, type, 4);
        m_sum = libdeflate_crc32(m_sum, bytes, count);
        m_checkedTo += count;
        return within + count < c.length || m_sum == c.sum;
    }

    QIODevice* m_source;
    std::vector<Chunk> m_chunks;
    std::uint64_t m_size = 0;
    std::uint64_t m_checkedTo = 0;
    std::uint32_t m_sum = 0;
};

// Undoes the rows' filters and brings them to canvas words, a band of rows
// at a time: into the canvas's memory file when it has one (see
// CanvasBitmap::writeRows()), else straight into its rows. The inflated
// rows a band leaves behind go back to the system as the canvas fills
// (the next row reads only the one above it): the picture is held once
// and a little, not once inflated and once as canvas.
bool fillCanvas(QImage& canvas, Pages& inflated, const Header& header)
{
    std::uint8_t* const rows = inflated.get();
    const std::size_t rowBytes = std::size_t(header.width) * std::size_t(header.step);
    const std::size_t stride = rowBytes + 1;
    const qsizetype bytesPerLine = canvas.bytesPerLine();
    constexpr int kBandRows = 16;
    Bytes band(nullptr, &std::free);
    if (CanvasBitmap::isInFile(canvas))
        band = allocate(std::uint64_t(bytesPerLine) * kBandRows);
    Bytes zeros(static_cast<std::uint8_t*>(std::calloc(rowBytes, 1)), &std::free);
    if (!zeros || (CanvasBitmap::isInFile(canvas) && !band))
        return false;
    const int width = int(header.width);
    const int height = int(header.height);
    constexpr std::size_t kReleaseStep = std::size_t(256) << 10;
    std::size_t released = 0;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rows + std::size_t(y) * stride;
        const std::uint8_t* above = y > 0 ? row - stride + 1 : zeros.get();
        if (!PngWholeDataReader::unfilter(row[0], row + 1, above, rowBytes, header.step))
            return false;
        const std::uint8_t* from = row + 1;
        auto* to = reinterpret_cast<std::uint32_t*>(band ? band.get() + (y % kBandRows) * bytesPerLine
                                                         : canvas.scanLine(y));
        if (header.step == 3) {
            for (int x = 0; x < width; ++x, from += 3)
                to[x] = CanvasBitmap::pack(from[0], from[1], from[2], 255);
        } else {
            std::memcpy(to, from, rowBytes);
            PngRowReader::premultiplyRow(to, width);
        }
        const int top = y - y % kBandRows;
        if (y % kBandRows != kBandRows - 1 && y != height - 1)
            continue;
        if (band && !CanvasBitmap::writeRows(canvas, top, y - top + 1, band.get(), bytesPerLine))
            return false;
        // A quarter megabyte at a time: each call costs a word to the other
        // processors, which is dear on a virtual machine, and what is not
        // yet given back sits beside the nearly full canvas at the end.
        if (std::size_t(y) * stride >= released + kReleaseStep) {
            released = std::size_t(y) * stride;
            inflated.releaseBelow(released);
        }
    }
    return true;
}

inline std::uint8_t paeth(int left, int up, int upLeft)
{
    const int toLeft = std::abs(up - upLeft);
    const int toUp = std::abs(left - upLeft);
    const int toUpLeft = std::abs(left + up - 2 * upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return std::uint8_t(left);
    return std::uint8_t(toUp <= toUpLeft ? up : upLeft);
}

} // namespace

bool PngWholeDataReader::unfilter(int type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int step)
{
    const std::size_t first = std::min<std::size_t>(std::size_t(step), bytes);
    switch (type) {
    case 0:
        return true;
    case 1: // the byte to the left
        for (std::size_t i = first; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + row[i - std::size_t(step)]);
        return true;
    case 2: // the byte above
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + above[i]);
        return true;
    case 3: // the mean of the two
        for (std::size_t i = 0; i < first; ++i)
            row[i] = std::uint8_t(row[i] + (above[i] >> 1));
        for (std::size_t i = first; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + ((unsigned(row[i - std::size_t(step)]) + above[i]) >> 1));
        return true;
    case 4: // whichever of the three is nearest their gradient
        for (std::size_t i = 0; i < first; ++i)
            row[i] = std::uint8_t(row[i] + above[i]);
        for (std::size_t i = first; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + paeth(row[i - std::size_t(step)], above[i], above[i - std::size_t(step)]));
        return true;
    default:
        return false;
    }
}

QImage PngWholeDataReader::read(QIODevice* source, std::int64_t maximumPixels)
{
    if (source->isSequential() || !systemlibraries::deflate().load())
        return {};
    Header header;
    if (!readHeader(source, header) || std::int64_t(header.width) * std::int64_t(header.height) > maximumPixels)
        return {};
    // Each row, its filter type first; both sides may be 2^31 - 1, so the
    // bound is checked before the product is formed.
    const std::uint64_t stride = std::uint64_t(header.width) * std::uint64_t(header.step) + 1;
    if (stride > MaximumDataBytes / header.height)
        return {};
    const std::uint64_t inflated = std::uint64_t(header.height) * stride;
    // The image data is no longer than the rest of the file.
    const std::uint64_t rest = std::uint64_t(std::max<qint64>(source->size() - source->pos(), 0));
    if (inflated + rest > MaximumDataBytes)
        return {};
    Pages rows(inflated);
    ImageData data(source);
    if (!rows || !data.find(rest))
        return {};
    {
        // The compressed data is read as it inflates, a piece at a time,
        // where the system can fill memory as it is read: held whole beside
        // the inflated rows it would be the peak of the open. Elsewhere it
        // is read whole first.
        std::unique_ptr<DemandFilledPages> streamed = DemandFilledPages::make(
            data.size(), [&data](std::uint64_t at, std::uint8_t* into, std::size_t bytes) {
                return data.read(at, into, bytes);
            });
        Pages whole(streamed ? 0 : data.size());
        const std::uint8_t* input = streamed ? streamed->data() : whole.get();
        if (!input || (!streamed && !data.read(0, whole.get(), std::size_t(data.size()))))
            return {};
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        if (!inflater)
            return {};
        std::size_t taken = 0;
        std::size_t given = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(inflater, input, std::size_t(data.size()),
                                                                       rows.get(), std::size_t(inflated), &taken,
                                                                       &given);
        libdeflate_free_decompressor(inflater);
        // The filling thread ends here, before its findings are read.
        const bool filled = !streamed || !streamed->failed();
        streamed.reset();
        // Exactly the rows, from exactly the data, every check sum right:
        // anything else is for the streaming reader to judge.
        if (result != LIBDEFLATE_SUCCESS || taken != data.size() || given != inflated || !filled || !data.checked())
            return {};
    }
    QImage canvas = CanvasBitmap::makePicture(int(header.width), int(header.height));
    if (canvas.isNull() || !fillCanvas(canvas, rows, header))
        return {};
    return canvas;
}

} // namespace platform
