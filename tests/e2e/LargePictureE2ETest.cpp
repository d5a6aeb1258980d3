// A picture of a gigabyte (16000 x 16000 pixels, 4 bytes each) in a
// process whose address space is limited: it opens, shows, takes a stroke,
// an inversion or a fill, gives them back and saves, and the process never
// maps much more than the picture and its preview layer.
#include "E2EHarness.h"
#include "../../platform/foundation/AddressSanitizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>
#include <vector>

namespace {

constexpr int Side = 16000;
constexpr double CanvasBytes = double(Side) * Side * 4;
const QRgb Blue = qRgb(20, 120, 220);
const QRgb Red = qRgb(255, 0, 0);

// A PNG of one blue with a red top-left pixel, written row by row with
// zlib, so the test never holds the picture: every row after the second
// is the one above it (filter "up"), all zeros, which deflate to almost
// nothing. False when it could not be written.
bool writeFlatPng(const QString& path, int side)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto be32 = [](std::uint32_t v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    bool ok = true;
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type, 4) + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
        ok = ok && file.write(be32(std::uint32_t(data.size())) + typed + be32(std::uint32_t(crc))) > 0;
    };
    file.write("\x89PNG\r\n\x1a\n", 8);
    chunk("IHDR", be32(std::uint32_t(side)) + be32(std::uint32_t(side)) + QByteArray("\x08\x02\x00\x00\x00", 5));

    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK)
        return false;
    const std::size_t rowBytes = 1 + std::size_t(side) * 3;
    std::vector<unsigned char> plain(rowBytes), up(rowBytes, 0), red(rowBytes);
    for (std::size_t x = 0; x < std::size_t(side); ++x) {
        plain[1 + x * 3] = 20;
        plain[2 + x * 3] = 120;
        plain[3 + x * 3] = 220;
    }
    red = plain;
    red[1] = 255;
    red[2] = 0;
    red[3] = 0;
    up[0] = 2; // each byte minus the one above it
    std::vector<unsigned char> out(1 << 20);
    const auto feed = [&](const std::vector<unsigned char>& row, int flush) {
        z.next_in = const_cast<unsigned char*>(row.data());
        z.avail_in = uInt(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR)
                ok = false;
            const std::size_t made = out.size() - z.avail_out;
            if (made > 0)
                chunk("IDAT", QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(made)));
        } while (ok && (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0)));
    };
    for (int y = 0; y < side; ++y)
        feed(y == 0 ? red : y == 1 ? plain : up, y + 1 == side ? Z_FINISH : Z_NO_FLUSH);
    deflateEnd(&z);
    chunk("IEND", {});
    return ok && file.flush();
}

// The most address space the process has had mapped (VmPeak), in bytes;
// -1 when it cannot be read.
double addressSpacePeak(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return -1;
}

// A figure of /proc/pid/status in bytes (VmHWM, VmRSS, ...); -1 when it
// cannot be read.
double statusBytes(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return -1;
}

// Whether every pixel of the PNG in the file, decoded row by row by libpng
// (ImageMagick's tools are not allowed a picture this large), is `colour`
// exactly, except its first pixel, which is `corner`. Says what it found
// otherwise.
struct PngFailure {
    jmp_buf jump;
};

