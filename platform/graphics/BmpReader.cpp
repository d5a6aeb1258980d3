#include "BmpReader.h"

#include "BufferedInput.h"
#include "CanvasBitmap.h"
#include "PngRowReader.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace platform {

namespace {

using Failure = ImageReadOutcome::Failure;

// Compression methods of the Windows headers.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

constexpr std::uint32_t kFileHeaderBytes = 14;
// The largest header we read fields from (Windows 5); longer ones are
// skipped past.
constexpr std::uint32_t kLongestHeader = 124;

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

ImageReadOutcome damaged(const char* why) { return ImageReadOutcome::failed(Failure::Damaged, QString::fromLatin1(why)); }
ImageReadOutcome unsupported(const char* why)
{
    return ImageReadOutcome::failed(Failure::Unsupported, QString::fromLatin1(why));
}

// One colour channel of a bit-field pixel: where its bits are and what
// each of its values becomes in 8 bits.
class Channel {
public:
    // False when the mask's bits are not one contiguous run.
    bool set(std::uint32_t mask)
    {
        m_mask = mask;
        if (mask == 0)
            return true;
        m_shift = std::countr_zero(mask);
        m_bits = std::popcount(mask);
        if ((mask >> m_shift) != (m_bits == 32 ? 0xFFFFFFFFu : (1u << m_bits) - 1))
            return false;
        if (m_bits <= 16) {
            m_table.resize(std::size_t(1) << m_bits);
            for (std::uint32_t v = 0; v < m_table.size(); ++v)
                m_table[v] = BmpReader::widen(v, m_bits);
        }
        return true;
    }
    bool present() const { return m_mask != 0; }
    std::uint8_t of(std::uint32_t pixel) const
    {
        if (m_mask == 0)
            return 0; // a channel the pixels do not hold
        const std::uint32_t v = (pixel & m_mask) >> m_shift;
        return m_bits <= 16 ? m_table[v] : BmpReader::widen(v, m_bits);
    }

private:
    std::uint32_t m_mask = 0;
    int m_shift = 0;
    int m_bits = 0;
    std::vector<std::uint8_t> m_table;
};

struct BmpLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t masks[4] = {}; // red, green, blue, alpha
    bool useAlpha = false;
    std::uint32_t paletteEntryBytes = 4;
    std::uint64_t paletteAt = 0;
    std::uint64_t paletteCount = 0;
    std::uint64_t pixelsAt = 0;
};

