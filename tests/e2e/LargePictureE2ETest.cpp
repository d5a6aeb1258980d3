// A picture of a gigabyte (16000 x 16000 pixels, 4 bytes each) in a
// process whose address space is limited: it opens, shows, takes a stroke
// and gives it back, and the process never maps much more than the
// picture and its preview layer; a fill of nearly all of it is undone,
// redone and saved, and the file reads back as the filled picture.
#include "E2EHarness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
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

// Waits until the screen pixel at `at` has the colour; false at the deadline.
bool waitForPixel(E2EHarness& h, QPoint at, QRgb colour)
{
    return E2EHarness::waitUntil([&] {
        const QImage shot = h.screenshot();
        return shot.rect().contains(at) && shot.pixel(at) == colour;
    });
}

// The pixel of a PNG at (x, y), read by ImageMagick's stream, which
// decodes row by row without holding the picture; 0 (transparent) when it
// cannot be read.
QRgb filePixel(const QString& path, int x, int y)
{
    QProcess stream;
    stream.start(QStringLiteral("stream"), {QStringLiteral("-map"), QStringLiteral("rgb"), QStringLiteral("-storage-type"),
                                            QStringLiteral("char"), QStringLiteral("-extract"),
                                            QStringLiteral("1x1+%1+%2").arg(x).arg(y), path, QStringLiteral("-")});
    if (!stream.waitForFinished(600000) || stream.exitCode() != 0)
        return 0;
    const QByteArray rgb = stream.readAllStandardOutput();
    if (rgb.size() != 3)
        return 0;
    return qRgb(uchar(rgb[0]), uchar(rgb[1]), uchar(rgb[2]));
}

// A program that runs under the address-space limit a user may set
// (ulimit -v): 4 GiB.
QString limitedProgram(E2EHarness& h)
{
    const QString binary = h.workDir() + QStringLiteral("/limited.sh");
    QFile script(binary);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QStringLiteral("#!/bin/sh\nexec prlimit --as=4294967296 -- '%1' \"$@\"\n")
                     .arg(E2EHarness::binaryPath())
                     .toLocal8Bit());
    script.close();
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return binary;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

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
        binary = h.workDir() + QStringLiteral("/limited.sh");
        QFile script(binary);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nexec prlimit --as=4294967296 -- '%1' \"$@\"\n")
                         .arg(E2EHarness::binaryPath())
                         .toLocal8Bit());
        script.close();
        QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        const QImage shot = h.screenshot();
        return !h.isRunning() || (shot.rect().contains(middle) && shot.pixel(middle) != Blue);
    })) << "the stroke did not show";
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    h.focus(window);
    h.key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(waitForPixel(h, middle, Blue)) << "the stroke was not undone: " << h.standardError().toStdString();
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    h.quitCleanly(window);
}

// The fill tool over nearly all of a gigabyte picture, under the 4 GiB
// limit: the fill shows, its undo and redo show, and Ctrl+S writes a file
// that an independent decoder reads as the filled picture: every blue
// pixel black, the red corner as it was.
TEST(LargePictureE2E, AFillOfAGigabytePictureIsUndoneRedoneAndSavedWithinItsAddressSpace)
{
    if (Sanitized)
        GTEST_SKIP() << "the sanitizer's shadow memory cannot run under an address-space limit, and a gigabyte "
                        "fill and save under it take many minutes: the release tree runs this test";
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString picture = h.workDir() + QStringLiteral("/huge.png");
    ASSERT_TRUE(writeFlatPng(picture, Side));
    const QString binary = limitedProgram(h);
    ASSERT_FALSE(binary.isEmpty());

    ASSERT_TRUE(h.launch({picture}, binary));
    const QString window = h.waitForWindow(QStringLiteral("huge.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid()) << h.standardError().toStdString();
    ASSERT_TRUE(waitForPixel(h, canvas.topLeft() + QPoint(1, 1), Blue)) << h.standardError().toStdString();

    const QRgb Black = qRgb(0, 0, 0);
    ASSERT_TRUE(h.chooseControl(QStringLiteral("Fill"), window));
    const QPoint inside = canvas.topLeft() + QPoint(200, 150);
    h.mouseMove(inside.x(), inside.y());
    h.click();
    EXPECT_TRUE(waitForPixel(h, inside, Black)) << "the fill did not show: " << h.standardError().toStdString();
    EXPECT_TRUE(waitForPixel(h, canvas.topLeft(), Red)) << "the corner is not blue: the fill leaves it";
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();

    h.focus(window);
    h.key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(waitForPixel(h, inside, Blue)) << "the fill was not undone: " << h.standardError().toStdString();
    h.key(QStringLiteral("ctrl+shift+z"));
    EXPECT_TRUE(waitForPixel(h, inside, Black)) << "the fill was not redone: " << h.standardError().toStdString();
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();

    const QDateTime written = QFileInfo(picture).lastModified();
    h.key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(E2EHarness::waitUntil(
        [&] {
            return !h.isRunning()
                || (!h.windowName(window).contains(QLatin1Char('*')) && QFileInfo(picture).lastModified() != written);
        },
        600000))
        << "not saved: " << h.standardError().toStdString();
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    h.quitCleanly(window);

    QProcess identify;
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-ping"), QStringLiteral("-format"), QStringLiteral("%m %w %h"), picture});
    ASSERT_TRUE(identify.waitForFinished(60000));
    EXPECT_EQ(identify.readAllStandardOutput().trimmed(), QByteArray("PNG 16000 16000"));
    EXPECT_EQ(filePixel(picture, 0, 0), Red);
    for (const QPoint at : {QPoint(1, 0), QPoint(0, 1), QPoint(200, 150), QPoint(8000, 8000), QPoint(15999, 15999)})
        EXPECT_EQ(filePixel(picture, at.x(), at.y()), Black) << at.x() << ", " << at.y();
}
