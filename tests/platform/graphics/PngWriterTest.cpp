// PNG files written straight from the canvas rows: libpng, which the
// writer does not use, reads them back to the canvas's pixels, with the
// very samples of the file the toolkit's own writer makes, however the rows
// are cut into pieces and threads; a refused write fails whole.
#include "TestMain.h"

#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageEncoder.h"
#include "platform/graphics/PngWriter.h"
#include "SamePixels.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <new>
#include <random>
#include <vector>

using platform::CanvasBitmap;
using platform::PngWriter;

namespace {

struct Decoded {
    QImage straight; // RGBA8888, as the file's samples say
    bool hasAlpha = false;
    bool ok = false;
};

Decoded decodeWithLibpng(const QByteArray& file)
{
    Decoded result;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.constData(), std::size_t(file.size())))
        return result;
    result.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    result.straight = QImage(int(image.width), int(image.height), QImage::Format_RGBA8888);
    result.ok = png_image_finish_read(&image, nullptr, result.straight.bits(), result.straight.bytesPerLine(), nullptr);
    png_image_free(&image);
    return result;
}

QByteArray toolkitPng(const QImage& canvas)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(canvas);
    return data;
}

QByteArray written(const QImage& canvas, const PngWriter::Options& options, QString* error = nullptr)
{
    QByteArray data;
    const bool ok = PngWriter::write(
        canvas, options,
        [&data](const char* bytes, std::size_t count) {
            data.append(bytes, qsizetype(count));
            return true;
        },
        error);
    return ok ? data : QByteArray();
}

// Pictures whose rows catch a writer out: grain that keeps every row filter
// in play, every premultiplied pair of colour and alpha, transparent and
// opaque pixels side by side, one-pixel sides.
QImage grainyPicture(int width, int height, bool translucent, unsigned seed)
{
    QImage canvas = CanvasBitmap::make(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = translucent ? int(random() % 4 == 0 ? 0 : random() % 3 == 0 ? 255 : random() % 256) : 255;
            const auto sample = [&](int base) { return std::uint8_t((base + int(random() % 40)) % 256 * alpha / 255); };
            row[x] = CanvasBitmap::pack(sample(x), sample(y), sample(x + y), std::uint8_t(alpha));
        }
    }
    return canvas;
}

QImage everyPremultipliedPair()
{
    QImage canvas = CanvasBitmap::make(256, 256);
    for (int alpha = 0; alpha < 256; ++alpha) {
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.scanLine(alpha));
        for (int value = 0; value < 256; ++value) {
            const auto c = std::uint8_t(std::min(value, alpha));
            row[value] = CanvasBitmap::pack(c, std::uint8_t(alpha - c), std::uint8_t(c / 2), std::uint8_t(alpha));
        }
    }
    return canvas;
}

void expectReadsBackAsTheCanvas(const QImage& canvas, const QByteArray& file, bool translucent)
{
    ASSERT_FALSE(file.isEmpty());
    const Decoded decoded = decodeWithLibpng(file);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.hasAlpha, translucent);
    // The samples are those of the file the toolkit's own writer makes of
    // the canvas (what the program wrote before), and premultiplied again
    // they are the canvas.
    EXPECT_TRUE(samePixels(decoded.straight, decodeWithLibpng(toolkitPng(canvas)).straight));
    EXPECT_TRUE(samePixels(decoded.straight.convertToFormat(CanvasBitmap::Format), canvas));
}

TEST(PngWriter, AnyPictureReadsBackAsTheCanvasHoweverTheRowsAreCutAndDeflated)
{
    struct Case {
        const char* name;
        QImage canvas;
        bool translucent;
    };
    const std::vector<Case> cases = {
        {"opaque grain", grainyPicture(97, 61, false, 1), false},
        {"translucent grain", grainyPicture(97, 61, true, 2), true},
        {"every premultiplied pair", everyPremultipliedPair(), true},
        {"one pixel", grainyPicture(1, 1, true, 3), true},
        {"one column", grainyPicture(1, 300, false, 4), false},
        {"one row", grainyPicture(300, 1, true, 5), true},
    };
    struct Cut {
        int threads;
        std::size_t pieceBytes;
    };
    // One piece; pieces far smaller than the deflate window (whose history
    // then reaches over several pieces); a few rows a piece on threads.
    const Cut cuts[] = {{1, std::size_t(1) << 19}, {1, 100}, {3, 100}, {4, 5000}};
    for (const Case& c : cases) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << cut.threads << " threads, pieces of "
                                            << cut.pieceBytes);
            PngWriter::Options options;
            options.threads = cut.threads;
            options.pieceBytes = cut.pieceBytes;
            expectReadsBackAsTheCanvas(c.canvas, written(c.canvas, options), c.translucent);
        }
    }
}

TEST(PngWriter, TheSavedFileOfALargePictureReadsBackAsTheCanvasWithItsResolution)
{
    // Large enough for several pieces on every thread the machine offers.
    const QImage canvas = grainyPicture(1200, 900, false, 6);
    QString error;
    const QByteArray file = platform::ImageEncoder::encode(canvas, QStringLiteral("png"), 0.8, 2.0, &error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    expectReadsBackAsTheCanvas(canvas, file, false);

    // The resolution, through libpng's full reader.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Source {
        const QByteArray* data;
        std::size_t at = 0;
    } source{&file};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t count) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (s->at + count > std::size_t(s->data->size()))
            png_error(p, "short");
        std::memcpy(out, s->data->constData() + s->at, count);
        s->at += count;
    });
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = -1;
    EXPECT_TRUE(png_get_pHYs(png, info, &x, &y, &unit));
    EXPECT_EQ(x, png_uint_32(CanvasBitmap::dotsPerMeterFromPixelPerPoint(2.0)));
    EXPECT_EQ(y, x);
    EXPECT_EQ(unit, PNG_RESOLUTION_METER);
    png_destroy_read_struct(&png, &info, nullptr);
}

TEST(PngWriter, ARefusedOrFailingWriteFailsWholeOnAnyThreadCount)
{
    const QImage canvas = grainyPicture(200, 120, true, 7);
    for (const int threads : {1, 4}) {
        for (const std::size_t refuseAfter : {std::size_t(0), std::size_t(40), std::size_t(20000)}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, refused after " << refuseAfter << " bytes");
            PngWriter::Options options;
            options.threads = threads;
            options.pieceBytes = 2000;
            std::size_t taken = 0;
            QString error;
            const bool ok = PngWriter::write(
                canvas, options,
                [&](const char*, std::size_t count) {
                    if (taken + count > refuseAfter)
                        return false;
                    taken += count;
                    return true;
                },
                &error);
            EXPECT_FALSE(ok);
            EXPECT_FALSE(error.isEmpty());
        }
        // A sink out of memory fails the write too, with every thread ended.
        PngWriter::Options options;
        options.threads = threads;
        options.pieceBytes = 2000;
        int calls = 0;
        QString error;
        EXPECT_FALSE(PngWriter::write(
            canvas, options,
            [&](const char*, std::size_t) -> bool {
                if (++calls > 10)
                    throw std::bad_alloc();
                return true;
            },
            &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