// Reads the headers into layout; an empty outcome when they are sound.
ImageReadOutcome readBmpLayout(BufferedInput& in, BmpLayout& layout)
{
    std::uint8_t file[kFileHeaderBytes + 4];
    if (!in.read(file, sizeof file) || file[0] != 'B' || file[1] != 'M')
        return damaged("the file header is cut short");
    layout.pixelsAt = le32(file + 10);
    const std::uint32_t headerBytes = le32(file + 14);
    if (headerBytes < 12 || headerBytes > 0x10000)
        return damaged("the picture header has an impossible size");
    // Each version of the format has a header of its own size: 12 bytes
    // (OS/2 1.x), 16 to 64 (OS/2 2.x, which may leave its last fields
    // out), 40, 52 and 56 (Windows 3), 108 (Windows 4) and 124 (Windows 5);
    // a longer one extends the last. Any other size is no header anyone
    // wrote, and which fields it holds cannot be known.
    if ((headerBytes > 12 && headerBytes < 16) || (headerBytes > 64 && headerBytes < 108)
        || (headerBytes > 108 && headerBytes < 124))
        return ImageReadOutcome::failed(
            Failure::Damaged,
            QStringLiteral("its header is %1 bytes long, a size no version of the format has").arg(headerBytes));
    std::uint8_t h[kLongestHeader] = {};
    std::memcpy(h, file + 14, 4);
    const std::uint32_t readable = std::min(headerBytes, kLongestHeader);
    if (!in.read(h + 4, readable - 4))
        return damaged("the picture header is cut short");
    const bool core = headerBytes == 12; // OS/2 1.x
    // OS/2 2.x: 16 to 64 bytes, told apart from the Windows headers by size.
    const bool os2 = core || (headerBytes >= 16 && headerBytes <= 64 && headerBytes != 40 && headerBytes != 52
                              && headerBytes != 56);
    std::int64_t height = 0;
    if (core) {
        layout.width = le16(h + 4);
        height = le16(h + 6);
        layout.bitsPerPixel = le16(h + 10);
        layout.paletteEntryBytes = 3;
    } else {
        layout.width = std::int32_t(le32(h + 4));
        height = std::int32_t(le32(h + 8));
        layout.bitsPerPixel = le16(h + 14);
        layout.compression = headerBytes >= 20 ? le32(h + 16) : kRgb;
    }
    layout.topDown = height < 0;
    layout.height = height < 0 ? -height : height;
    if (layout.width <= 0 || layout.height <= 0)
        return damaged("the picture has no pixels");
    if (os2 && layout.compression != kRgb && layout.compression != kRle8 && layout.compression != kRle4)
        return unsupported("OS/2 Huffman or 24-bit run-length compression");

    std::uint64_t afterHeader = kFileHeaderBytes + std::uint64_t(headerBytes);
    const std::uint32_t bpp = layout.bitsPerPixel;
    switch (layout.compression) {
    case kRgb:
        if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return unsupported("an unusual number of bits per pixel");
        if (bpp == 16) {
            layout.masks[0] = 0x7C00;
            layout.masks[1] = 0x03E0;
            layout.masks[2] = 0x001F;
        } else if (bpp == 32) {
            layout.masks[0] = 0x00FF0000;
            layout.masks[1] = 0x0000FF00;
            layout.masks[2] = 0x000000FF;
        }
        break;
    case kRle8:
    case kRle4:
        if (bpp != (layout.compression == kRle8 ? 8u : 4u))
            return damaged("run-length compression with the wrong number of bits per pixel");
        if (layout.topDown)
            return damaged("run-length compression in a top-down picture");
        break;
    case kBitFields:
    case kAlphaBitFields: {
        if (bpp != 16 && bpp != 32)
            return damaged("bit fields with the wrong number of bits per pixel");
        const int count = layout.compression == kAlphaBitFields ? 4 : 3;
        std::uint8_t m[16] = {};
        if (headerBytes >= 52) {
            // Windows 2 to 5 headers hold the masks; from Windows 3 on the
            // alpha mask too.
            std::memcpy(m, h + 40, headerBytes >= 56 ? 16 : 12);
        } else {
            if (!in.read(m, std::size_t(count) * 4))
                return damaged("the bit fields are cut short");
            afterHeader += std::uint64_t(count) * 4;
        }
        for (int i = 0; i < 4; ++i)
            layout.masks[i] = le32(m + 4 * i);
        if (count == 3 && headerBytes < 56)
            layout.masks[3] = 0;
        if (bpp == 16 && (layout.masks[0] | layout.masks[1] | layout.masks[2] | layout.masks[3]) > 0xFFFF)
            return damaged("bit fields wider than the pixel");
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (layout.masks[i] & layout.masks[j])
                    return damaged("bit fields that overlap");
        layout.useAlpha = layout.masks[3] != 0;
        break;
    }
    default:
        return unsupported("an embedded JPEG or PNG picture or an unknown compression");
    }

    if (bpp <= 8) {
        const std::uint64_t declared = core ? 0 : le32(h + 32);
        const std::uint64_t room =
            layout.pixelsAt > afterHeader ? (layout.pixelsAt - afterHeader) / layout.paletteEntryBytes : 0;
        // More colours than the pixels can name is allowed when the file
        // holds them (only the first ones are used); more than the file
        // holds says its header is wrong.
        if (declared > (1u << bpp) && declared > room)
            return ImageReadOutcome::failed(
                Failure::Damaged,
                QStringLiteral("its palette declares %1 colours, more than the file holds").arg(declared));
        std::uint64_t count = declared;
        if (count == 0 || count > (1u << bpp))
            count = 1u << bpp;
        // The palette lies between the header and the pixels; a short one
        // is read as far as it goes (OS/2 files often hold fewer entries).
        if (layout.pixelsAt > afterHeader)
            count = std::min(count, room);
        layout.paletteAt = afterHeader;
        layout.paletteCount = count;
    }
    if (layout.pixelsAt < afterHeader)
        return damaged("the pixels start inside the headers");
    return {};
}

