// TIFF files written here with libtiff in the layouts the reader meets, each
// read back and compared with the toolkit's own decode of the same file;
// and a small file whose one strip would decode to gigabytes, refused
// before it costs them.
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <tiffio.h>

using platform::CanvasBitmap;
using platform::ImageDecoder;

namespace {

struct TiffLayout {
    const char* name;
    int width;
    int height;
    int samples;       // per pixel
    int bits;          // per sample
    int photometric;   // PHOTOMETRIC_*
    int compression;   // COMPRESSION_*
    bool alpha;        // the last sample is unassociated alpha
    bool tiled;
    bool separate;     // one plane per sample
};

void PrintTo(const TiffLayout& l, std::ostream* os) { *os << l.name; }

int sampleAt(const TiffLayout& l, int x, int y, int s)
{
    const int most = (1 << l.bits) - 1;
    if (l.alpha && s == l.samples - 1)
        return (x * 37 + y * 11) % (most + 1);
    return ((x * (3 + s) + y * (5 + 2 * s)) * (most / 15 + 1)) % (most + 1);
}

// Packs one row (or one plane of a row) of samples at l.bits each.
std::vector<unsigned char> packedRow(const TiffLayout& l, int y, int plane)
{
    const int perPixel = l.separate ? 1 : l.samples;
    std::vector<unsigned char> row((std::size_t(l.width) * perPixel * l.bits + 7) / 8);
    std::size_t bit = 0;
    for (int x = 0; x < l.width; ++x)
        for (int k = 0; k < perPixel; ++k) {
            const int v = sampleAt(l, x, y, l.separate ? plane : k);
            if (l.bits == 16) {
                const auto w = std::uint16_t(v);
                std::memcpy(&row[bit / 8], &w, 2); // host order, as libtiff writes
            } else {
                for (int b = l.bits - 1; b >= 0; --b, ++bit)
                    if ((v >> b) & 1)
                        row[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
                continue;
            }
            bit += 16;
        }
    return row;
}

QByteArray writeTiff(const QString& path, const TiffLayout& l)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(l.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(l.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(l.samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(l.bits));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(l.photometric));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, std::uint16_t(l.compression));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, std::uint16_t(l.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    if (l.alpha) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        const int n = 1 << l.bits;
        std::vector<std::uint16_t> r(static_cast<std::size_t>(n)), g(r), b(r);
        for (int i = 0; i < n; ++i) {
            r[std::size_t(i)] = std::uint16_t(i * 4000);
            g[std::size_t(i)] = std::uint16_t(65535 - i * 3000);
            b[std::size_t(i)] = std::uint16_t((i * 9000) & 0xFFFF);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const int planes = l.separate ? l.samples : 1;
    if (l.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(16));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(16));
        const tmsize_t tileBytes = TIFFTileSize(tiff);
        std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
        const std::size_t rowBytes = std::size_t(tileBytes) / 16;
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < l.height; ty += 16)
                for (int tx = 0; tx < l.width; tx += 16) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(l.height, ty + 16); ++y) {
                        const std::vector<unsigned char> row = packedRow(l, y, plane);
                        const std::size_t from = std::size_t(tx) * (l.separate ? 1 : l.samples) * l.bits / 8;
                        const std::size_t count = std::min(rowBytes, row.size() - std::min(row.size(), from));
                        std::memcpy(&tile[std::size_t(y - ty) * rowBytes], row.data() + from, count);
                    }
                    TIFFWriteTile(tiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, std::uint16_t(plane));
                }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(7));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < l.height; ++y) {
                std::vector<unsigned char> row = packedRow(l, y, plane);
                TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane));
            }
    }
    TIFFClose(tiff);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage decodedByToolkit(const QByteArray& file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(CanvasBitmap::Format);
}

int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < a.width() * 4; ++i)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[i]) - int(b.constScanLine(y)[i])));
    return worst;
}

} // namespace

class TiffLayouts : public ::testing::TestWithParam<TiffLayout> {};

