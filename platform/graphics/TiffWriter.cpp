/*
 * Writes a premultiplied canvas as a little-endian, uncompressed TIFF with one image directory,
 * passing bytes to the sink strictly in order. write first works out the whole layout: an 8-byte
 * header, a 14-entry directory at offset 8, the values too large for their entries, and then the
 * pixel data. LittleEndian collects everything before the pixels, which goes to the sink in a
 * single call. Rows are then converted one strip at a time into a reused buffer, and each strip
 * goes to the sink in its own call.
 */
#include "TiffWriter.h"

#include "PngWriter.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform {

namespace {

// TIFF field type codes: SHORT is 2 bytes, LONG is 4 bytes, and RATIONAL is two LONGs (numerator,
// then denominator).
enum FieldType : std::uint16_t { Short = 3, Long = 4, Rational = 5 };

// Appends integers least significant byte first, which is the order the "II" mark at the start of
// the file declares.
class LittleEndian {
public:
    // Takes 32 bits but writes only the low 16, so callers can pass 32-bit offsets that are known
    // to be small; 42 becomes 2A 00.
    void u16(std::uint32_t value)
    {
        bytes.push_back(char(value & 0xFF));
        bytes.push_back(char((value >> 8) & 0xFF));
    }
    void u32(std::uint32_t value)
    {
        // Low half first, so 0x12345678 is written as 78 56 34 12.
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    // A directory entry whose value fits in its four bytes.
    void entry(std::uint16_t tag, FieldType type, std::uint32_t count, std::uint32_t value)
    {
        // Each entry is 12 bytes: tag (2), type (2), count (4), then 4 bytes holding either the
        // value itself or the file offset of the values.
        u16(tag);
        u16(type);
        u32(count);
        // A single SHORT sits in the first two value bytes, padded with zeros. Any other value,
        // including the offset of several SHORTs, fills all four.
        if (type == Short && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
    // Everything written so far, handed to the sink as one block.
    std::vector<char> bytes;
};

} // namespace

// Returns false before any sink call when the picture is empty or too large. After a sink refusal
// it returns false with part of the file already written.
bool TiffWriter::write(const QImage& canvas, const Options& options, const ByteSink& sink, QString* error)
{
    // Stores the message only when the caller asked for one, and returns false so that each
    // failure is a single return.
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // Sizes are 64-bit so that products such as rowBytes * height cannot wrap before they are
    // checked against the 32-bit offset limit.
    const std::uint64_t width = std::uint64_t(canvas.width());
    const std::uint64_t height = std::uint64_t(canvas.height());
    // Four 8-bit samples (R, G, B, alpha) per pixel, with no row padding.
    const std::uint64_t rowBytes = width * 4;
    // For example, the default 262144 strip bytes at width 1000 (4000 bytes per row) gives 65 rows
    // per strip. At width 100000 the division gives 0 and the outer max raises it to 1. The inner
    // max only avoids dividing by zero for a zero width, which is rejected below.
    const std::uint64_t rowsPerStrip = std::max<std::uint64_t>(1, options.stripBytes / std::max<std::uint64_t>(1, rowBytes));
    // Rounds up: height 130 at 65 rows per strip gives 2 strips, and height 131 gives 3.
    const std::uint64_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;

    // Must match the number of entry() calls below, or every offset after the directory is wrong.
    constexpr std::uint32_t kEntries = 14;
    constexpr std::uint64_t kDirectoryAt = 8;
    // 8 + 2 (entry count) + 14 * 12 + 4 (offset of the next directory) = 182.
    const std::uint64_t directoryEnd = kDirectoryAt + 2 + kEntries * 12 + 4;
    // Values that do not fit in their entries follow the directory.
    const std::uint64_t bitsAt = directoryEnd;
    // BitsPerSample needs four SHORTs (8 bytes) at 182, each rational needs 8 bytes, so X is at
    // 190, Y at 198, and the strip arrays start at 206.
    const std::uint64_t xResolutionAt = bitsAt + 8;
    const std::uint64_t yResolutionAt = xResolutionAt + 8;
    const std::uint64_t offsetsAt = yResolutionAt + 8;
    // A single strip's offset and byte count fit inside their entries, so the arrays take no
    // space. With 3 strips the counts are at 218 and the pixels at 230.
    const std::uint64_t countsAt = offsetsAt + (strips > 1 ? strips * 4 : 0);
    const std::uint64_t pixelsAt = countsAt + (strips > 1 ? strips * 4 : 0);
    // Every offset in the file is 32-bit, so the last pixel byte must fall below 4 GiB. Empty
    // pictures are refused here too.
    if (width == 0 || height == 0 || pixelsAt + rowBytes * height > std::numeric_limits<std::uint32_t>::max())
        return fail(QStringLiteral("The picture is too large for a TIFF file."));

    // 2835 dots per metre is about 72 dots per inch.
    const std::uint32_t dotsPerMeter = options.dotsPerMeter > 0 ? std::uint32_t(options.dotsPerMeter) : 2835;
    // The last strip holds whatever rows remain: height 131 with 65 rows per strip leaves 131 -
    // 130 = 1 row.
    const std::uint64_t lastStripRows = height - (strips - 1) * rowsPerStrip;
    LittleEndian head;
    // The head ends exactly where the pixels begin, so this reservation is its final size.
    head.bytes.reserve(std::size_t(pixelsAt));
    // Byte-order mark, then the TIFF magic number 42, then the offset of the first directory.
    head.bytes.push_back('I');
    head.bytes.push_back('I');
    head.u16(42);
    head.u32(std::uint32_t(kDirectoryAt));
    // Entries are written in ascending tag order, as TIFF requires of a directory.
    head.u16(kEntries);
    head.entry(256, Long, 1, std::uint32_t(width));
    head.entry(257, Long, 1, std::uint32_t(height));
    // Four values do not fit in 4 bytes, so the entry points at bitsAt.
    head.entry(258, Short, 4, std::uint32_t(bitsAt));
    head.entry(259, Short, 1, 1); // no compression
    head.entry(262, Short, 1, 2); // RGB
    // StripOffsets holds the pixel offset itself when there is one strip, and the offset of the
    // offset array otherwise.
    head.entry(273, Long, std::uint32_t(strips), std::uint32_t(strips > 1 ? offsetsAt : pixelsAt));
    head.entry(277, Short, 1, 4);
    head.entry(278, Long, 1, std::uint32_t(rowsPerStrip));
    // StripByteCounts follows the same rule: the total byte count is inline for one strip, and the
    // array offset is used otherwise.
    head.entry(279, Long, std::uint32_t(strips), std::uint32_t(strips > 1 ? countsAt : rowBytes * height));
    head.entry(282, Rational, 1, std::uint32_t(xResolutionAt));
    head.entry(283, Rational, 1, std::uint32_t(yResolutionAt));
    head.entry(284, Short, 1, 1); // samples interleaved
    head.entry(296, Short, 1, 3); // per centimetre
    head.entry(338, Short, 1, 2); // the fourth sample is an unassociated alpha
    head.u32(0);                  // no further picture
    // The four 8s that BitsPerSample points to at bitsAt.
    for (int i = 0; i < 4; ++i)
        head.u16(8);
    // X and then Y resolution, each as dotsPerMeter / 100 dots per centimetre; 2835 / 100 is 28.35
    // and is stored exactly.
    for (int i = 0; i < 2; ++i) {
        head.u32(dotsPerMeter);
        head.u32(100);
    }
    // Offsets first and then counts, matching offsetsAt and countsAt. Each strip is a full
    // rowsPerStrip * rowBytes, except the last one.
    if (strips > 1) {
        for (std::uint64_t s = 0; s < strips; ++s)
            head.u32(std::uint32_t(pixelsAt + s * rowsPerStrip * rowBytes));
        for (std::uint64_t s = 0; s < strips; ++s)
            head.u32(std::uint32_t((s + 1 < strips ? rowsPerStrip : lastStripRows) * rowBytes));
    }
    const QString refused = QStringLiteral("The picture could not be written.");
    // The head goes to the sink in one call, before any pixel.
    if (!sink(head.bytes.data(), head.bytes.size()))
        return fail(refused);
    head.bytes = {};

    // Sized for a full strip and reused. The last, shorter strip fills and sends only its first
    // rows.
    std::vector<std::uint8_t> strip(std::size_t(rowsPerStrip * rowBytes));
    for (std::uint64_t y = 0; y < height;) {
        // Equal to rowsPerStrip except for the last strip, where it becomes lastStripRows.
        const std::uint64_t rows = std::min(rowsPerStrip, height - y);
        // Each converted row lands at r * rowBytes, so the strip is contiguous and its size
        // matches the byte count written for it.
        for (std::uint64_t r = 0; r < rows; ++r)
            PngWriter::straightRow(reinterpret_cast<const std::uint32_t*>(canvas.constScanLine(int(y + r))),
                                   canvas.width(), 4, strip.data() + r * rowBytes);
        // One sink call per strip. A refusal stops the write with the earlier strips already sent.
        if (!sink(reinterpret_cast<const char*>(strip.data()), std::size_t(rows * rowBytes)))
            return fail(refused);
        y += rows;
    }
    return true;
}

} // namespace platform
