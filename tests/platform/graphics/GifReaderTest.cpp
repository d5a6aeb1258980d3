// GIF files written here from the format's description: the first frame on
// a transparent screen of the file's size, image blocks with no delay
// between them composed into it, and compressed data that must be refused.
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageDecoder.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/resource.h>

using platform::ImageDecoder;

namespace {

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// Packs LZW codes least significant bit first, at the widths a decoder
// reads them: the width grows as the decoder's table does.
QByteArray packCodes(int minimumCodeSize, const std::vector<int>& codes)
{
    const int clear = 1 << minimumCodeSize;
    int next = clear + 2;
    int width = minimumCodeSize + 1;
    int previous = -1;
    QByteArray out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const int code : codes) {
        bits |= std::uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            out.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
        if (code == clear) {
            next = clear + 2;
            width = minimumCodeSize + 1;
            previous = -1;
            continue;
        }
        if (previous >= 0 && next < 4096)
            ++next;
        if (next == (1 << width) && width < 12)
            ++width;
        previous = code;
    }
    if (count > 0)
        out.append(char(bits & 0xFF));
    return out;
}

// Every index a code of its own, with clear codes before the table grows.
std::vector<int> literalCodes(int minimumCodeSize, const std::vector<int>& indices, bool endCode = true)
{
    const int clear = 1 << minimumCodeSize;
    std::vector<int> codes{clear};
    int sinceClear = 0;
    for (const int i : indices) {
        if (sinceClear == clear - 2) {
            codes.push_back(clear);
            sinceClear = 0;
        }
        codes.push_back(i);
        ++sinceClear;
    }
    if (endCode)
        codes.push_back(clear + 1);
    return codes;
}

// The minimum code size byte and the data in sub-blocks.
QByteArray imageData(int minimumCodeSize, const QByteArray& packed, bool terminated = true)
{
    QByteArray b(1, char(minimumCodeSize));
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray piece = packed.mid(at, 255);
        b.append(char(piece.size()));
        b.append(piece);
    }
    if (terminated)
        b.append('\0');
    return b;
}

QByteArray colorTable(const std::vector<QRgb>& colors)
{
    QByteArray b;
    for (const QRgb c : colors) {
        b.append(char(qRed(c)));
        b.append(char(qGreen(c)));
        b.append(char(qBlue(c)));
    }
    return b;
}

// The size field of a table of n entries (n a power of two, 2 to 256).
int tableBits(std::size_t n)
{
    int bits = 0;
    while ((std::size_t(2) << bits) < n)
        ++bits;
    return bits;
}

struct Block {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    std::vector<int> indices;
    std::vector<QRgb> local;
    bool interlaced = false;
    bool control = false; // a graphic control extension before the block
    int delay = 0;
    int transparent = -1;
    int disposal = 0;
    QByteArray data; // when set, used as it is
};

QByteArray gif(int width, int height, const std::vector<QRgb>& global, const std::vector<Block>& blocks)
{
    QByteArray b("GIF89a");
    put16(b, width);
    put16(b, height);
    b.append(char(global.empty() ? 0 : 0x80 | (tableBits(global.size()) << 4) | tableBits(global.size())));
    b.append('\0'); // background index: the format's background is not drawn
    b.append('\0');
    b.append(colorTable(global));
    for (const Block& block : blocks) {
        if (block.control) {
            b.append("\x21\xF9\x04", 3);
            b.append(char((block.disposal << 2) | (block.transparent >= 0 ? 1 : 0)));
            put16(b, block.delay);
            b.append(char(std::max(block.transparent, 0)));
            b.append('\0');
        }
        b.append(char(0x2C));
        put16(b, block.left);
        put16(b, block.top);
        put16(b, block.width);
        put16(b, block.height);
        b.append(char((block.local.empty() ? 0 : 0x80 | tableBits(block.local.size())) | (block.interlaced ? 0x40 : 0)));
        b.append(colorTable(block.local));
        b.append(block.data.isEmpty() ? imageData(2, packCodes(2, literalCodes(2, block.indices))) : block.data);
    }
    b.append(char(0x3B));
    return b;
}

