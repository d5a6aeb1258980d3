// JPEG files written straight from the canvas rows. In one pass the file is
// byte for byte the one the toolkit's writer makes of the picture the
// toolkit lays over white; in strips on several threads, libjpeg (which the
// writer's code does not share) decodes it to the very pixels of one pass,
// and an independent reader sees the same quality and colour sampling.
#include "TestMain.h"

#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/JpegWriter.h"
#include "SamePixels.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>

#include <jpeglib.h>

using platform::CanvasBitmap;
using platform::JpegWriter;

namespace {

enum class Kind { Grain, SomeRowsTranslucent, Transparent };

QImage picture(Kind kind, int width, int height)
{
    QImage canvas = CanvasBitmap::make(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y));
        // Every third row of the mixed picture holds one translucent pixel,
        // so opaque and laid-over rows meet inside one block row.
        const bool translucentRow = kind == Kind::SomeRowsTranslucent && y % 3 == 1;
        for (int x = 0; x < width; ++x) {
            const int alpha = kind == Kind::Transparent ? 0 : translucentRow && x == (y * 7) % width ? 90 : 255;
            const auto sample = [&](int base) {
                return std::uint8_t((base + int(random() % 40)) % 256 * alpha / 255);
            };
            row[x] = CanvasBitmap::pack(sample(x * 255 / width), sample(y * 255 / height), sample(128),
                                        std::uint8_t(alpha));
        }
    }
    return canvas;
}

// The toolkit's way: paint the picture over white, then its JPEG writer.
QByteArray toolkitFile(const QImage& canvas, int quality, int dotsPerMeter)
{
    QImage flat(canvas.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, canvas);
    }
    flat.setDotsPerMeterX(dotsPerMeter);
    flat.setDotsPerMeterY(dotsPerMeter);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(flat) ? data : QByteArray();
}

struct DecodeFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void failDecode(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<DecodeFailure*>(cinfo->err)->jump, 1);
}

// libjpeg's plain decode, as the canvas format; null when it fails.
QImage libjpegDecode(const QByteArray& file)
{
    jpeg_decompress_struct cinfo{};
    DecodeFailure failure{};
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failDecode;
    QImage image;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.constData()), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    image = QImage(int(cinfo.output_width), int(cinfo.output_height), CanvasBitmap::Format);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// The restart interval the file declares (its DRI segment), 0 without.
int restartInterval(const QByteArray& file)
{
    const qsizetype at = file.indexOf(QByteArray("\xFF\xDD\x00\x04", 4));
    return at < 0 || at + 6 > file.size() ? 0 : std::uint8_t(file[at + 4]) << 8 | std::uint8_t(file[at + 5]);
}

JpegWriter::Options onePass()
{
    JpegWriter::Options options;
    options.threads = 1;
    return options;
}

} // namespace

TEST(JpegWriter, OnePassIsTheToolkitsFileOfThePictureOverWhite)
{
    struct Case {
        Kind kind;
        int quality;
        int dotsPerMeter;
    };
    const Case cases[] = {{Kind::Grain, 80, 2835},          {Kind::Grain, 100, 5669}, {Kind::Grain, 1, 2835},
                          {Kind::SomeRowsTranslucent, 90, 2835}, {Kind::Transparent, 80, 3780}};
    for (const Case& c : cases) {
        const QImage canvas = picture(c.kind, 53, 37);
        QString error;
        const QByteArray ours = JpegWriter::write(canvas, c.quality, c.dotsPerMeter, onePass(), &error);
        ASSERT_FALSE(ours.isEmpty()) << error.toStdString();
        EXPECT_EQ(restartInterval(ours), 0);
        EXPECT_TRUE(ours == toolkitFile(canvas, c.quality, c.dotsPerMeter))
            << "kind " << int(c.kind) << ", quality " << c.quality << ", " << c.dotsPerMeter << " dots per metre";
    }
}

