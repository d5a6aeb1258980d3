// BMP files written here from the format's description, one small fixture
// per case: what each layout must read as, and the damage that must be
// refused rather than shown.
#include "platform/graphics/BmpReader.h"
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageDecoder.h"

#include <QByteArray>
#include <QColor>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using platform::BmpReader;
using platform::ImageDecoder;

namespace {

// Writes the low byte of v first, then the next one, and drops anything above 16 bits: 0x1234 goes
// out as 0x34 then 0x12, as the format's little-endian fields need.
void putLittle16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// A 32-bit field as two little-endian halves, low half first, so 0x11223344 comes out as 44 33 22
// 11.
void put32(QByteArray& b, std::uint32_t v)
{
    putLittle16(b, v & 0xFFFF);
    putLittle16(b, v >> 16);
}

// The defaults describe a 1×1, 24-bit, uncompressed picture with a 40-byte header, so each case
// sets only what it varies. Cases that brace-initialise it depend on the order of these fields.
struct Bmp {
    std::uint32_t headerBytes = 40; // 12: OS/2 1.x
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint32_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    // Only a 40-byte header gets its masks written separately after it. A longer header takes the
    // first four into its own slots, with absent ones written as zero.
    std::vector<std::uint32_t> masks; // after a 40-byte header, or inside a longer one
    std::vector<QRgb> palette;
    QByteArray pixels;
    // Goes into the header's colours-used field; 0 leaves the palette size to the bit depth.
    std::uint32_t colorsUsed = 0;

    // Lays out the 14-byte file header, the info header, any separate masks, the palette and the
    // pixels, in that order, with the offsets and sizes worked out from this struct.
    QByteArray file() const
    {
        // Palette entries are blue, green, red, plus a zero byte except after the 12-byte header.
        const std::uint32_t entry = headerBytes == 12 ? 3 : 4;
        const std::uint32_t masksAfter = headerBytes == 40 ? std::uint32_t(masks.size()) * 4 : 0;
        // Where the pixels start. For example, a 40-byte header with three masks and no palette
        // gives 14 + 40 + 12 = 66.
        const std::uint32_t offset = 14 + headerBytes + masksAfter + std::uint32_t(palette.size()) * entry;
        QByteArray b("BM");
        // The file-size field is the pixel offset plus the pixel bytes.
        put32(b, offset + std::uint32_t(pixels.size()));
        // The two 16-bit reserved fields, written together as one zero.
        put32(b, 0);
        put32(b, offset);
        put32(b, headerBytes);
        // The 12-byte header holds width, height, planes and depth as 16 bits each. With the
        // 4-byte size field that makes 12.
        if (headerBytes == 12) {
            putLittle16(b, std::uint32_t(width));
            putLittle16(b, std::uint32_t(height));
            putLittle16(b, 1);
            putLittle16(b, bitsPerPixel);
        } else {
            // A negative height, as in the top-down case below, goes in as its two's-complement
            // bits.
            put32(b, std::uint32_t(width));
            put32(b, std::uint32_t(height));
            putLittle16(b, 1);
            putLittle16(b, bitsPerPixel);
            put32(b, compression);
            // The image-size field counts only the pixel bytes that are actually held.
            put32(b, std::uint32_t(pixels.size()));
            put32(b, 2835);
            put32(b, 2835);
            put32(b, colorsUsed);
            put32(b, 0);
            // Four mask slots follow the 40 bytes, then zeros up to the stated header size. A
            // 56-byte header needs no padding; a 108-byte one gets 52 zero bytes.
            if (headerBytes > 40) {
                for (std::size_t i = 0; i < 4; ++i)
                    put32(b, i < masks.size() ? masks[i] : 0);
                // b already holds the 14-byte file header, which is why 14 is added to
                // headerBytes.
                while (std::uint32_t(b.size()) < 14 + headerBytes)
                    b.append('\0');
            } else {
                for (const std::uint32_t m : masks)
                    put32(b, m);
            }
        }
        for (const QRgb c : palette) {
            b.append(char(qBlue(c)));
            b.append(char(qGreen(c)));
            b.append(char(qRed(c)));
            if (entry == 4)
                b.append('\0');
        }
        // Pixels follow the palette directly, which is exactly where the offset computed above
        // points.
        return b + pixels;
    }
};

// Each value is cut to a char, so only 0 to 255 keep their meaning.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

// A row of 16- or 32-bit pixels, padded to four bytes.
QByteArray pixelRow(std::initializer_list<std::uint32_t> values, int bytesEach)
{
    QByteArray b;
    for (const std::uint32_t v : values)
        bytesEach == 2 ? putLittle16(b, v) : put32(b, v);
    // Rows are padded to a multiple of four bytes. Two 16-bit pixels need no padding; two 24-bit
    // values would get two zero bytes.
    while (b.size() % 4)
        b.append('\0');
    return b;
}

// Entry i is red i*10, green 255-i*10, blue i. qRgb keeps only each channel's low byte, so the
// colours repeat every 256 entries.
std::vector<QRgb> grayPalette(int count)
{
    std::vector<QRgb> p;
    for (int i = 0; i < count; ++i)
        p.push_back(qRgb(i * 10, 255 - i * 10, i));
    return p;
}

// Reads the 32-bit word at column x of row y and splits it with CanvasBitmap::unpack. The four
// bytes are reassembled in the order red, green, blue, alpha.
QRgb pixelAt(const QImage& image, int x, int y)
{
    std::uint8_t b[4];
    platform::CanvasBitmap::unpack(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x], b);
    return qRgba(b[0], b[1], b[2], b[3]);
}

} // namespace