// The same file with the application extension that makes it loop, as
// animations carry it, after the header and the global colour table.
QByteArray looping(const QByteArray& file)
{
    const std::uint8_t flags = std::uint8_t(file[10]);
    const qsizetype table = (flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0;
    QByteArray out = file;
    out.insert(13 + table, QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    return out;
}

// ImageMagick's first frame of the file, on the whole screen, as
// non-premultiplied RGBA rows; a null image when it cannot tell.
QImage firstFrameByImageMagick(const QByteArray& file, QSize screen)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QTemporaryDir dir;
    if (convert.isEmpty() || !dir.isValid())
        return {};
    QFile out(dir.filePath(QStringLiteral("animation.gif")));
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    out.close();
    QProcess process;
    process.start(convert, {out.fileName() + QStringLiteral("[0]"), QStringLiteral("-background"), QStringLiteral("none"),
                            QStringLiteral("-flatten"), QStringLiteral("-depth"), QStringLiteral("8"),
                            QStringLiteral("rgba:-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    const QByteArray raw = process.readAllStandardOutput();
    if (raw.size() != qsizetype(screen.width()) * screen.height() * 4)
        return {};
    QImage image(screen, QImage::Format_RGBA8888);
    for (int y = 0; y < screen.height(); ++y)
        std::memcpy(image.scanLine(y), raw.constData() + qsizetype(y) * screen.width() * 4, std::size_t(screen.width()) * 4);
    return image;
}

const std::vector<QRgb> kGlobal = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
const std::vector<QRgb> kLocal = {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(10, 20, 30), qRgb(40, 50, 60)};

QRgb pixelOf(const QImage& image, int x, int y)
{
    std::uint8_t b[4];
    platform::CanvasBitmap::unpack(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x], b);
    return qRgba(b[0], b[1], b[2], b[3]);
}

// Expected rows, top to bottom; 0 is a transparent pixel.
void expectPixels(const ImageDecoder::Result& r, const std::vector<std::vector<QRgb>>& rows)
{
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.image.size(), QSize(int(rows[0].size()), int(rows.size())));
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[0].size()); ++x)
            EXPECT_EQ(pixelOf(r.image, x, y), rows[std::size_t(y)][std::size_t(x)]) << x << ", " << y;
}

Block block(int left, int top, int width, int height, std::vector<int> indices)
{
    Block b;
    b.left = left;
    b.top = top;
    b.width = width;
    b.height = height;
    b.indices = std::move(indices);
    return b;
}

} // namespace

TEST(GifReader, APictureSmallerThanItsScreenLiesOnTransparency)
{
    // The background colour (index 0, red) is not drawn around it.
    const QRgb g = kGlobal[1], b = kGlobal[2];
    expectPixels(ImageDecoder::decode(gif(4, 3, kGlobal, {block(1, 1, 2, 1, {1, 2})})),
                 {{0, 0, 0, 0}, {0, g, b, 0}, {0, 0, 0, 0}});
    // A picture reaching past its screen is cut to it.
    expectPixels(ImageDecoder::decode(gif(2, 1, kGlobal, {block(1, 0, 3, 1, {1, 2, 3})})), {{0, g}});
    // A screen of no size takes the first picture's.
    expectPixels(ImageDecoder::decode(gif(0, 0, kGlobal, {block(1, 0, 1, 1, {2})})), {{0, b}});
}

TEST(GifReader, BlocksWithNoDelayBetweenThemMakeOneFrame)
{
    const QRgb r = kGlobal[0], g = kGlobal[1], b = kGlobal[2], w = kGlobal[3];
    Block first = block(0, 0, 2, 1, {0, 1});
    first.control = true; // no delay
    Block second = block(0, 1, 2, 1, {0, 1});
    second.local = kLocal; // its own colours, no control extension at all
    Block third = block(0, 2, 2, 1, {2, 3});
    third.control = true;
    third.delay = 10; // shown for a while: the frame ends with it
    Block later = block(0, 0, 2, 3, {3, 3, 3, 3, 3, 3});
    expectPixels(ImageDecoder::decode(gif(2, 3, kGlobal, {first, second, third, later})),
                 {{r, g}, {kLocal[0], kLocal[1]}, {b, w}});

    // A transparent index leaves what lies below, here the transparent
    // screen; a block disposed to the background leaves its place
    // transparent for the next one.
    Block beside = block(0, 0, 1, 1, {0});
    Block over = block(1, 0, 2, 1, {1, 2});
    over.control = true;
    over.transparent = 1;
    expectPixels(ImageDecoder::decode(gif(3, 1, kGlobal, {beside, over})), {{r, 0, b}});
    Block disposed = block(0, 0, 2, 1, {3, 3});
    disposed.control = true;
    disposed.disposal = 2;
    expectPixels(ImageDecoder::decode(gif(2, 2, kGlobal, {disposed, block(0, 1, 1, 1, {2})})), {{0, 0}, {b, 0}});
}

TEST(GifReader, InterlacedRowsComeInFourPasses)
{
    // Rows arrive as 0, 4, 2, 6, 1, 3, 5, 7; each carries its own row number.
    std::vector<QRgb> table;
    for (int i = 0; i < 8; ++i)
        table.push_back(qRgb(i * 30, 0, 0));
    Block column = block(0, 0, 1, 8, {0, 4, 2, 6, 1, 3, 5, 7});
    column.interlaced = true;
    column.data = imageData(3, packCodes(3, literalCodes(3, column.indices)));
    std::vector<std::vector<QRgb>> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back({table[std::size_t(i)]});
    expectPixels(ImageDecoder::decode(gif(1, 8, table, {column})), rows);
}