TEST(JpegWriter, StripsOnThreadsDecodeToThePixelsOfOnePass)
{
    struct Case {
        int width, height, stripRows, threads;
        Kind kind;
    };
    // Sides that are and are not whole blocks; strips rounded up to block
    // rows (40 gives 48); more strips than restart markers have numbers.
    const Case cases[] = {{64, 160, 16, 2, Kind::Grain},
                          {53, 16 * 21 + 5, 40, 3, Kind::SomeRowsTranslucent},
                          {100, 16 * 9 + 1, 16, 4, Kind::Grain},
                          {17, 33, 16, 2, Kind::Transparent}};
    for (const Case& c : cases) {
        const QImage canvas = picture(c.kind, c.width, c.height);
        JpegWriter::Options strips;
        strips.threads = c.threads;
        strips.stripRows = c.stripRows;
        QString error;
        const QByteArray split = JpegWriter::write(canvas, 85, 2835, strips, &error);
        ASSERT_FALSE(split.isEmpty()) << error.toStdString();
        const QByteArray whole = JpegWriter::write(canvas, 85, 2835, onePass());
        const int blockRowsPerStrip = (c.stripRows + 15) / 16;
        EXPECT_EQ(restartInterval(split), blockRowsPerStrip * ((c.width + 15) / 16)) << c.width << "x" << c.height;
        const QImage decoded = libjpegDecode(split);
        ASSERT_EQ(decoded.size(), canvas.size()) << c.width << "x" << c.height;
        EXPECT_TRUE(samePixels(decoded, libjpegDecode(whole))) << c.width << "x" << c.height;

        // Rows copied in by the caller (as a save copies a frozen picture
        // out of its file) make the same file, in strips and in one pass,
        // and so do rows copied in until the copier declines part way.
        std::atomic<int> copied{0};
        const auto copier = [&](int declineFrom) {
            return [&canvas, &copied, declineFrom](int from, int to, uchar* into) {
                if (to > declineFrom)
                    return false;
                for (int y = from; y < to; ++y, into += canvas.bytesPerLine())
                    std::memcpy(into, canvas.constScanLine(y), std::size_t(canvas.bytesPerLine()));
                copied += to - from;
                return true;
            };
        };
        for (const int declineFrom : {c.height, c.height / 2}) {
            for (JpegWriter::Options options : {strips, onePass()}) {
                options.copyRows = copier(declineFrom);
                copied = 0;
                EXPECT_TRUE(JpegWriter::write(canvas, 85, 2835, options) == (options.threads == 1 ? whole : split))
                    << c.width << "x" << c.height << ", " << options.threads << " threads, copier declines from row "
                    << declineFrom;
                EXPECT_GT(copied, 0);
            }
        }
    }
}

TEST(JpegWriter, AnIndependentReaderSeesTheQualityAndHalvedColours)
{
    const QString identify = QStandardPaths::findExecutable("identify");
    if (identify.isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed; skipping the independent reader check";
    QTemporaryDir dir;
    const QImage canvas = picture(Kind::Grain, 120, 90);
    JpegWriter::Options strips;
    strips.threads = 2;
    strips.stripRows = 32;
    for (const auto& [name, options] : {std::pair{"one-pass", onePass()}, std::pair{"strips", strips}}) {
        const QString path = dir.filePath(QString::fromLatin1(name) + ".jpg");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(JpegWriter::write(canvas, 80, 5669, options));
        file.close();
        QProcess process;
        process.start(identify, {"-units", "PixelsPerInch", "-format", "%[jpeg:sampling-factor] %Q %x %w %h", path});
        ASSERT_TRUE(process.waitForFinished(30000)) << name;
        EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().toStdString(),
                  "2x2,1x1,1x1 80 144 120 90")
            << name << ": " << process.readAllStandardError().toStdString();
    }
}

TEST(JpegWriter, APictureWiderThanTheFormatAllowsIsRefused)
{
    QString error;
    EXPECT_TRUE(JpegWriter::write(CanvasBitmap::make(65501, 1), 80, 2835, &error).isEmpty());
    EXPECT_EQ(error.toStdString(), "The picture is too large for a JPEG file.");
}
