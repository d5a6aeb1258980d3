// Hostile and very large picture files named on the command line: damaged
// and oversized ones are reported with their reasons and show no picture;
// a JPEG as large as the program opens, and a tiny GIF with a huge screen,
// cost their canvas and little more, measured from the program's own peak
// memory; animations without delays open at their first frame.
#include "E2EHarness.h"
#include "HostileImageFiles.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

void put16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A whole 8-bit run-length BMP (header, palette, data and end mark) whose
// first run is longer than the picture is wide.
QByteArray overrunningBmp()
{
    const QByteArray data("\x09\x01\x00\x00\x00\x01", 6); // 9 pixels in a row of 4
    const std::uint32_t offset = 14 + 40 + 2 * 4;
    QByteArray b("BM");
    put32(b, offset + std::uint32_t(data.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, 4);
    put32(b, 2);
    put16(b, 1);
    put16(b, 8);
    put32(b, 1); // run-length, 8 bits
    put32(b, std::uint32_t(data.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 2);
    put32(b, 0);
    b.append(QByteArray("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
    return b + data;
}

// A JPEG of one colour, written row by row (progressive ones need the
// encoder's whole coefficient buffer, in this process, not the program's).
bool writeJpeg(const QString& path, int width, int height, bool progressive)
{
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo); // colours subsampled 2 x 2, as cameras write them
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (std::size_t i = 0; i < row.size(); i += 3) {
        row[i] = 200;
        row[i + 1] = 40;
        row[i + 2] = 40;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// A GIF of 35 bytes: a screen of width x height with one white pixel on it.
QByteArray tinyGifWithAHugeScreen(int width, int height)
{
    QByteArray b("GIF89a");
    put16(b, std::uint32_t(width));
    put16(b, std::uint32_t(height));
    b.append(QByteArray("\x80\x00\x00", 3));               // a two-colour table
    b.append(QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));   // black, white
    b.append(QByteArray("\x2C\x05\x00\x05\x00\x01\x00\x01\x00\x00", 10)); // 1 x 1 at (5, 5)
    b.append(QByteArray("\x02\x02\x4C\x01\x00", 5));       // clear, 1, end
    b.append(char(0x3B));
    return b;
}

// Opens path on the command line, waits until the canvas shows the colour
// at its top-left corner, and gives the program's peak memory in KiB (-1
// when the picture never showed).
qint64 peakAfterOpening(E2EHarness& h, const QString& path, const QString& name, QRgb colour, int tolerance)
{
    if (!h.launch({path}))
        return -1;
    const QString window = h.waitForWindow(name);
    if (window.isEmpty())
        return -1;
    const QRect canvas = h.canvasExtents(window);
    if (canvas.isEmpty())
        return -1;
    const QPoint at = canvas.topLeft() + QPoint(2, 2);
    const bool shown = E2EHarness::waitUntil([&] {
        const QImage screen = h.screenshot();
        if (screen.isNull() || !screen.rect().contains(at))
            return false;
        const QRgb p = screen.pixel(at);
        return std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
               && std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
    });
    const qint64 peak = h.peakMemoryKiB();
    h.quitCleanly(window);
    return shown ? peak : -1;
}

} // namespace

// Files that break their format's rules or declare more than any picture
// may be, named on the command line: the alert gives each one's reason, no
// window shows a picture of them, and the untitled window stays.
TEST(PictureFilesE2E, DamagedAndOversizedFilesAreReportedWithTheirReasonsAndShowNoPicture)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"overrun.bmp", overrunningBmp(),
         "The file is damaged: its picture cannot be read (run-length data runs past the picture's edge)."},
        {"sides.tif", hostile::tiffDeclaring(4294967295u, 4294967295u),
         "The picture is too large to open (4294967295 x 4294967295 pixels)."},
        {"calibration.png", hostile::pngWithChunkDeclaring("pCAL", 1u << 30, QByteArray("calibration\0xxxx", 16)),
         "The file is incomplete: the picture's data is cut short."},
        {"palette.bmp", hostile::bmp(40, 305402420),
         "The file is damaged: its picture cannot be read (its palette declares 305402420 colours, more than the file "
         "holds)."},
        {"header.bmp", hostile::bmp(66, 0),
         "The file is damaged: its picture cannot be read (its header is 66 bytes long, a size no version of the "
         "format has)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2EHarness h;
        ASSERT_TRUE(h.startServer());
        const QString path = h.workDir() + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        ASSERT_TRUE(h.launch({path}));
        const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
        ASSERT_FALSE(alert.isEmpty()) << h.standardError().toStdString();
        // The reason, as the alert shows it.
        EXPECT_TRUE(h.findControl(QString::fromUtf8(c.message), alert).found);
        EXPECT_TRUE(h.waitForNoWindow(QString::fromLatin1(c.name).section(QLatin1Char('.'), 0, 0)));
        const QString window = h.waitForWindow(QStringLiteral("Untitled"));
        ASSERT_FALSE(window.isEmpty());
        h.focus(alert);
        h.key(QStringLiteral("Return"));
        EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Velumo$")));
        h.quitCleanly(window);
    }
}

// Animations whose frames have a delay of 0, or none, open at their first
// frame, as ImageMagick reads it: the canvas shows the first frame's
// colour, not the last's.
TEST(PictureFilesE2E, AnimationsWithoutDelaysOpenAtTheirFirstFrame)
{
    const std::vector<QRgb> colours = {qRgb(200, 30, 40), qRgb(30, 160, 60), qRgb(40, 60, 210)};
    for (const bool zeroDelays : {true, false}) {
        SCOPED_TRACE(zeroDelays ? "delays of 0" : "no delays");
        E2EHarness h;
        ASSERT_TRUE(h.startServer());
        const QString name = zeroDelays ? QStringLiteral("zero-delays.gif") : QStringLiteral("no-delays.gif");
        const QString path = h.workDir() + QLatin1Char('/') + name;
        ASSERT_TRUE(writeFile(path, hostile::gifAnimationWithoutDelays(60, 40, colours, zeroDelays)));
        // ImageMagick's first frame.
        const QString raw = h.workDir() + QStringLiteral("/first-frame.rgba");
        int code = -1;
        h.run(QStringLiteral("convert"), {path + QStringLiteral("[0]"), QStringLiteral("-depth"), QStringLiteral("8"),
                                          QStringLiteral("rgba:") + raw},
              E2EHarness::kDeadlineMs, &code);
        ASSERT_EQ(code, 0);
        QFile rawFile(raw);
        ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
        const QByteArray rgba = rawFile.readAll();
        ASSERT_EQ(rgba.size(), 60 * 40 * 4);
        QImage first(60, 40, QImage::Format_RGBA8888);
        for (int y = 0; y < 40; ++y)
            std::memcpy(first.scanLine(y), rgba.constData() + y * 60 * 4, 60 * 4);
        const QRgb expected = first.pixel(30, 20);
        ASSERT_EQ(expected, colours[0]);

        ASSERT_TRUE(h.launch({path}));
        const QString window = h.waitForWindow(name);
        ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
        const QRect canvas = h.canvasExtents(window);
        ASSERT_EQ(canvas.size(), QSize(60, 40));
        QImage shown;
        const bool same = E2EHarness::waitUntil([&] {
            const QImage screen = h.screenshot();
            if (screen.isNull() || !screen.rect().contains(canvas))
                return false;
            shown = screen.copy(canvas);
            for (int y = 0; y < 40; y += 3)
                for (int x = 0; x < 60; x += 3)
                    if (shown.pixel(x, y) != first.pixel(x, y))
                        return false;
            return true;
        });
        EXPECT_TRUE(same) << "the canvas shows " << std::hex << (shown.isNull() ? 0u : shown.pixel(30, 20)) << ", ImageMagick's first frame "
                          << expected;
        h.quitCleanly(window);
    }
}

// A picture as large as the program opens, 16000 x 16000 (a canvas of
// 977 MiB), baseline and progressive: the program's peak stays under 1.25
// canvases above what a tiny picture of the same kind costs it.
TEST(PictureFilesE2E, AJpegAsLargeAsTheProgramOpensCostsItsCanvas)
{
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QRgb red = qRgb(200, 40, 40);
    const QString small = h.workDir() + QStringLiteral("/small.jpg");
    ASSERT_TRUE(writeJpeg(small, 64, 64, true));
    const qint64 base = peakAfterOpening(h, small, QStringLiteral("small.jpg"), red, 6);
    ASSERT_GT(base, 0) << h.standardError().toStdString();
    const qint64 canvasKiB = qint64(16000) * 16000 * 4 / 1024;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QString name = progressive ? QStringLiteral("progressive.jpg") : QStringLiteral("baseline.jpg");
        const QString path = h.workDir() + QLatin1Char('/') + name;
        ASSERT_TRUE(writeJpeg(path, 16000, 16000, progressive));
        const qint64 peak = peakAfterOpening(h, path, name, red, 6);
        ASSERT_GT(peak, 0) << h.standardError().toStdString();
        EXPECT_LT(peak - base, canvasKiB + canvasKiB / 4) << "KiB above a tiny picture, for a canvas of " << canvasKiB;
        QFile::remove(path);
    }
}