TEST(GifReader, CodesAndDataThatNoDecoderCanFollowAreRefused)
{
    // Minimum code size 2: clear is 4, end 5, the first free entry 6.
    const struct {
        const char* name;
        QByteArray data;
        const char* reason;
    } cases[] = {
        {"a code past the table right after a clear", imageData(2, packCodes(2, {4, 7, 5})), "not defined"},
        {"a code past the table's next entry", imageData(2, packCodes(2, {4, 1, 7, 5})), "not defined"},
        {"a code far past the table", imageData(2, packCodes(2, {4, 1, 2, 3, 1, 2, 3, 1, 15, 5})), "not defined"},
        {"data that ends before the picture without an end code", imageData(2, packCodes(2, {4, 1})), "cut short"},
        {"a code size of twelve bits", imageData(12, packCodes(2, {4, 1, 5})), "code size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b = block(0, 0, 2, 2, {});
        b.data = c.data;
        const ImageDecoder::Result r = ImageDecoder::decode(gif(2, 2, kGlobal, {b}));
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << r.error.toStdString();
    }
    // What a decoder must take: the code the table is about to define
    // (1, then "1 1"), and an end code before the last pixels, which stay
    // transparent.
    const QRgb g = kGlobal[1];
    Block pending = block(0, 0, 2, 2, {});
    pending.data = imageData(2, packCodes(2, {4, 1, 6, 5}));
    expectPixels(ImageDecoder::decode(gif(2, 2, kGlobal, {pending})), {{g, g}, {g, 0}});
}

// A 41-byte file whose screen is 9376 x 11384 (a 427 MB canvas) with one
// pixel on it: it opens at its size, and the transparent screen costs no
// memory until drawn on.
TEST(GifReader, AHugeScreenCostsOnlyWhatIsDrawn)
{
    const QByteArray file = gif(9376, 11384, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {block(5, 5, 1, 1, {1})});
    EXPECT_LE(file.size(), 45);
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const ImageDecoder::Result r = ImageDecoder::decode(file);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.size(), QSize(9376, 11384));
    EXPECT_EQ(r.image.pixelColor(5, 5), QColor(255, 255, 255));
    EXPECT_EQ(r.image.pixelColor(0, 0).alpha(), 0);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB";
}

// Animations whose frames have a delay of 0, or none at all, open at their
// first frame, as ImageMagick reads it: a block that lies on what the frame
// already shows starts the next one. (Blocks that each fill a part of the
// screen of their own still make one picture, above.)
TEST(GifReader, AnimationsWithoutDelaysOpenAtTheirFirstFrame)
{
    const auto frame = [](int left, int width, int height, int index, bool control, int disposal = 0) {
        Block b = block(left, 0, width, height, std::vector<int>(std::size_t(width * height), index));
        b.control = control;
        b.disposal = disposal;
        return b;
    };
    Block under = frame(0, 2, 1, 0, false);
    Block over = block(0, 0, 2, 1, {1, 2});
    over.control = true;
    over.transparent = 1;
    const struct {
        const char* name;
        QSize screen;
        QByteArray file;
        QRgb first[2]; // the frame's top-left and top-right pixels, as expected
    } cases[] = {
        {"frames with a delay of 0", {3, 2},
         looping(gif(3, 2, kGlobal, {frame(0, 3, 2, 0, true), frame(0, 3, 2, 1, true), frame(0, 3, 2, 2, true)})),
         {kGlobal[0], kGlobal[0]}},
        {"frames without a delay", {3, 2},
         looping(gif(3, 2, kGlobal, {frame(0, 3, 2, 1, false), frame(0, 3, 2, 2, false), frame(0, 3, 2, 3, false)})),
         {kGlobal[1], kGlobal[1]}},
        {"a sprite that moves with no delay, disposed each time", {4, 2},
         looping(gif(4, 2, kGlobal, {frame(0, 2, 2, 1, true, 2), frame(1, 2, 2, 2, true, 2), frame(2, 2, 2, 3, true, 2)})),
         {kGlobal[1], 0}},
        {"a frame with a transparent colour over the first, without a delay", {2, 1}, gif(2, 1, kGlobal, {under, over}),
         {kGlobal[0], kGlobal[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageDecoder::Result r = ImageDecoder::decode(c.file);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_EQ(r.image.size(), c.screen);
        EXPECT_EQ(pixelOf(r.image, 0, 0), c.first[0]);
        EXPECT_EQ(pixelOf(r.image, c.screen.width() - 1, 0), c.first[1]);

        const QImage oracle = firstFrameByImageMagick(c.file, c.screen);
        if (oracle.isNull()) {
            ADD_FAILURE() << "ImageMagick's convert did not give the first frame";
            continue;
        }
        for (int y = 0; y < c.screen.height(); ++y)
            for (int x = 0; x < c.screen.width(); ++x) {
                const QRgb ours = pixelOf(r.image, x, y);
                const QColor theirs = oracle.pixelColor(x, y);
                if (theirs.alpha() == 0)
                    EXPECT_EQ(qAlpha(ours), 0) << x << ", " << y;
                else
                    EXPECT_EQ(ours, theirs.rgba()) << x << ", " << y;
            }
    }
}