::testing::AssertionResult pngPixels(const QString& path, int side, QRgb colour, QRgb corner)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return ::testing::AssertionFailure() << "cannot open " << path.toStdString();
    PngFailure failure{};
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, &failure,
        [](png_structp p, png_const_charp) { longjmp(static_cast<PngFailure*>(png_get_error_ptr(p))->jump, 1); },
        nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row;
    if (!png || !info || setjmp(failure.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return ::testing::AssertionFailure() << "libpng cannot decode " << path.toStdString();
    }
    png_init_io(png, file);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (int(png_get_image_width(png, info)) != side || int(png_get_image_height(png, info)) != side
        || png_get_rowbytes(png, info) != std::size_t(side) * 3 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        result = ::testing::AssertionFailure() << "the PNG is " << png_get_image_width(png, info) << " x "
                                               << png_get_image_height(png, info) << ", "
                                               << png_get_rowbytes(png, info) << " bytes a row";
    } else {
        row.resize(std::size_t(side) * 3);
        for (int y = 0; y < side && result; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < side; ++x) {
                const unsigned char* rgb = row.data() + std::size_t(x) * 3;
                const QRgb expected = x == 0 && y == 0 ? corner : colour;
                if (rgb[0] != qRed(expected) || rgb[1] != qGreen(expected) || rgb[2] != qBlue(expected)) {
                    result = ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(rgb[0])
                                                           << "," << int(rgb[1]) << "," << int(rgb[2]);
                    break;
                }
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

// Waits until the screen pixel at `at` has the colour; false at the deadline.
bool waitForPixel(E2EHarness& h, QPoint at, QRgb colour, int deadlineMs = E2EHarness::kDeadlineMs)
{
    return E2EHarness::waitUntil([&] { return h.screenPixel(QString(), at) == colour; }, deadlineMs);
}

// Whether every pixel of a JPEG of side x side pixels, decoded row by row
// by libjpeg (ImageMagick's tools are not allowed a picture this large as
// JPEG), is `colour` within `tolerance` on each sample, except a square of
// cornerSide pixels at the top left (where the corner blurs into its
// block). Says what it found otherwise.
struct JpegFailure {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

::testing::AssertionResult jpegPixels(const QString& path, int side, QRgb colour, int cornerSide, int tolerance)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return ::testing::AssertionFailure() << "cannot open " << path.toStdString();
    jpeg_decompress_struct cinfo{};
    JpegFailure failure{};
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr common) {
        longjmp(reinterpret_cast<JpegFailure*>(common->err)->jump, 1);
    };
    std::vector<unsigned char> row;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return ::testing::AssertionFailure() << "libjpeg cannot decode " << path.toStdString();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (int(cinfo.output_width) != side || int(cinfo.output_height) != side || cinfo.output_components != 3) {
        result = ::testing::AssertionFailure() << "the JPEG is " << cinfo.output_width << " x " << cinfo.output_height
                                               << " with " << cinfo.output_components << " samples a pixel";
        jpeg_abort_decompress(&cinfo);
    } else {
        row.resize(std::size_t(side) * 3);
        while (cinfo.output_scanline < cinfo.output_height && result) {
            const int y = int(cinfo.output_scanline);
            JSAMPROW rows[] = {row.data()};
            jpeg_read_scanlines(&cinfo, rows, 1);
            for (int x = y < cornerSide ? cornerSide : 0; x < side; ++x) {
                const unsigned char* rgb = row.data() + std::size_t(x) * 3;
                if (std::abs(rgb[0] - qRed(colour)) > tolerance || std::abs(rgb[1] - qGreen(colour)) > tolerance
                    || std::abs(rgb[2] - qBlue(colour)) > tolerance) {
                    result = ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(rgb[0])
                                                           << "," << int(rgb[1]) << "," << int(rgb[2]);
                    break;
                }
            }
        }
        if (result)
            jpeg_finish_decompress(&cinfo);
        else
            jpeg_abort_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return result;
}

// A launcher that starts the program with its address space limited to
// 4 GiB; empty when it cannot be written.
QString addressSpaceLimitedLauncher(E2EHarness& h)
{
    const QString path = h.workDir() + QStringLiteral("/limited.sh");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QStringLiteral("#!/bin/sh\nexec prlimit --as=4294967296 -- '%1' \"$@\"\n")
                     .arg(E2EHarness::binaryPath())
                     .toLocal8Bit());
    script.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

#if defined(VELUMO_ADDRESS_SANITIZER)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// The program started on a gigabyte picture in the work folder, under the
// 4 GiB limit where the build allows one, until the picture's own corner
// shows. The window's id, empty when it did not get that far (with the
// failure recorded).
struct HugePicture {
    QString path;
    QString window;
    QRect canvas;
};

HugePicture openHugePicture(E2EHarness& h)
{
    HugePicture opened;
    h.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                     QStringLiteral("detect_leaks=1:quarantine_size_mb=0:intercept_tls_get_addr=0"));
    if (!h.startServer()) {
        ADD_FAILURE() << "no display";
        return opened;
    }
    opened.path = h.workDir() + QStringLiteral("/huge.png");
    if (!writeFlatPng(opened.path, Side)) {
        ADD_FAILURE() << "the picture could not be written";
        return opened;
    }
    QString binary = E2EHarness::binaryPath();
    if (!Sanitized)
        binary = addressSpaceLimitedLauncher(h);
    if (binary.isEmpty() || !h.launch({opened.path}, binary)) {
        ADD_FAILURE() << "the program did not start";
        return opened;
    }
    const QString window = h.waitForWindow(QStringLiteral("huge.png"));
    opened.canvas = window.isEmpty() ? QRect() : h.canvasExtents(window);
    if (!opened.canvas.isValid() || !waitForPixel(h, opened.canvas.topLeft(), Red)) {
        ADD_FAILURE() << "the picture did not show: " << h.standardError().toStdString();
        return opened;
    }
    opened.window = window;
    return opened;
}

// Ctrl+S over the picture's own file: true once the file was written and
// the title reads saved.
bool saveWithCtrlS(E2EHarness& h, const HugePicture& opened)
{
    const QDateTime written = QFileInfo(opened.path).lastModified();
    h.focus(opened.window);
    h.key(QStringLiteral("ctrl+s"));
    return E2EHarness::waitUntil([&] {
        return !h.isRunning()
               || (QFileInfo(opened.path).lastModified() != written
                   && !h.windowName(opened.window).contains(QLatin1Char('*')));
    }, 10 * E2EHarness::kDeadlineMs)
           && h.isRunning();
}

} // namespace

TEST(LargePictureE2E, AGigabytePictureOpensPaintsAndUndoesWithinItsAddressSpace)
{
    E2EHarness h;
    // The sanitizer's quarantine would keep freed memory mapped.
    h.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                     QStringLiteral("detect_leaks=1:quarantine_size_mb=0:intercept_tls_get_addr=0"));
    ASSERT_TRUE(h.startServer());
    const QString picture = h.workDir() + QStringLiteral("/huge.png");
    ASSERT_TRUE(writeFlatPng(picture, Side));

    // Without a sanitizer the program runs under the limit a user may set
    // (ulimit -v): 4 GiB, which the picture's old way of opening (its
    // bitmaps mapped before the decoder's own) ran out of. The sanitizer
    // maps terabytes of shadow memory and cannot run under such a limit:
    // there, what the picture adds to the address space is measured against
    // the same program showing a small picture.
    double baseline = 0;
    QString binary = E2EHarness::binaryPath();
    if (Sanitized) {
        const QString small = h.workDir() + QStringLiteral("/small.png");
        ASSERT_TRUE(writeFlatPng(small, 16));
        ASSERT_TRUE(h.launch({small}));
        const QString window = h.waitForWindow(QStringLiteral("small.png"));
        ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
        ASSERT_TRUE(h.canvasExtents(window).isValid());
        baseline = addressSpacePeak(h.processId());
        ASSERT_GT(baseline, 0);
        h.quitCleanly(window);
    } else {
        binary = addressSpaceLimitedLauncher(h);
        ASSERT_FALSE(binary.isEmpty());
    }

    ASSERT_TRUE(h.launch({picture}, binary));
    const QString window = h.waitForWindow(QStringLiteral("huge.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid()) << h.standardError().toStdString();
    EXPECT_EQ(canvas.size(), QSize(Side, Side)) << "the canvas at 100 %";
    // The picture's own corner, not a blank canvas's.
    EXPECT_TRUE(waitForPixel(h, canvas.topLeft(), Red)) << h.standardError().toStdString();
    EXPECT_TRUE(waitForPixel(h, canvas.topLeft() + QPoint(1, 1), Blue));
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();

    const double peak = addressSpacePeak(h.processId()) - baseline;
    RecordProperty("address_space_peak_canvases", QString::number(peak / CanvasBytes, 'f', 2).toStdString());
    if (Sanitized)
        EXPECT_LE(peak, 2.25 * CanvasBytes) << "address space the picture added, bytes";
    else
        EXPECT_LE(peak, 2.5 * CanvasBytes) << "the process's address space, bytes";

    // A stroke with the pencil shows, and its undo gives the blue back.
    ASSERT_TRUE(h.chooseControl(QStringLiteral("Pencil"), window));
    const QPoint from = canvas.topLeft() + QPoint(40, 60);
    const QPoint to = from + QPoint(120, 0);
    h.drag(from, to);
    const QPoint middle = (from + to) / 2;
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !h.isRunning() || h.screenPixel(QString(), middle) != Blue; }))
        << "the stroke did not show";
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    h.focus(window);
    h.key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(waitForPixel(h, middle, Blue)) << "the stroke was not undone: " << h.standardError().toStdString();
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    h.quitCleanly(window);
}

