// PNG pictures inflated in one piece: every row filter, as libpng writes
// it, gives the pixels that the toolkit's own decoder gives; a file of any
// other shape, or damaged, is left to the streaming reader, which reads it
// or says what is wrong.
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PngWholeDataReader.h"
#include "SamePixels.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

using platform::CanvasBitmap;
using platform::ImageDecoder;
using platform::PngWholeDataReader;

namespace {

constexpr int kWidth = 97;
constexpr int kHeight = 61;

struct Written {
    int width = kWidth;
    int height = kHeight;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    int filters = PNG_ALL_FILTERS;
    bool interlaced = false;
    bool transparentColor = false;
    bool palette = false;
    bool suggestedPalette = false; // a palette beside RGB samples
};

void appendTo(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// A picture with steps, gradients and grain (and every alpha, 0 and 255
// among them), written by libpng with the filters asked for.
QByteArray writeWithLibpng(const Written& w)
{
    // Everything with a destructor is made before the error return point.
    QByteArray out;
    const int colorType = w.palette ? PNG_COLOR_TYPE_PALETTE : w.colorType;
    const int channels = w.palette ? 1 : (colorType == PNG_COLOR_TYPE_RGB ? 3 : 4);
    const int bytes = w.depth / 8;
    std::vector<png_byte> row(std::size_t(w.width * channels * bytes));
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendTo, nullptr);
    png_set_IHDR(png, info, png_uint_32(w.width), png_uint_32(w.height), w.depth, colorType,
                 w.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (w.palette || w.suggestedPalette)
        png_set_PLTE(png, info, colours.data(), 256);
    png_color_16 transparent{};
    transparent.red = 40;
    transparent.green = 50;
    transparent.blue = 60;
    if (w.transparentColor)
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, w.filters);
    png_set_compression_buffer_size(png, 1 << 20); // the image data in one chunk
    png_write_info(png, info);
    if (w.depth == 16)
        png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < w.height; ++y) {
            for (int x = 0; x < w.width; ++x)
                for (int c = 0; c < channels; ++c) {
                    const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u ^ unsigned(c) * 977u) >> 27;
                    unsigned v = (x < w.width / 2 ? x * 5 + y * 3 : 200 - y) + c * 60 + grain;
                    if (c == 3)
                        v = (x + 3 * y) % 17 == 0 ? 0 : (x * 11 + y * 4) % 300; // 255 and above: opaque
                    v = std::min(v & 0x1ff, 255u);
                    for (int b = 0; b < bytes; ++b)
                        row[std::size_t((x * channels + c) * bytes + b)] = png_byte(v);
                }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

QImage readWhole(const QByteArray& file, std::int64_t maximumPixels = std::int64_t(1) << 30)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return PngWholeDataReader::read(&buffer, maximumPixels);
}

// The toolkit's decoder (libpng under it), premultiplied by the toolkit.
QImage toolkitReads(const QByteArray& file)
{
    return QImage::fromData(file, "PNG").convertToFormat(CanvasBitmap::Format);
}

// Sets a chunk's check sum right again after its data was changed.
void resum(QByteArray& file, int typeAt)
{
    const int length = int(qFromBigEndian<quint32>(file.constData() + typeAt - 4));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.constData() + typeAt), uInt(length + 4));
    qToBigEndian<quint32>(quint32(crc), file.data() + typeAt + 4 + length);
}

} // namespace

TEST(PngWholeDataReader, EveryFilterReadsAsTheToolkitsDecoderReadsIt)
{
    const struct {
        const char* name;
        int filters;
    } filters[] = {{"none", PNG_FILTER_NONE}, {"sub", PNG_FILTER_SUB},     {"up", PNG_FILTER_UP},
                   {"average", PNG_FILTER_AVG}, {"paeth", PNG_FILTER_PAETH}, {"all, row by row", PNG_ALL_FILTERS}};
    for (const int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA}) {
        for (const auto& f : filters) {
            SCOPED_TRACE(std::string(f.name) + (colorType == PNG_COLOR_TYPE_RGB ? ", RGB" : ", RGBA"));
            Written spec;
            spec.colorType = colorType;
            spec.filters = f.filters;
            const QByteArray file = writeWithLibpng(spec);
            ASSERT_FALSE(file.isEmpty());
            const QImage whole = readWhole(file);
            ASSERT_FALSE(whole.isNull());
            EXPECT_EQ(whole.format(), CanvasBitmap::Format);
            EXPECT_TRUE(samePixels(whole, toolkitReads(file)));
            EXPECT_TRUE(samePixels(ImageDecoder::decode(file).image, whole));
        }
    }
}