// Writes canvas rows in the file's order: bottom-up unless the file says
// top-down.
class Rows {
public:
    Rows(QImage& canvas, bool topDown) : m_canvas(canvas), m_topDown(topDown) {}
    std::uint32_t* row(std::int64_t fileRow)
    {
        const std::int64_t y = m_topDown ? fileRow : m_canvas.height() - 1 - fileRow;
        return reinterpret_cast<std::uint32_t*>(m_canvas.scanLine(int(y)));
    }

private:
    QImage& m_canvas;
    bool m_topDown;
};

std::uint32_t paletteIndex(const std::uint8_t* row, std::int64_t x, std::uint32_t bpp)
{
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
    default: return row[x];
    }
}

bool readPlainRows(BufferedInput& in, const BmpLayout& layout, const std::array<std::uint32_t, 256>& palette,
                   QImage& canvas)
{
    const std::uint32_t bpp = layout.bitsPerPixel;
    const std::uint64_t rowBytes = ((std::uint64_t(layout.width) * bpp + 31) / 32) * 4;
    // A row is read in pieces of whole bytes: a picture one row high may
    // be as wide as the canvas is large.
    constexpr std::int64_t kPiecePixels = 64 * 1024;
    std::vector<std::uint8_t> data(std::size_t((std::min(layout.width, kPiecePixels) * bpp + 7) / 8));
    Channel channels[4];
    for (int i = 0; i < 4; ++i)
        channels[i].set(layout.masks[i]);
    Rows rows(canvas, layout.topDown);
    for (std::int64_t fileRow = 0; fileRow < layout.height; ++fileRow) {
        std::uint32_t* row = rows.row(fileRow);
        std::uint64_t consumed = 0;
        for (std::int64_t x0 = 0; x0 < layout.width; x0 += kPiecePixels) {
            const std::int64_t count = std::min(kPiecePixels, layout.width - x0);
            const std::size_t bytes = std::size_t((count * bpp + 7) / 8);
            if (!in.read(data.data(), bytes))
                return false;
            consumed += bytes;
            std::uint32_t* out = row + x0;
            const std::uint8_t* p = data.data();
            switch (bpp) {
            case 24:
                for (std::int64_t x = 0; x < count; ++x, p += 3)
                    out[x] = CanvasBitmap::pack(p[2], p[1], p[0], 255);
                break;
            case 16:
            case 32: {
                const bool wide = bpp == 32;
                for (std::int64_t x = 0; x < count; ++x) {
                    const std::uint32_t v = wide ? le32(p + 4 * x) : le16(p + 2 * x);
                    out[x] = CanvasBitmap::pack(channels[0].of(v), channels[1].of(v), channels[2].of(v),
                                                layout.useAlpha ? channels[3].of(v) : 255);
                }
                if (layout.useAlpha)
                    PngRowReader::premultiplyRow(out, int(count));
                break;
            }
            default:
                for (std::int64_t x = 0; x < count; ++x)
                    out[x] = palette[paletteIndex(p, x, bpp)];
                break;
            }
        }
        if (!in.skip(rowBytes - consumed))
            return false;
    }
    return true;
}