// The same picture inverted and saved, with Ctrl+S as PNG and with Save As
// as JPEG: both files hold the inverted picture (read back by ImageMagick),
// under the 4 GiB limit, and the saves add at most a canvas to what the
// process holds, whatever the file's size.
TEST(LargePictureE2E, AGigabytePictureInvertedSavesAsPngAndJpegWithinItsAddressSpace)
{
    E2EHarness h;
    // Save As writes JPEG.
    h.setSetting(QStringLiteral("FileType"), QStringLiteral("JPEG"));
    const HugePicture opened = openHugePicture(h);
    ASSERT_FALSE(opened.window.isEmpty());
    const QString& window = opened.window;
    const QString& picture = opened.path;
    const QRect canvas = opened.canvas;

    const QRgb inverted = qRgb(255 - qRed(Blue), 255 - qGreen(Blue), 255 - qBlue(Blue));
    const QRgb invertedCorner = qRgb(0, 255, 255);
    h.focus(window);
    h.key(QStringLiteral("ctrl+shift+i"));
    // A gigabyte of pixels turned over: minutes under the sanitizers on a
    // loaded machine.
    ASSERT_TRUE(waitForPixel(h, canvas.topLeft() + QPoint(1, 1), inverted, 10 * E2EHarness::kDeadlineMs))
        << h.standardError().toStdString();
    ASSERT_TRUE(waitForPixel(h, canvas.topLeft(), invertedCorner));

    // What the saves add, beyond what the process held with the picture
    // shown and edited: the peak of its resident memory from here on.
    const qint64 pid = h.processId();
    const auto resetPeak = [pid] {
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    };
    // Records the rise of the peak since `before`, and holds it to one
    // canvas, in every build: the save goes through the picture a band at a
    // time (in both trees the rise was near a fiftieth of a canvas for PNG
    // and an eighth for JPEG; holding the picture twice would be one).
    const auto checkSaveRise = [&](const std::string& kind, double before) {
        const double rise = statusBytes(pid, "VmHWM") - before;
        RecordProperty(kind + "_save_peak_rise_canvases", QString::number(rise / CanvasBytes, 'f', 3).toStdString());
        EXPECT_LE(rise, CanvasBytes) << "resident memory the " << kind << " save added, bytes";
    };
    const bool peakResets = resetPeak();
    double before = statusBytes(pid, "VmRSS");

    ASSERT_TRUE(saveWithCtrlS(h, opened)) << h.windowName(window).toStdString() << h.standardError().toStdString();
    if (peakResets)
        checkSaveRise("png", before);
    EXPECT_TRUE(pngPixels(picture, Side, inverted, invertedCorner));

    const bool jpegPeakResets = resetPeak();
    before = statusBytes(pid, "VmRSS");
    const QString jpeg = h.saveAs(window, h.workDir() + QStringLiteral("/huge-copy"), QStringLiteral("jpg"));
    ASSERT_FALSE(jpeg.isEmpty()) << h.standardError().toStdString();
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        return !h.isRunning() || h.windowName(window).contains(QStringLiteral("huge-copy.jpg"));
    }, 10 * E2EHarness::kDeadlineMs));
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    if (jpegPeakResets)
        checkSaveRise("jpeg", before);
    // JPEG keeps colours at half the resolution: the corner blurs into its
    // block, the rest is flat.
    EXPECT_TRUE(jpegPixels(jpeg, Side, inverted, 16, 8));
    h.quitCleanly(window);
}