// Each case matches the value scaled to 0–255 and rounded. For example, 16 of 31 is 16*255/31 =
// 131.6, giving 132, and 512 of 1023 gives 127.6, which rounds to 128.
TEST(BmpReader, WidensEveryChannelWidthToTheFullRange)
{
    EXPECT_EQ(BmpReader::widen(31, 5), 255);
    EXPECT_EQ(BmpReader::widen(0, 5), 0);
    EXPECT_EQ(BmpReader::widen(16, 5), 132);
    EXPECT_EQ(BmpReader::widen(63, 6), 255);
    EXPECT_EQ(BmpReader::widen(1, 1), 255);
    EXPECT_EQ(BmpReader::widen(1023, 10), 255);
    EXPECT_EQ(BmpReader::widen(512, 10), 128);
    EXPECT_EQ(BmpReader::widen(2047, 11), 255);
    EXPECT_EQ(BmpReader::widen(1, 2), 85);
    EXPECT_EQ(BmpReader::widen(0xFFFFFFFFu, 32), 255);
}

struct BitFieldCase {
    const char* name;
    std::uint32_t headerBytes;
    std::uint32_t bitsPerPixel;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    std::uint32_t pixel;
    // Only the first four fields say how to build the file; pixel is the raw value placed in
    // column 0.
    QRgb expected; // straight (not premultiplied) colour, from the format's arithmetic
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const BitFieldCase& c, std::ostream* os) { *os << c.name; }

class BmpBitFields : public ::testing::TestWithParam<BitFieldCase> {};

TEST_P(BmpBitFields, ReadToTheRightEightBitValues)
{
    const BitFieldCase& c = GetParam();
    Bmp bmp;
    bmp.headerBytes = c.headerBytes;
    bmp.bitsPerPixel = c.bitsPerPixel;
    bmp.compression = c.compression;
    bmp.masks = c.masks;
    bmp.width = 2;
    // A second pixel of 0 gives a row of two; bytes per pixel come from bitsPerPixel/8, so only 16
    // and 32 bits are used here.
    bmp.pixels = pixelRow({c.pixel, 0}, int(c.bitsPerPixel / 8));
    const ImageDecoder::Result r = ImageDecoder::decode(bmp.file());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.image.size(), QSize(2, 1));
    // Unpremultiplied so that cases with partial alpha compare as straight colour.
    const QRgb got = qUnpremultiply(pixelAt(r.image, 0, 0));
    EXPECT_EQ(qRed(got), qRed(c.expected));
    EXPECT_EQ(qGreen(got), qGreen(c.expected));
    EXPECT_EQ(qBlue(got), qBlue(c.expected));
    EXPECT_EQ(qAlpha(got), qAlpha(c.expected));
}

