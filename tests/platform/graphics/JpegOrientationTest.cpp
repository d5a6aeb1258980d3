// Photos whose EXIF block says how they are meant to be seen: written here
// by ImageMagick, their orientation set by exiftool (which leaves the
// pixels as they are), and opened as ImageMagick's -auto-orient shows them;
// saved again, they read back upright. Files whose EXIF block is missing,
// damaged or of no known orientation open as stored.
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageEncoder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using platform::ImageDecoder;
using platform::ImageEncoder;

namespace {

struct Tools {
    QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    bool present() const { return !convert.isEmpty() && !exiftool.isEmpty(); }
};

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// ImageMagick's own pixels of a file, 8-bit RGBA, turned as its EXIF block
// says when autoOrient.
QImage magickPixels(const Tools& tools, const QString& path, bool autoOrient)
{
    QStringList arguments{path};
    if (autoOrient)
        arguments << QStringLiteral("-auto-orient");
    const QList<QByteArray> sides =
        run(tools.convert, arguments + QStringList{QStringLiteral("-format"), QStringLiteral("%w %h"),
                                                   QStringLiteral("info:")})
            .split(' ');
    if (sides.size() != 2)
        return {};
    const QSize size(sides[0].toInt(), sides[1].toInt());
    const QByteArray rgba =
        run(tools.convert, arguments + QStringList{QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    if (size.isEmpty() || rgba.size() != qsizetype(size.width()) * size.height() * 4)
        return {};
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        std::copy_n(rgba.constData() + qsizetype(y) * size.width() * 4, size.width() * 4, image.scanLine(y));
    return image;
}

// The largest difference of any channel: both decode with the system's
// JPEG library, but may upsample colour differently.
int worstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < a.width() * 4; ++i)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[i]) - int(b.constScanLine(y)[i])));
    return worst;
}

// The mean difference of the channels: a lossy save rings at hard edges,
// where single pixels may differ much, but a turned or mirrored picture
// differs everywhere.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < a.width() * 4; ++i)
            sum += std::abs(int(a.constScanLine(y)[i]) - int(b.constScanLine(y)[i]));
    return sum / (double(a.width()) * a.height() * 4);
}

// A photo without EXIF: smooth colour, with a few hard edges that show any
// turn.
QString writePhoto(const Tools& tools, const QDir& dir, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool mark = x < size.width() / 4 && y < size.height() / 3;
            picture.setPixel(x, y, mark ? qRgb(250, 250, 40)
                                        : qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
        }
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    picture.save(png);
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    run(tools.convert, {png, QStringLiteral("-quality"), QStringLiteral("95"), QStringLiteral("-strip"), jpeg});
    return jpeg;
}

// The photo with an EXIF block that gives the orientation.
QString withOrientation(const Tools& tools, const QDir& dir, const QString& photo, int orientation)
{
    const QString out = dir.filePath(QStringLiteral("oriented-%1.jpg").arg(orientation));
    QFile::remove(out);
    run(tools.exiftool, {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-Orientation=%1").arg(orientation),
                         QStringLiteral("-o"), out, photo});
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(JpegOrientation, EveryOrientationOpensAsImageMagickTurnsItAndIsSavedUpright)
{
    const Tools tools;
    if (!tools.present())
        GTEST_SKIP() << "ImageMagick's convert or exiftool is not installed; the orientations are not checked";
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    // A small picture, and one large enough for a memory file of its own
    // (written a band of rows at a time).
    for (const QSize size : {QSize(37, 23), QSize(401, 263)}) {
        const QString photo = writePhoto(tools, dir, size);
        const QImage stored = magickPixels(tools, photo, false);
        ASSERT_FALSE(stored.isNull());
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (size.width() > 100 ? ", large" : ", small"));
            const QString file = withOrientation(tools, dir, photo, orientation);
            // exiftool changed the metadata only.
            ASSERT_EQ(worstDifference(magickPixels(tools, file, false), stored), 0);
            const QImage expected = magickPixels(tools, file, true);
            ASSERT_EQ(expected.size(), orientation >= 5 ? size.transposed() : size);

            EXPECT_EQ(ImageDecoder::readHeader(file).size, expected.size());
            const ImageDecoder::Result opened = ImageDecoder::readFile(file);
            ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
            EXPECT_LE(worstDifference(opened.image, expected), 2);
            // The same from a picture held in memory.
            const ImageDecoder::Result decoded = ImageDecoder::decode(readAll(file));
            ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
            EXPECT_EQ(worstDifference(decoded.image, opened.image), 0);

            // Saved, it is upright for every reader: no orientation left
            // that would turn it again.
            for (const QString& type : {QStringLiteral("jpg"), QStringLiteral("png")}) {
                SCOPED_TRACE(type.toStdString());
                const QString saved = dir.filePath(QStringLiteral("saved.") + type);
                QString error;
                ASSERT_TRUE(ImageEncoder::writeFile(saved, opened.image, type, 0.95, 1.0, &error))
                    << error.toStdString();
                const QImage asStored = magickPixels(tools, saved, false);
                const QImage asShown = magickPixels(tools, saved, true);
                ASSERT_EQ(asShown.size(), expected.size());
                EXPECT_EQ(worstDifference(asStored, asShown), 0);
                // And it is the picture that was seen.
                if (type == QLatin1String("png"))
                    EXPECT_LE(worstDifference(asShown, expected), 2);
                else
                    EXPECT_LE(meanDifference(asShown, expected), 3.0);
            }
        }
    }
}