// A fill of all of the same picture but its corner, through the window,
// taken back and given again, then saved: the file holds the filled
// picture. The fill, its undo and its redo each hold the picture's
// earlier and later pixels at once, which must all fit beside the picture
// in the 4 GiB, as must the save after them.
TEST(LargePictureE2E, AGigabytePictureFilledUndoneRedoneSavesWithinItsAddressSpace)
{
    E2EHarness h;
    const HugePicture opened = openHugePicture(h);
    ASSERT_FALSE(opened.window.isEmpty());
    const QPoint inside = opened.canvas.topLeft() + QPoint(1, 1);
    const QRgb black = qRgb(0, 0, 0);

    // How long each step took, for the record (never a bound).
    QElapsedTimer step;
    const auto recordStep = [&](const std::string& name) {
        RecordProperty(name + "_seconds", QString::number(step.elapsed() / 1000.0, 'f', 1).toStdString());
    };
    ASSERT_TRUE(h.chooseControl(QStringLiteral("Fill"), opened.window));
    h.mouseMove(opened.canvas.left() + 40, opened.canvas.top() + 60);
    step.start();
    h.click(1);
    // Minutes under the sanitizers on a loaded machine, as the inversion.
    ASSERT_TRUE(waitForPixel(h, inside, black, 10 * E2EHarness::kDeadlineMs)) << h.standardError().toStdString();
    recordStep("fill");
    h.focus(opened.window);
    step.start();
    h.key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(waitForPixel(h, inside, Blue, 10 * E2EHarness::kDeadlineMs)) << h.standardError().toStdString();
    recordStep("undo");
    h.focus(opened.window);
    step.start();
    h.key(QStringLiteral("ctrl+shift+z"));
    ASSERT_TRUE(waitForPixel(h, inside, black, 10 * E2EHarness::kDeadlineMs)) << h.standardError().toStdString();
    recordStep("redo");
    EXPECT_TRUE(waitForPixel(h, opened.canvas.topLeft(), Red)) << "the fill reached the corner";

    step.start();
    ASSERT_TRUE(saveWithCtrlS(h, opened)) << h.windowName(opened.window).toStdString()
                                          << h.standardError().toStdString();
    recordStep("save");
    RecordProperty("address_space_peak_canvases",
                   QString::number(addressSpacePeak(h.processId()) / CanvasBytes, 'f', 2).toStdString());
    EXPECT_TRUE(pngPixels(opened.path, Side, black, Red));
    h.quitCleanly(opened.window);
}