// A worked case, argb4444 with 0xFF80: alpha 15 and red 15 widen to 255, green 8 becomes 8*255/15
// = 136, and blue 0 stays 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpBitFields,
    ::testing::Values(
        // Plain 16 bits: 5-5-5, white is 255 (not 248).
        BitFieldCase{"rgb555_white", 40, 16, 0, {}, 0x7FFF, qRgb(255, 255, 255)},
        BitFieldCase{"rgb555_mid", 40, 16, 0, {}, (16u << 10) | (8u << 5) | 1u, qRgb(132, 66, 8)},
        BitFieldCase{"bitfields565_white", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, qRgb(255, 255, 255)},
        BitFieldCase{"bitfields565_mid", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, (16u << 11) | (32u << 5) | 31u,
                     qRgb(132, 130, 255)},
        BitFieldCase{"bitfields555_in_v3_header", 56, 16, 3, {0x7C00, 0x03E0, 0x001F, 0}, 0x7FFF,
                     qRgb(255, 255, 255)},
        // 16 bits with a 4-bit alpha (4-4-4-4), in a Windows 4 header.
        BitFieldCase{"argb4444", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0xFF80, qRgba(255, 136, 0, 255)},
        // Narrow and unusual fields: 1, 3 and 4 bits.
        BitFieldCase{"odd_1_3_4", 40, 16, 3, {0x0001, 0x000E, 0x00F0}, 0x0001 | (5u << 1) | (9u << 4),
                     qRgb(255, 182, 153)},
        // 32 bits: 8-8-8 with no alpha, then 11-11-10 and 10-10-10-2.
        BitFieldCase{"rgb888x", 40, 32, 0, {}, 0xAB123456u, qRgb(0x12, 0x34, 0x56)},
        BitFieldCase{"bitfields_11_11_10_white", 40, 32, 3, {0xFFE00000u, 0x001FFC00u, 0x000003FFu}, 0xFFFFFFFFu,
                     qRgb(255, 255, 255)},
        BitFieldCase{"bitfields_11_11_10_mid", 40, 32, 3, {0xFFE00000u, 0x001FFC00u, 0x000003FFu},
                     (1024u << 21) | (256u << 10) | 1023u, qRgb(128, 32, 255)},
        BitFieldCase{"bitfields_10_10_10_2", 124, 32, 3, {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u},
                     0xFFFFFFFFu, qRgba(255, 255, 255, 255)},
        BitFieldCase{"bitfields_10_10_10_2_third_alpha", 124, 32, 3,
                     {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u}, (1u << 30) | (1023u << 20),
                     qRgba(255, 0, 0, 85)},
        // Alpha bit fields (compression 6) after a plain header.
        BitFieldCase{"alphabitfields_8888", 40, 32, 6, {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0x000000FFu},
                     0x112233FFu, qRgba(0x33, 0x22, 0x11, 0xFF)},
        // No red at all: the channel reads 0.
        BitFieldCase{"no_red_mask", 40, 32, 3, {0, 0x0000FF00u, 0x000000FFu}, 0x00FFFFFFu, qRgb(0, 255, 255)},
        // Blue and red swapped from the usual places.
        BitFieldCase{"bitfields_bgr", 40, 32, 3, {0x000000FFu, 0x0000FF00u, 0x00FF0000u}, 0x00C08040u,
                     qRgb(0x40, 0x80, 0xC0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpReader, PalettesOfEveryDepthAndOs2Headers)
{
    // 1 bit, 4 bits and 8 bits; rows bottom-up as the format stores them.
    Bmp one;
    one.width = 3;
    one.height = 2;
    one.bitsPerPixel = 1;
    one.palette = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    one.pixels = bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0}); // bottom row 1 0 1, top row 0 1 0
    Bmp four = one;
    four.bitsPerPixel = 4;
    four.palette = grayPalette(16);
    // The bottom row's nibbles 0x12 0x30 give indices 1, 2, 3; the top row's 0xFE 0xD0 give 15,
    // 14, 13.
    four.pixels = bytes({0x12, 0x30, 0, 0, 0xFE, 0xD0, 0, 0});
    Bmp eight = one;
    eight.bitsPerPixel = 8;
    eight.palette = grayPalette(200);
    eight.pixels = bytes({7, 8, 9, 0, 199, 250, 0, 0}); // 250: past the palette, black
    // OS/2 1.x: a 12-byte header and palette entries of three bytes. A
    // reader that takes them as four-byte entries shifts every colour.
    // More colours than 8 bits can name, all held in the file: the first
    // 256 are the palette.
    Bmp longPalette = eight;
    // The stored palette is longer than 256, so only the first 256 entries can be reached, and
    // index 250 now names a colour.
    longPalette.palette = grayPalette(300);
    longPalette.colorsUsed = 300;
    Bmp os2 = eight;
    os2.headerBytes = 12;
    // A full 256-entry palette, so index 250 lies inside it here rather than reading as black.
    os2.palette = grayPalette(256);
    os2.pixels = bytes({7, 8, 9, 0, 199, 250, 0, 0});

    // top is image row 0, which is the last row stored because the rows are bottom-up.
    const struct {
        const char* name;
        const Bmp& bmp;
        QRgb top[3];
        QRgb bottom[3];
    } cases[] = {
        {"1 bit", one, {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0)}, {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)}},
        {"4 bits", four, {grayPalette(16)[15], grayPalette(16)[14], grayPalette(16)[13]},
         {grayPalette(16)[1], grayPalette(16)[2], grayPalette(16)[3]}},
        {"8 bits", eight, {grayPalette(200)[199], qRgb(0, 0, 0), grayPalette(200)[0]},
         {grayPalette(200)[7], grayPalette(200)[8], grayPalette(200)[9]}},
        {"8 bits, 300 colours held", longPalette, {grayPalette(300)[199], grayPalette(300)[250], grayPalette(300)[0]},
         {grayPalette(300)[7], grayPalette(300)[8], grayPalette(300)[9]}},
        {"OS/2 8 bits", os2, {grayPalette(256)[199], grayPalette(256)[250], grayPalette(256)[0]},
         {grayPalette(256)[7], grayPalette(256)[8], grayPalette(256)[9]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageDecoder::Result r = ImageDecoder::decode(c.bmp.file());
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_EQ(r.image.size(), QSize(3, 2));
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(pixelAt(r.image, x, 0), c.top[x]) << x;
            EXPECT_EQ(pixelAt(r.image, x, 1), c.bottom[x]) << x;
        }
    }
}

