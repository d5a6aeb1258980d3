#include "GifReader.h"

#include "BufferedInput.h"
#include "CanvasBitmap.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace platform {

namespace {

using Failure = ImageReadOutcome::Failure;

ImageReadOutcome damagedGif(const char* why) { return ImageReadOutcome::failed(Failure::Damaged, QString::fromLatin1(why)); }

constexpr int kMaximumCodeBits = 12;
constexpr int kTableSize = 1 << kMaximumCodeBits;
// Indices past a colour table's end (and the codes of a code size above
// 8 bits) show as black.
constexpr int kPastTable = 256;

using Palette = std::array<std::uint32_t, kPastTable + 1>;

bool readColorTable(BufferedInput& in, int flags, Palette& palette)
{
    palette.fill(CanvasBitmap::pack(0, 0, 0, 255));
    const int count = 2 << (flags & 7);
    for (int i = 0; i < count; ++i) {
        std::uint8_t rgb[3];
        if (!in.read(rgb, 3))
            return false;
        palette[std::size_t(i)] = CanvasBitmap::pack(rgb[0], rgb[1], rgb[2], 255);
    }
    return true;
}

// Walks a chain of data sub-blocks; false when the file ends inside it.
bool skipSubBlocks(BufferedInput& in)
{
    for (;;) {
        const int length = in.byte();
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        if (!in.skip(std::uint64_t(length)))
            return false;
    }
}

// The bits of an image block's data sub-blocks, least significant first.
class CodeStream {
public:
    explicit CodeStream(BufferedInput& in) : m_in(in) {}
    enum Status { Code, DataEnd, FileEnd };
    Status next(int bits, int& code)
    {
        while (m_count < bits) {
            if (m_left == 0) {
                const int length = m_in.byte();
                if (length < 0)
                    return FileEnd;
                if (length == 0) {
                    m_ended = true;
                    return DataEnd;
                }
                m_left = length;
            }
            const int b = m_in.byte();
            if (b < 0)
                return FileEnd;
            --m_left;
            m_bits |= std::uint32_t(b) << m_count;
            m_count += 8;
        }
        code = int(m_bits & ((1u << bits) - 1));
        m_bits >>= bits;
        m_count -= bits;
        return Code;
    }
    // Reads past whatever data follows the end code.
    bool finish()
    {
        if (m_ended)
            return true;
        if (!m_in.skip(std::uint64_t(m_left)))
            return false;
        m_left = 0;
        return skipSubBlocks(m_in);
    }

private:
    BufferedInput& m_in;
    std::uint32_t m_bits = 0;
    int m_count = 0;
    int m_left = 0;
    bool m_ended = false;
};

struct Block {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int transparent = -1;
};

// Places the rows an image block's data gives, in the order the data gives
// them, onto the canvas (clipped to it).
class RowPlacer {
public:
    RowPlacer(QImage& canvas, const Block& block, const Palette& palette)
        : m_canvas(canvas), m_block(block), m_palette(palette)
    {
        m_row.resize(std::size_t(block.width));
    }
    bool done() const { return m_pass >= (m_block.interlaced ? 4 : 1); }
    // Takes one pixel; a pixel past the block's last is dropped.
    void put(std::uint16_t index)
    {
        if (done())
            return;
        m_row[std::size_t(m_x++)] = index;
        if (m_x == m_block.width)
            flush();
    }
    // Draws the pixels of a row the data ended in.
    void finish()
    {
        if (!done() && m_x > 0)
            draw(m_x);
        m_x = 0;
    }

private:
    void flush()
    {
        draw(m_block.width);
        m_x = 0;
        advance();
    }
    void draw(int count)
    {
        const int y = m_block.top + m_y;
        if (y < m_canvas.height()) {
            auto* out = reinterpret_cast<std::uint32_t*>(m_canvas.scanLine(y));
            const int from = m_block.left;
            const int to = std::min(m_canvas.width(), m_block.left + count);
            const std::uint16_t* in = m_row.data();
            const int transparent = m_block.transparent;
            for (int x = from; x < to; ++x, ++in)
                if (*in != transparent)
                    out[x] = m_palette[*in];
        }
    }
    void advance()
    {
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        if (!m_block.interlaced) {
            if (++m_y >= m_block.height)
                m_pass = 1;
            return;
        }
        m_y += kStep[m_pass];
        while (m_y >= m_block.height && ++m_pass < 4)
            m_y = kStart[m_pass];
    }