// The byte patterns exiftool writes for an orientation of 6 in IFD0 of a
// little- or big-endian EXIF block: tag 0x0112, SHORT, one value.
QByteArray orientationEntry(const QByteArray& file, qsizetype* at)
{
    const QByteArray little = QByteArray::fromHex("1201030001000000");
    const QByteArray big = QByteArray::fromHex("0112000300000001");
    qsizetype found = file.indexOf(little);
    if (found < 0)
        found = file.indexOf(big);
    *at = found;
    return found < 0 ? QByteArray() : file.mid(found, 8);
}

TEST(JpegOrientation, NoDamagedOrUnknownOrientationOpensAsStored)
{
    const Tools tools;
    if (!tools.present())
        GTEST_SKIP() << "ImageMagick's convert or exiftool is not installed; the orientations are not checked";
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    const QSize size(45, 31);
    const QString photo = writePhoto(tools, dir, size);
    const QImage stored = magickPixels(tools, photo, false);
    ASSERT_FALSE(stored.isNull());
    const QByteArray turned = readAll(withOrientation(tools, dir, photo, 6));
    qsizetype entry = -1;
    ASSERT_FALSE(orientationEntry(turned, &entry).isEmpty());
    const bool little = turned.at(entry) == 0x12;
    const qsizetype value = entry + 8;
    const qsizetype exif = turned.indexOf(QByteArray("Exif\0\0", 6));
    ASSERT_GT(exif, 0);
    const qsizetype tiff = exif + 6; // the TIFF header inside the block

    struct Case {
        const char* name;
        QByteArray file;
    };
    std::vector<Case> cases;
    cases.push_back({"no EXIF block", readAll(photo)});
    for (const int number : {0, 9, 0xFFFF}) {
        QByteArray file = turned;
        file[value] = char(little ? number & 0xFF : number >> 8);
        file[value + 1] = char(little ? number >> 8 : number & 0xFF);
        cases.push_back({number == 0 ? "orientation 0" : number == 9 ? "orientation 9" : "orientation 65535", file});
    }
    {
        QByteArray file = turned; // IFD0 far past the block's end
        file.replace(tiff + 4, 4, QByteArray::fromHex(little ? "f0ffff7f" : "7ffffff0"));
        cases.push_back({"IFD0 past the end", file});
    }
    {
        QByteArray file = turned; // no byte order: not a TIFF structure at all
        file.replace(tiff, 4, QByteArray("XX\0*", 4));
        cases.push_back({"no byte order", file});
    }
    {
        QByteArray file = turned; // the entry count runs past the block
        const auto byteAt = [&](qsizetype at) { return quint32(quint8(turned.at(at))); };
        const quint32 ifd = little ? byteAt(tiff + 4) | byteAt(tiff + 5) << 8 | byteAt(tiff + 6) << 16 | byteAt(tiff + 7) << 24
                                   : byteAt(tiff + 7) | byteAt(tiff + 6) << 8 | byteAt(tiff + 5) << 16 | byteAt(tiff + 4) << 24;
        ASSERT_LT(qsizetype(ifd), turned.size() - tiff);
        file.replace(tiff + qsizetype(ifd), 2, QByteArray::fromHex(little ? "ff7f" : "7fff"));
        cases.push_back({"too many entries", file});
    }
    {
        QByteArray file = turned; // the orientation as a text, not a number
        file[entry + 2] = char(little ? 2 : 0);
        file[entry + 3] = char(little ? 0 : 2);
        cases.push_back({"orientation of the wrong type", file});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageDecoder::Result decoded = ImageDecoder::decode(c.file);
        ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
        EXPECT_LE(worstDifference(decoded.image, stored), 2);
        const QString path = dir.filePath(QStringLiteral("case.jpg"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.file);
        out.close();
        const ImageDecoder::Header header = ImageDecoder::readHeader(path);
        EXPECT_TRUE(header.ok()) << header.error.toStdString();
        EXPECT_EQ(header.size, size);
        const ImageDecoder::Result opened = ImageDecoder::readFile(path);
        ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
        EXPECT_EQ(worstDifference(opened.image, decoded.image), 0);
    }
}
