// Damaged and hostile files built here byte by byte, each refused with the
// words the user reads in the alert, whether the picture comes from a file
// that is opened or from bytes on the clipboard or a drop; and each reader
// on its own, with no structure check in front of it, refusing them
// without taking what they declare.
#include "HostileImageFiles.h"
#include "TestMain.h"

#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PngRowReader.h"
#include "platform/graphics/TiffReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

// The sanitizer runtime, when there is one, tells of every allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*)) __attribute__((weak));

using platform::ImageDecoder;
using platform::ImageReadOutcome;
using platform::PngRowReader;
using hostile::bmp;
using hostile::pngWithChunkDeclaring;
using hostile::tiffDeclaring;

namespace {

// The largest single allocation made while run() runs; 0 when the process
// has no sanitizer runtime to tell.
class LargestAllocation {
public:
    static bool observable() { return installed(); }
    template<typename Run>
    static std::size_t during(Run&& run)
    {
        largest() = 0;
        watching() = true;
        run();
        watching() = false;
        return largest();
    }

private:
    static std::atomic<std::size_t>& largest()
    {
        static std::atomic<std::size_t> value{0};
        return value;
    }
    static std::atomic<bool>& watching()
    {
        static std::atomic<bool> value{false};
        return value;
    }
    static void allocated(const volatile void*, std::size_t size)
    {
        if (!watching())
            return;
        std::size_t seen = largest();
        while (size > seen && !largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void freed(const volatile void*) {}
    // Hooks stay for the process's life: installed once.
    static bool installed()
    {
        static const bool done = __sanitizer_install_malloc_and_free_hooks
                                 && __sanitizer_install_malloc_and_free_hooks(allocated, freed) != 0;
        return done;
    }
};

struct DamagedFile {
    const char* name;
    QByteArray bytes;
    const char* extension;
    const char* message; // what the alert says, whole
    // What ImageMagick makes of the same file: the size it reads ("W x H"),
    // which a message about the size must give; nullptr where it refuses
    // the file too.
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
        // A picture too large is told with the size ImageMagick reads too.
        if (opened.error.contains(QLatin1String("too large"))) {
            EXPECT_TRUE(opened.error.contains(*oracle)) << opened.error.toStdString() << " against " << oracle->toStdString();
        }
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
                    "The picture is too large to open (16384 x 16385 pixels).", "16384 x 16385"},
        // A chunk's declared length is judged against the file before any
        // decoder takes it.
        DamagedFile{"png_calibration_of_a_gibibyte",
                    pngWithChunkDeclaring("pCAL", 1u << 30, QByteArray("calibration\0", 12) + QByteArray(4, 'x')), "png",
                    "The file is incomplete: the picture's data is cut short.", nullptr},
        DamagedFile{"png_scale_of_a_gibibyte", pngWithChunkDeclaring("sCAL", 1u << 30, QByteArray("\x01" "1.5\0" "2.5xxxxxxxx", 16)),
                    "png", "The file is incomplete: the picture's data is cut short.", nullptr},
        // bmpsuite's badpalettesize, which ImageMagick refuses too.
        DamagedFile{"bmp_palette_the_file_cannot_hold", bmp(40, 305402420), "bmp",
                    "The file is damaged: its picture cannot be read (its palette declares 305402420 colours, more than "
                    "the file holds).",
                    nullptr},
        // bmpsuite's badheadersize. ImageMagick reads it with the fields of
        // a 40-byte header; which fields it has cannot be known, so it is
        // refused as the damage it is.
        DamagedFile{"bmp_header_of_no_version", bmp(66, 0), "bmp",
                    "The file is damaged: its picture cannot be read (its header is 66 bytes long, a size no version of "
                    "the format has).",
                    "4 x 2"},
        DamagedFile{"png_suggested_palette_of_a_gibibyte",
                    pngWithChunkDeclaring("sPLT", 1u << 30, QByteArray("palette\0\x08", 9) + QByteArray(7, 'x')), "png",
                    "The file is incomplete: the picture's data is cut short.", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A JPEG cut in its scan, or missing only its end marker, is told as cut
// short whichever step finds it, opened or pasted: its header is whole, so
// it is the decoder that finds the cut.
TEST(DamagedFilesCutShort, JpegsCutShortAreToldAsIncomplete)
{
    const QString incomplete = QStringLiteral("The file is incomplete: the picture's data is cut short.");
    for (const char* name : {"truncated.jpg", "truncated-end.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = testDataPath(QStringLiteral("images/") + QLatin1String(name));
        const ImageDecoder::Header header = ImageDecoder::readHeader(path);
        const ImageDecoder::Result opened = ImageDecoder::readFile(path);
        EXPECT_FALSE(opened.ok());
        EXPECT_EQ(header.ok() ? opened.error : header.error, incomplete);
        EXPECT_EQ(opened.error, incomplete);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(ImageDecoder::decode(file.readAll()).error, incomplete);
    }
}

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

// The PNG reader on its own, as the clipboard and drops would reach it
// without the structure check: chunks whose declared length it would
// allocate (1 GiB from a file of 57 bytes) are skipped or refused, never
// allocated; the read fails at the file's end.
TEST(DamagedFilesOwnReaders, PngChunksThatDeclareGigabytesAreNotAllocated)
{
    if (!LargestAllocation::observable())
        GTEST_SKIP() << "no sanitizer runtime: allocations cannot be watched";
    constexpr std::uint32_t kGiB = 1u << 30;
    const struct {
        const char* type;
        QByteArray start;
    } cases[] = {
        {"pCAL", QByteArray("calibration\0", 12) + QByteArray(4, 'x')},
        {"sCAL", QByteArray("\x01" "1.5\0" "2.5xxxxxxxx", 16)},
        {"sPLT", QByteArray("palette\0\x08", 9) + QByteArray(7, 'x')},
        {"eXIf", QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray(8, 'x')},
        {"tEXt", QByteArray("Comment\0", 8) + QByteArray(8, 'x')},
        {"zTXt", QByteArray("Comment\0\0", 9) + QByteArray(7, 'x')},
        {"iTXt", QByteArray("Comment\0\0\0\0\0", 12) + QByteArray(4, 'x')},
        {"iCCP", QByteArray("profile\0\0", 9) + QByteArray(7, 'x')},
        {"vpAg", QByteArray(16, 'x')}, // no chunk the format knows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const QByteArray file = pngWithChunkDeclaring(c.type, kGiB, c.start);
        ASSERT_EQ(file.size(), 57);
        PngRowReader::Failure why = PngRowReader::Failure::None;
        QString detail;
        QImage image;
        const std::size_t largest = LargestAllocation::during([&] {
            QBuffer buffer;
            buffer.setData(file);
            buffer.open(QIODevice::ReadOnly);
            image = PngRowReader::read(&buffer, std::int64_t(1) << 22, &why, &detail);
        });
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(why, PngRowReader::Failure::Damaged) << detail.toStdString();
        EXPECT_LT(largest, std::size_t(16) << 20);
    }
}

// The bound on the PNG decoder's memory leaves room for the rows of the
// widest picture it reads (1,000,000 pixels): a row of 16-bit samples as
// long as any chunk may be.
TEST(DamagedFilesOwnReaders, APngRowAsLongAsAnyChunkStillReads)
{
    QImage wide(1'000'000, 1, QImage::Format_RGBA64);
    wide.fill(QColor(10, 200, 30, 255));
    QByteArray file;
    {
        QBuffer out(&file);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(wide.save(&out, "PNG"));
    }
    ASSERT_EQ(std::uint8_t(file[24]), 16); // 16 bits a sample
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    PngRowReader::Failure why = PngRowReader::Failure::None;
    QString detail;
    const QImage image = PngRowReader::read(&buffer, std::int64_t(1) << 22, &why, &detail);
    ASSERT_EQ(why, PngRowReader::Failure::None) << detail.toStdString();
    EXPECT_EQ(image.size(), wide.size());
    EXPECT_EQ(image.pixelColor(999'999, 0), QColor(10, 200, 30));
}