    QImage& m_canvas;
    const Block& m_block;
    const Palette& m_palette;
    std::vector<std::uint16_t> m_row;
    int m_x = 0;
    int m_y = 0;
    int m_pass = 0;
};

// The LZW table: each code stands for its prefix's string and one more
// index.
struct Table {
    std::uint16_t prefix[kTableSize];
    std::uint16_t suffix[kTableSize];
    std::uint16_t first[kTableSize];
    std::uint16_t length[kTableSize];
    std::uint16_t stack[kTableSize];
};

enum class Decoded { Whole, OverBudget, CutShort, BadCode };

// Decodes one image block's data onto the canvas. budget counts down the
// pixels every block may still give, so that many or huge blocks cannot
// take long.
Decoded decodeBlock(BufferedInput& in, int minimumCodeSize, RowPlacer& placer, Table& t, std::uint64_t& budget)
{
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        t.prefix[i] = 0;
        t.suffix[i] = std::uint16_t(std::min(i, kPastTable));
        t.first[i] = t.suffix[i];
        t.length[i] = 1;
    }
    int next = clear + 2;
    int bits = minimumCodeSize + 1;
    int previous = -1;
    CodeStream codes(in);
    for (;;) {
        int code = 0;
        const CodeStream::Status status = codes.next(bits, code);
        if (status == CodeStream::FileEnd)
            return Decoded::CutShort;
        if (status == CodeStream::DataEnd) {
            placer.finish();
            return placer.done() ? Decoded::Whole : Decoded::CutShort;
        }
        if (code == clear) {
            next = clear + 2;
            bits = minimumCodeSize + 1;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        int entry = code;
        if (previous < 0) {
            if (code > clear)
                return Decoded::BadCode; // no table entry after a clear code
        } else if (code < next) {
            if (next < kTableSize) {
                t.prefix[next] = std::uint16_t(previous);
                t.suffix[next] = t.first[code];
                t.first[next] = t.first[previous];
                t.length[next] = std::uint16_t(t.length[previous] + 1);
                ++next;
            }
        } else if (code == next && next < kTableSize) {
            t.prefix[next] = std::uint16_t(previous);
            t.suffix[next] = t.first[previous];
            t.first[next] = t.first[previous];
            t.length[next] = std::uint16_t(t.length[previous] + 1);
            ++next;
        } else {
            return Decoded::BadCode; // a code past the table's end
        }
        if (next == (1 << bits) && bits < kMaximumCodeBits)
            ++bits;
        previous = code;
        // The string of entry, last index first.
        const int length = t.length[entry];
        if (std::uint64_t(length) > budget)
            return Decoded::OverBudget;
        budget -= std::uint64_t(length);
        for (int i = length - 1; i >= 0; --i) {
            t.stack[i] = t.suffix[entry];
            entry = t.prefix[entry];
        }
        for (int i = 0; i < length; ++i)
            placer.put(t.stack[i]);
    }
    // Pixels the data does not give stay as they were; data after the end
    // code is not looked at.
    placer.finish();
    return codes.finish() ? Decoded::Whole : Decoded::CutShort;
}

// The part of the screen a block lies on, in pixels: its rectangle cut to
// the screen. Empty when nothing of it shows.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;  // past the last column
    int bottom = 0; // past the last row
    bool empty() const { return left >= right || top >= bottom; }
};

Area areaOf(const Block& block, int screenWidth, int screenHeight)
{
    Area a;
    a.left = std::min(block.left, screenWidth);
    a.top = std::min(block.top, screenHeight);
    a.right = std::min(block.left + block.width, screenWidth);
    a.bottom = std::min(block.top + block.height, screenHeight);
    return a;
}