// Inflated rows of several megabytes, each longer than a page: they go
// back to the system behind the conversion, and each row still finds the
// one above it (the up and Paeth filters read it) and its own first bytes.
TEST(PngWholeDataReader, ALargePictureReadsAsTheToolkitsDecoderReadsIt)
{
    const struct {
        int colorType;
        int filters;
    } cases[] = {{PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_UP},
                 {PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH},
                 {PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS}};
    for (const auto& c : cases) {
        SCOPED_TRACE("filters " + std::to_string(c.filters) + (c.colorType == PNG_COLOR_TYPE_RGB ? ", RGB" : ", RGBA"));
        Written spec;
        spec.width = 2731;
        spec.height = 900;
        spec.colorType = c.colorType;
        spec.filters = c.filters;
        const QByteArray file = writeWithLibpng(spec);
        ASSERT_FALSE(file.isEmpty());
        const QImage whole = readWhole(file);
        ASSERT_FALSE(whole.isNull());
        EXPECT_TRUE(samePixels(whole, toolkitReads(file)));
    }
}

TEST(PngWholeDataReader, LeavesWhatItIsNotSureOfToTheStreamingReader)
{
    Written rgba;
    const QByteArray intact = writeWithLibpng(rgba);
    const int idat = intact.indexOf("IDAT");
    const int idatLength = int(qFromBigEndian<quint32>(intact.constData() + idat - 4));
    QByteArray badSum = intact;
    badSum[idat + 4 + idatLength / 2] = char(badSum[idat + 4 + idatLength / 2] ^ 0x5a);
    QByteArray badData = badSum; // only the inflater can tell
    resum(badData, idat);
    QByteArray badFilter = intact; // a filter type past 4, in a stream of its own
    {
        std::vector<Bytef> rows(std::size_t(kHeight) * (1 + kWidth * 4), 0);
        rows[0] = 5;
        uLongf packed = compressBound(uLong(rows.size()));
        std::vector<Bytef> data(packed);
        ASSERT_EQ(compress(data.data(), &packed, rows.data(), uLong(rows.size())), Z_OK);
        QByteArray chunk;
        chunk.resize(4);
        qToBigEndian<quint32>(quint32(packed), chunk.data());
        chunk += QByteArray("IDAT") + QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(packed))
                 + QByteArray(4, '\0');
        badFilter = intact.left(idat - 4) + chunk + intact.mid(idat + 4 + idatLength + 4);
        resum(badFilter, idat);
    }
    Written deep, palette, transparent, interlaced, suggested;
    deep.depth = 16;
    palette.palette = true;
    transparent.colorType = PNG_COLOR_TYPE_RGB;
    transparent.transparentColor = true;
    interlaced.interlaced = true;
    suggested.colorType = PNG_COLOR_TYPE_RGB;
    suggested.suggestedPalette = true;
    const struct {
        const char* name;
        QByteArray file;
        const char* error; // the streaming reader's verdict; nullptr when it reads the file
    } cases[] = {
        {"16 bits a sample", writeWithLibpng(deep), nullptr},
        {"a palette", writeWithLibpng(palette), nullptr},
        {"a transparent colour", writeWithLibpng(transparent), nullptr},
        {"interlaced", writeWithLibpng(interlaced), nullptr},
        {"a suggested palette", writeWithLibpng(suggested), nullptr},
        {"a bad check sum", badSum, "damaged"},
        {"damaged compressed data", badData, "damaged"},
        {"a filter the format does not have", badFilter, "damaged"},
        {"cut short", intact.left(intact.size() - 30), "incomplete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        EXPECT_TRUE(readWhole(c.file).isNull());
        const ImageDecoder::Result read = ImageDecoder::decode(c.file);
        if (c.error) {
            EXPECT_FALSE(read.ok());
            EXPECT_TRUE(read.error.contains(QLatin1String(c.error))) << read.error.toStdString();
        } else {
            ASSERT_TRUE(read.ok()) << read.error.toStdString();
            EXPECT_TRUE(samePixels(read.image, toolkitReads(c.file)));
        }
    }
    // A picture past the caller's bound is not taken either.
    EXPECT_TRUE(readWhole(intact, std::int64_t(kWidth) * kHeight - 1).isNull());
    EXPECT_FALSE(readWhole(intact, std::int64_t(kWidth) * kHeight).isNull());
}