// With 4 three-byte entries the pixels start at 14 + 12 + 12 = 38, so a reader that assumed 256
// entries would read past them.
TEST(BmpReader, Os2FileWithAShortPaletteStartsItsPixelsWhereTheHeaderSays)
{
    Bmp os2;
    os2.headerBytes = 12;
    os2.width = 4;
    os2.bitsPerPixel = 8;
    os2.palette = grayPalette(4); // 4 of 256 entries, then the pixels
    os2.pixels = bytes({3, 2, 1, 0});
    const ImageDecoder::Result r = ImageDecoder::decode(os2.file());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixelAt(r.image, x, 0), grayPalette(4)[std::size_t(3 - x)]) << x;
}

TEST(BmpReader, RunLengthDataWithMovesAndLiteralRuns)
{
    Bmp rle;
    rle.width = 6;
    rle.height = 3;
    rle.bitsPerPixel = 8;
    rle.compression = 1;
    rle.palette = grayPalette(8);
    // Bottom row: 2 x index 1, a literal run 2 3 4 (padded), end of row.
    // Middle row: a move 4 right and 1 up lands on the top row, x 4:
    // index 5 twice. End of picture. The middle row stays transparent.
    rle.pixels = bytes({2, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 4, 1, 2, 5, 0, 1});
    const ImageDecoder::Result r = ImageDecoder::decode(rle.file());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Transparent pixels read as the word 0.
    const auto p = grayPalette(8);
    const QRgb bottom[6] = {p[1], p[1], p[2], p[3], p[4], 0};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(pixelAt(r.image, x, 2), bottom[x]) << x;
        EXPECT_EQ(pixelAt(r.image, x, 1), 0u) << x;
        EXPECT_EQ(pixelAt(r.image, x, 0), x >= 4 ? p[5] : 0u) << x;
    }

    Bmp rle4 = rle;
    rle4.bitsPerPixel = 4;
    rle4.compression = 2;
    rle4.height = 1;
    // 5 pixels alternating 1 and 2, then one of 7.
    rle4.pixels = bytes({5, 0x12, 1, 0x70, 0, 1});
    const ImageDecoder::Result r4 = ImageDecoder::decode(rle4.file());
    ASSERT_TRUE(r4.ok()) << r4.error.toStdString();
    const QRgb row[6] = {p[1], p[2], p[1], p[2], p[1], p[7]};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(pixelAt(r4.image, x, 0), row[x]) << x;
}