void clearArea(QImage& canvas, const Area& area)
{
    if (area.empty())
        return;
    for (int y = area.top; y < area.bottom; ++y)
        std::memset(canvas.scanLine(y) + std::size_t(area.left) * 4, 0, std::size_t(area.right - area.left) * 4);
}

// Which pixels of the screen the blocks of the frame so far lie on, one
// bit a pixel (32 MiB for the largest screen, in zeroed pages that cost
// memory only where blocks lie), made only once a second block comes.
// Marking and testing cost a block's area in bits, and the blocks of one
// frame do not lie on each other, so a frame costs its screen's area at
// most.
class Coverage {
public:
    bool made() const { return m_bits != nullptr; }
    bool make(int width, int height)
    {
        m_wordsPerRow = (std::size_t(width) + 63) / 64;
        m_bits.reset(static_cast<std::uint64_t*>(std::calloc(m_wordsPerRow * std::size_t(height), sizeof(std::uint64_t))));
        return m_bits != nullptr;
    }
    bool overlaps(const Area& a) const
    {
        for (int y = a.top; y < a.bottom; ++y)
            if (visitRow(y, a, [](std::uint64_t& word, std::uint64_t mask) { return (word & mask) != 0; }))
                return true;
        return false;
    }
    void add(const Area& a)
    {
        for (int y = a.top; y < a.bottom; ++y)
            visitRow(y, a, [](std::uint64_t& word, std::uint64_t mask) {
                word |= mask;
                return false;
            });
    }

private:
    // Calls f with each word of row y that holds columns of a and the mask
    // of those columns; stops at the first call that answers true.
    template<typename F>
    bool visitRow(int y, const Area& a, F f) const
    {
        std::uint64_t* row = m_bits.get() + std::size_t(y) * m_wordsPerRow;
        const std::size_t first = std::size_t(a.left) / 64;
        const std::size_t last = std::size_t(a.right - 1) / 64;
        for (std::size_t w = first; w <= last; ++w) {
            std::uint64_t mask = ~std::uint64_t(0);
            if (w == first)
                mask &= ~std::uint64_t(0) << (std::size_t(a.left) % 64);
            if (w == last && std::size_t(a.right) % 64 != 0)
                mask &= ~(~std::uint64_t(0) << (std::size_t(a.right) % 64));
            if (f(row[w], mask))
                return true;
        }
        return false;
    }

    struct Free {
        void operator()(std::uint64_t* bits) const { std::free(bits); }
    };
    std::size_t m_wordsPerRow = 0;
    std::unique_ptr<std::uint64_t[], Free> m_bits;
};

std::uint32_t littleEndian16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }

} // namespace