// Run-length data: pairs of a count and a colour, or an escape (count 0)
// for the end of a row, the end of the picture, a move, or a run of
// literal indices padded to an even length.
ImageReadOutcome readRunLengthRows(BufferedInput& in, const BmpLayout& layout,
                                   const std::array<std::uint32_t, 256>& palette, QImage& canvas)
{
    const bool four = layout.compression == kRle4;
    const std::int64_t width = layout.width;
    const std::int64_t height = layout.height;
    Rows rows(canvas, false);
    std::int64_t x = 0;
    std::int64_t y = 0;
    // Room for count pixels at (x, y)?
    const auto fits = [&](std::int64_t count) { return y < height && x + count <= width; };
    for (;;) {
        const int count = in.byte();
        const int value = in.byte();
        if (count < 0 || value < 0)
            return damaged("the run-length data ends before its end mark");
        if (count > 0) {
            if (!fits(count))
                return damaged("run-length data runs past the picture's edge");
            std::uint32_t* out = rows.row(y);
            for (int i = 0; i < count; ++i) {
                const int index = four ? (i & 1 ? value & 15 : value >> 4) : value;
                out[x + i] = palette[std::size_t(index)];
            }
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of row
            x = 0;
            ++y;
            if (y > height)
                return damaged("run-length data runs past the picture's last row");
            break;
        case 1: // end of picture
            return {};
        case 2: { // move right and up
            const int dx = in.byte();
            const int dy = in.byte();
            if (dx < 0 || dy < 0)
                return damaged("the run-length data ends before its end mark");
            x += dx;
            y += dy;
            if (x > width || y > height || (y == height && x > 0))
                return damaged("a run-length move jumps past the end of the picture");
            break;
        }
        default: { // literal run
            const int literal = value;
            if (!fits(literal))
                return damaged("run-length data runs past the picture's edge");
            const int bytes = four ? (literal + 1) / 2 : literal;
            std::uint8_t data[256];
            if (!in.read(data, std::size_t(bytes)) || ((bytes & 1) && in.byte() < 0))
                return damaged("the run-length data ends before its end mark");
            std::uint32_t* out = rows.row(y);
            for (int i = 0; i < literal; ++i) {
                const int index = four ? (i & 1 ? data[i / 2] & 15 : data[i / 2] >> 4) : data[i];
                out[x + i] = palette[std::size_t(index)];
            }
            x += literal;
            break;
        }
        }
    }
}

} // namespace

std::uint8_t BmpReader::widen(std::uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits == 8)
        return std::uint8_t(value);
    const std::uint64_t most = bits >= 32 ? 0xFFFFFFFFull : (std::uint64_t(1) << bits) - 1;
    return std::uint8_t((std::uint64_t(value) * 255 + most / 2) / most);
}

ImageReadOutcome BmpReader::read(QIODevice* source, std::int64_t maximumPixels)
{
    BufferedInput in(source);
    if (!in.ok())
        return ImageReadOutcome::failed(Failure::NoMemory);
    BmpLayout layout;
    if (ImageReadOutcome refused = readBmpLayout(in, layout); refused.failure != Failure::None)
        return refused;
    if (layout.width > std::numeric_limits<int>::max() || layout.height > std::numeric_limits<int>::max()
        || layout.width * layout.height > maximumPixels)
        return ImageReadOutcome::failed(Failure::TooLarge);

    // Indices past the palette's end are black.
    std::array<std::uint32_t, 256> palette;
    palette.fill(CanvasBitmap::pack(0, 0, 0, 255));
    if (layout.paletteCount > 0) {
        if (!in.seek(layout.paletteAt))
            return damaged("the palette is cut short");
        for (std::uint64_t i = 0; i < layout.paletteCount; ++i) {
            std::uint8_t e[4];
            if (!in.read(e, layout.paletteEntryBytes))
                return damaged("the palette is cut short");
            palette[i] = CanvasBitmap::pack(e[2], e[1], e[0], 255);
        }
    }
    for (int i = 0; i < 4; ++i) {
        Channel check;
        if (!check.set(layout.masks[i]))
            return damaged("a bit field whose bits are not side by side");
    }

    QImage canvas = CanvasBitmap::makePicture(int(layout.width), int(layout.height));
    if (canvas.isNull())
        return ImageReadOutcome::failed(Failure::NoMemory);
    if (!in.seek(layout.pixelsAt))
        return damaged("the pixels are missing");
    if (layout.compression == kRle8 || layout.compression == kRle4) {
        if (ImageReadOutcome refused = readRunLengthRows(in, layout, palette, canvas);
            refused.failure != Failure::None)
            return refused;
    } else if (!readPlainRows(in, layout, palette, canvas)) {
        return damaged("the pixels are cut short");
    }
    return ImageReadOutcome::read(std::move(canvas));
}

} // namespace platform