TEST_P(TiffLayouts, ReadAsTheToolkitReadsThem)
{
    const TiffLayout& l = GetParam();
    QTemporaryDir dir;
    const QByteArray file = writeTiff(dir.filePath("picture.tif"), l);
    ASSERT_FALSE(file.isEmpty());
    const QImage expected = decodedByToolkit(file);
    ASSERT_FALSE(expected.isNull());
    const ImageDecoder::Result r = ImageDecoder::decode(file);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.image.size(), QSize(l.width, l.height));
    // 16-bit samples and premultiplied alpha may round one step apart.
    EXPECT_LE(largestDifference(r.image, expected), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TiffLayouts,
    ::testing::Values(
        TiffLayout{"rgb8", 23, 17, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, false},
        TiffLayout{"rgba8_lzw", 23, 17, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, true, false, false},
        TiffLayout{"grey8_deflate", 30, 9, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, false, false, false},
        TiffLayout{"bilevel_white_is_zero", 19, 5, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, false, false, false},
        TiffLayout{"palette4", 13, 11, 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, false, false, false},
        TiffLayout{"rgb16", 12, 10, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, false},
        TiffLayout{"rgb8_tiles", 40, 35, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, true, false},
        TiffLayout{"rgb8_planes", 21, 15, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 16000 x 16000 in one deflated strip: a small file whose strip alone
// would decode to 732 MiB beside a canvas of 977 MiB. It is refused with
// its reason before either is taken.
TEST(TiffReader, AFileWhoseOneStripHoldsAHugePictureIsRefusedCheaply)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bomb.tif");
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(tiff, nullptr);
    const std::uint32_t side = 16000;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    std::vector<unsigned char> row(std::size_t(side) * 3, 0);
    for (std::uint32_t y = 0; y < side; ++y)
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    TIFFClose(tiff);
    ASSERT_LT(QFileInfo(path).size(), 2 * 1024 * 1024);

    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const ImageDecoder::Result r = ImageDecoder::readFile(path);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("strip")) << r.error.toStdString();
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB";
}

// A picture written with each of the eight orientations a TIFF may declare
// (by ImageMagick, which only sets the tag) opens as ImageMagick's own
// -auto-orient shows it: flipped for 2 to 4, turned on its side, its width
// and height swapped, for 5 to 8. A small picture and one large enough for
// a memory file of its own, whose rows are written a band at a time.
TEST(TiffReader, EveryOrientationOpensAsImageMagickTurnsIt)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed; the orientations are not checked against it";
    QTemporaryDir dir;
    const char* orientations[] = {"TopLeft",  "TopRight", "BottomRight", "BottomLeft",
                                  "LeftTop",  "RightTop", "RightBottom", "LeftBottom"};
    for (const QSize size : {QSize(37, 23), QSize(301, 227)}) {
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x * y + x) % 256));
        const QString base = dir.filePath(QStringLiteral("base.png"));
        ASSERT_TRUE(picture.save(base));
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(std::string(orientations[i]) + (size.width() > 100 ? ", large" : ", small"));
            const QString tiff = dir.filePath(QStringLiteral("turned.tif"));
            QFile::remove(tiff);
            QProcess write;
            write.start(convert, {base, QStringLiteral("-orient"), QLatin1String(orientations[i]), tiff});
            ASSERT_TRUE(write.waitForFinished(60000));
            ASSERT_EQ(write.exitCode(), 0) << write.readAllStandardError().toStdString();
            QProcess shown;
            shown.start(convert, {tiff, QStringLiteral("-auto-orient"), QStringLiteral("-depth"), QStringLiteral("8"),
                                  QStringLiteral("rgba:-")});
            ASSERT_TRUE(shown.waitForFinished(60000));
            const QByteArray rgba = shown.readAllStandardOutput();
            const QSize expectedSize = i < 4 ? size : size.transposed();
            ASSERT_EQ(rgba.size(), expectedSize.width() * expectedSize.height() * 4);

            // The header already tells the size the window will show.
            EXPECT_EQ(ImageDecoder::readHeader(tiff).size, expectedSize);
            const ImageDecoder::Result opened = ImageDecoder::readFile(tiff);
            ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
            ASSERT_EQ(opened.image.size(), expectedSize);
            int differing = 0;
            for (int y = 0; y < expectedSize.height(); ++y)
                differing += std::memcmp(opened.image.constScanLine(y),
                                         rgba.constData() + qsizetype(y) * expectedSize.width() * 4,
                                         std::size_t(expectedSize.width()) * 4)
                             != 0;
            EXPECT_EQ(differing, 0) << "rows unlike ImageMagick's";
        }
    }
}