ImageReadOutcome GifReader::read(QIODevice* source, std::int64_t maximumPixels)
{
    BufferedInput in(source, 64 * 1024);
    std::unique_ptr<Table> table(new (std::nothrow) Table);
    if (!in.ok() || !table)
        return ImageReadOutcome::failed(Failure::NoMemory);
    std::uint8_t header[13];
    if (!in.read(header, sizeof header) || std::memcmp(header, "GIF", 3) != 0)
        return damagedGif("the header is cut short");
    int width = int(littleEndian16(header + 6));
    int height = int(littleEndian16(header + 8));
    Palette global;
    global.fill(CanvasBitmap::pack(0, 0, 0, 255));
    if ((header[10] & 0x80) && !readColorTable(in, header[10], global))
        return damagedGif("the colour table is cut short");

    QImage canvas;
    std::uint64_t budget = 0;
    Block block;
    int delay = 0;
    int disposal = 0;
    // The first frame: the blocks drawn so far, the first one's area, and
    // how the last one drawn is to be taken away before the next.
    int drawnBlocks = 0;
    Area firstArea;
    Area lastArea;
    int lastDisposal = 0;
    Coverage coverage;
    for (;;) {
        const int introducer = in.byte();
        if (introducer == 0x21) {
            const int label = in.byte();
            if (label == 0xF9) {
                // Graphic control: how the next image block is shown.
                const int length = in.byte();
                std::uint8_t data[255];
                if (length < 0 || !in.read(data, std::size_t(length)))
                    return damagedGif("an extension is cut short");
                if (length >= 4) {
                    disposal = (data[0] >> 2) & 7;
                    delay = int(littleEndian16(data + 1));
                    block.transparent = (data[0] & 1) ? data[3] : -1;
                }
                if (length > 0 && !skipSubBlocks(in))
                    return damagedGif("an extension is cut short");
                continue;
            }
            if (label < 0 || !skipSubBlocks(in))
                return damagedGif("an extension is cut short");
            continue;
        }
        if (introducer != 0x2C) {
            // The trailer, the end of the file, or bytes that are no block:
            // the frame ends there.
            if (canvas.isNull())
                return damagedGif(introducer == 0x3B ? "the file holds no picture" : "the picture is missing");
            break;
        }
        std::uint8_t d[9];
        if (!in.read(d, sizeof d))
            return damagedGif("an image block is cut short");
        block.left = int(littleEndian16(d));
        block.top = int(littleEndian16(d + 2));
        block.width = int(littleEndian16(d + 4));
        block.height = int(littleEndian16(d + 6));
        block.interlaced = (d[8] & 0x40) != 0;
        Palette local;
        if ((d[8] & 0x80) && !readColorTable(in, d[8], local))
            return damagedGif("a colour table is cut short");
        const int minimumCodeSize = in.byte();
        if (minimumCodeSize < 1 || minimumCodeSize > kMaximumCodeBits - 1)
            return damagedGif("an impossible code size");

        if (canvas.isNull()) {
            if (width == 0 || height == 0) {
                width = block.left + block.width;
                height = block.top + block.height;
            }
            if (width == 0 || height == 0)
                return damagedGif("the picture has no pixels");
            const std::int64_t area = std::int64_t(width) * height;
            if (area > maximumPixels)
                return ImageReadOutcome::failed(Failure::TooLarge);
            canvas = CanvasBitmap::makePicture(width, height);
            if (canvas.isNull())
                return ImageReadOutcome::failed(Failure::NoMemory);
            budget = std::uint64_t(std::min<std::int64_t>(area * 64, std::int64_t(1) << 31) + (1 << 24));
        }

        const Area area = areaOf(block, width, height);
        if (!area.empty() && drawnBlocks > 0) {
            // Blocks shown with no delay between them make one picture
            // while each lies where none before it did (the way a GIF gets
            // more than 256 colours); one that lies on what the frame
            // already shows is the next frame of an animation, however
            // short its predecessor was shown.
            if (!coverage.made()) {
                if (!coverage.make(width, height))
                    return ImageReadOutcome::failed(Failure::NoMemory);
                coverage.add(firstArea);
            }
            if (coverage.overlaps(area))
                break;
            if (lastDisposal == 2)
                clearArea(canvas, lastArea);
        }

        Decoded decoded = Decoded::Whole;
        if (area.empty()) {
            // Nothing of it shows: its data is only read past.
            CodeStream codes(in);
            decoded = codes.finish() ? Decoded::Whole : Decoded::CutShort;
        } else {
            RowPlacer placer(canvas, block, (d[8] & 0x80) ? local : global);
            decoded = decodeBlock(in, minimumCodeSize, placer, *table, budget);
        }
        switch (decoded) {
        case Decoded::Whole:
            break;
        case Decoded::OverBudget:
            return damagedGif("its image blocks give far more pixels than the picture holds");
        case Decoded::CutShort:
            return damagedGif("the picture's data is cut short");
        case Decoded::BadCode:
            return damagedGif("the compressed data holds a code that is not defined");
        }
        if (delay > 0)
            break;
        if (!area.empty()) {
            if (drawnBlocks == 0)
                firstArea = area;
            else
                coverage.add(area);
            ++drawnBlocks;
            lastArea = area;
            lastDisposal = disposal;
        }
        delay = 0;
        disposal = 0;
        block.transparent = -1;
    }
    return ImageReadOutcome::read(std::move(canvas));
}

} // namespace platform
