// Damaged and hostile files built here byte by byte, each refused with the
// words the user reads in the alert, whether the picture comes from a file
// that is opened or from bytes on the clipboard or a drop; and each reader
// on its own, with no structure check in front of it, refusing them
// without taking what they declare.
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/TiffReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

using platform::ImageDecoder;
using platform::ImageReadOutcome;

namespace {

void putLE16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void putLE32(QByteArray& b, std::uint32_t v)
{
    putLE16(b, v & 0xFFFF);
    putLE16(b, v >> 16);
}

// A little-endian TIFF of one strip (all its rows) of one byte, one bit a
// pixel (a size libtiff can work out for the largest sides), whose first picture
// declares width x height.
QByteArray tiffDeclaring(std::uint32_t width, std::uint32_t height)
{
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type; // 3 SHORT, 4 LONG
        std::uint32_t value;
    };
    constexpr std::uint32_t kEntries = 9;
    constexpr std::uint32_t kDataAt = 8 + 2 + kEntries * 12 + 4;
    const Entry entries[kEntries] = {
        {256, 4, width},   {257, 4, height}, {258, 3, 1},       {259, 3, 1}, {262, 3, 1},
        {273, 4, kDataAt}, {277, 3, 1},      {278, 4, 0xFFFFFFFFu}, {279, 4, 1},
    };
    QByteArray b("II*\0", 4);
    putLE32(b, 8);
    putLE16(b, kEntries);
    for (const Entry& e : entries) {
        putLE16(b, e.tag);
        putLE16(b, e.type);
        putLE32(b, 1);
        putLE32(b, e.value); // a SHORT sits in the low half, as in a little-endian file
    }
    putLE32(b, 0);
    b.append('\x80');
    return b;
}

struct DamagedFile {
    const char* name;
    QByteArray bytes;
    const char* extension;
    const char* message; // what the alert says, whole
    // What ImageMagick makes of the same file: the size it reads ("W x H"),
    // which the message must give; nullptr where it refuses the file too.
    const char* identified;
};

// ImageMagick's size of the file ("W x H"), an empty text when it cannot
// read it, or nothing when ImageMagick is not installed.
std::optional<QString> identifiedSize(const QString& path)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty())
        return std::nullopt;
    QProcess process;
    // Its header only: the pixels of such files are what is refused.
    process.start(identify, {QStringLiteral("-ping"), QStringLiteral("-format"), QStringLiteral("%w x %h\n"), path});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    // A file it reads with a warning still gives its size (and a failing
    // exit code): the size is what counts.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
}

void PrintTo(const DamagedFile& f, std::ostream* os) { *os << f.name; }

class DamagedFiles : public ::testing::TestWithParam<DamagedFile> {};

} // namespace

TEST_P(DamagedFiles, AreRefusedWithTheirReasonOpenedOrPasted)
{
    const DamagedFile& f = GetParam();
    // Bytes on the clipboard or dropped.
    const ImageDecoder::Result pasted = ImageDecoder::decode(f.bytes);
    EXPECT_FALSE(pasted.ok());
    EXPECT_EQ(pasted.error, QString::fromUtf8(f.message));
    // A file that is opened: its header is judged before the window is
    // made, then it is decoded.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.") + QLatin1String(f.extension));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(f.bytes), f.bytes.size());
    file.close();
    const ImageDecoder::Header header = ImageDecoder::readHeader(path);
    const ImageDecoder::Result opened = ImageDecoder::readFile(path);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(header.ok() ? opened.error : header.error, QString::fromUtf8(f.message));
    EXPECT_EQ(opened.error, QString::fromUtf8(f.message));

    const std::optional<QString> oracle = identifiedSize(path);
    if (!oracle)
        GTEST_SKIP() << "ImageMagick's identify is not installed: the file is not checked against it";
    if (f.identified) {
        EXPECT_EQ(*oracle, QLatin1String(f.identified));
        EXPECT_TRUE(opened.error.contains(*oracle)) << opened.error.toStdString() << " against " << oracle->toStdString();
    } else {
        EXPECT_TRUE(oracle->isEmpty()) << "ImageMagick reads it as " << oracle->toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFiles,
    ::testing::Values(
        DamagedFile{"tiff_of_the_largest_sides", tiffDeclaring(4294967295u, 4294967295u), "tif",
                    "The picture is too large to open (4294967295 x 4294967295 pixels).", "4294967295 x 4294967295"},
        DamagedFile{"tiff_one_pixel_too_many", tiffDeclaring(16384, 16385), "tif",
                    "The picture is too large to open (16384 x 16385 pixels).", "16384 x 16385"}),
    [](const auto& info) { return std::string(info.param.name); });

// The readers as the fuzzers drive them, with no structure check in front.
TEST(DamagedFilesOwnReaders, TiffSidesTooLargeForAnyIntegerAreRefusedAsTooLarge)
{
    for (const std::uint32_t side : {4294967295u, 2147483648u, 65536u}) {
        SCOPED_TRACE(side);
        QBuffer buffer;
        buffer.setData(tiffDeclaring(side, side));
        buffer.open(QIODevice::ReadOnly);
        const ImageReadOutcome read = platform::TiffReader::read(&buffer, std::int64_t(1) << 22);
        EXPECT_EQ(read.failure, ImageReadOutcome::Failure::TooLarge) << read.detail.toStdString();
        EXPECT_TRUE(read.image.isNull());
    }
}