// Every case decodes a 4-wide picture. For instance, a run of 5 overflows the row, and the escape
// 0, 2 followed by 5, 0 moves five columns right from column 0.
TEST(BmpReader, DamagedRunLengthDataIsRefusedWithAReason)
{
    const struct {
        const char* name;
        std::int32_t height;
        std::uint32_t bitsPerPixel;
        std::uint32_t compression;
        QByteArray data;
        const char* reason;
    } cases[] = {
        {"run past the row's end", 2, 8, 1, bytes({5, 1, 0, 1}), "past the picture's edge"},
        {"literal run past the row's end", 2, 8, 1, bytes({0, 5, 1, 2, 3, 4, 5, 0, 0, 1}), "past the picture's edge"},
        {"4-bit run past the row's end", 2, 4, 2, bytes({6, 0x11, 0, 1}), "past the picture's edge"},
        {"move past the right edge", 2, 8, 1, bytes({0, 2, 5, 0, 0, 1}), "move jumps past the end"},
        {"move past the last row", 2, 8, 1, bytes({0, 2, 0, 3, 0, 1}), "move jumps past the end"},
        {"rows past the last row", 2, 8, 1, bytes({0, 0, 0, 0, 1, 1, 0, 1}), "past the picture"},
        {"no end mark", 2, 8, 1, bytes({4, 1, 0, 0}), "ends before its end mark"},
        {"top-down with run-length data", -2, 8, 1, bytes({4, 1, 0, 0, 4, 1, 0, 1}), "top-down"},
        {"4-bit run-length data in an 8-bit picture", 2, 8, 2, bytes({4, 1, 0, 1}), "wrong number of bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp bmp;
        bmp.width = 4;
        bmp.height = c.height;
        bmp.bitsPerPixel = c.bitsPerPixel;
        bmp.compression = c.compression;
        // Sixteen entries cover every index used, in both 4- and 8-bit data, so any refusal comes
        // from the run data itself.
        bmp.palette = grayPalette(16);
        bmp.pixels = c.data;
        const ImageDecoder::Result r = ImageDecoder::decode(bmp.file());
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.image.isNull());
        EXPECT_TRUE(r.error.startsWith("The file is damaged")) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << r.error.toStdString();
    }
}

// Fields in declaration order are headerBytes, width, height, bitsPerPixel, compression, masks,
// palette and pixels. 0x00FF00FF has a gap between its bits, 0x1F0000 reaches past 16 bits, and a
// 4×4 24-bit picture needs 64 pixel bytes where only 3 are given.
TEST(BmpReader, BrokenBitFieldsAndHeadersAreRefused)
{
    const struct {
        const char* name;
        Bmp bmp;
        const char* reason;
    } cases[] = {
        {"masks with a gap", Bmp{40, 1, 1, 32, 3, {0x00FF00FFu, 0x0000FF00u, 0}, {}, bytes({0, 0, 0, 0})},
         "not side by side"},
        {"overlapping masks", Bmp{40, 1, 1, 32, 3, {0x0000FFFFu, 0x0000FF00u, 0xFF}, {}, bytes({0, 0, 0, 0})},
         "overlap"},
        {"16-bit masks wider than the pixel", Bmp{40, 1, 1, 16, 3, {0x1F0000u, 0x7E0, 0x1F}, {}, bytes({0, 0, 0, 0})},
         "wider than the pixel"},
        {"pixels cut short", Bmp{40, 4, 4, 24, 0, {}, {}, bytes({1, 2, 3})}, "incomplete"},
        {"embedded PNG", Bmp{40, 1, 1, 0, 5, {}, {}, bytes({0, 0, 0, 0})}, "cannot read"},
        {"no pixels", Bmp{40, 0, 1, 24, 0, {}, {}, bytes({0, 0, 0, 0})}, "not a picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageDecoder::Result r = ImageDecoder::decode(c.bmp.file());
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << r.error.toStdString();
    }
}