// A few dozen bytes that declare a 9376 x 11384 screen (a canvas of 407
// MiB) with one pixel on it: the picture opens at its size, and the program's peak
// stays within a canvas of what a tiny picture costs it.
TEST(PictureFilesE2E, ATinyGifWithAHugeScreenCostsNoMoreThanItsCanvas)
{
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString small = h.workDir() + QStringLiteral("/small.gif");
    ASSERT_TRUE(writeFile(small, tinyGifWithAHugeScreen(8, 8)));
    const QString huge = h.workDir() + QStringLiteral("/huge.gif");
    const QByteArray file = tinyGifWithAHugeScreen(9376, 11384);
    ASSERT_LT(file.size(), 41);
    ASSERT_TRUE(writeFile(huge, file));
    // The screen around the pixel is transparent: the canvas shows what
    // lies under a transparent picture, the same in both.
    const auto shownColour = [&](const QString& path, const QString& name, qint64& peak) {
        peak = -1;
        if (!h.launch({path}))
            return;
        const QString window = h.waitForWindow(name);
        if (window.isEmpty())
            return;
        const QRect canvas = h.canvasExtents(window);
        const QPoint at = canvas.topLeft() + QPoint(5, 5);
        E2EHarness::waitUntil([&] {
            const QImage screen = h.screenshot();
            return !screen.isNull() && screen.rect().contains(at) && screen.pixel(at) == qRgb(255, 255, 255);
        });
        peak = h.peakMemoryKiB();
        h.quitCleanly(window);
    };
    qint64 base = -1, peak = -1;
    shownColour(small, QStringLiteral("small.gif"), base);
    shownColour(huge, QStringLiteral("huge.gif"), peak);
    ASSERT_GT(base, 0) << h.standardError().toStdString();
    ASSERT_GT(peak, 0) << h.standardError().toStdString();
    const qint64 canvasKiB = qint64(9376) * 11384 * 4 / 1024;
    EXPECT_LT(peak - base, canvasKiB) << "KiB above a tiny picture, for a canvas of " << canvasKiB;
}
