#include "platform/appkit/ImageAtlas.h"
#include "platform/appkit/ImageResource.h"

#include "SamePixels.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString shareDir() { return qEnvironmentVariable("VELUMO_SHARE_DIR"); }

QImage decodePng(const QString& path)
{
    QImageReader reader(path, "png");
    return reader.read();
}

QByteArray atlasFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList atlasFiles()
{
    return {shareDir() + QLatin1Char('/') + platform::ImageAtlas::fileName(),
            shareDir() + QLatin1Char('/') + platform::ImageAtlas::secondResolutionFileName()};
}

bool isSecondResolution(const QString& name) { return name.endsWith(QLatin1String("@2x.png")); }

// The first skin image of the resolution asked for.
QString firstSkin(bool secondResolution)
{
    const QStringList skins = QDir(shareDir() + QStringLiteral("/skins")).entryList({QStringLiteral("*.png")});
    for (const QString& skin : skins)
        if (isSecondResolution(skin) == secondResolution)
            return QStringLiteral("skins/") + skin;
    return {};
}
} // namespace

// Every image the build drew comes out of the atlas as Qt's own PNG reader
// decodes its file: same format, size, pixel density and bytes.
TEST(ImageAtlas, HoldsEveryDrawnImageAsItsPngDecodes)
{
    const QString share = shareDir();
    ASSERT_FALSE(share.isEmpty());
    const platform::ImageAtlas atlas(atlasFiles());
    int compared = 0;
    for (const QString& folder : {QStringLiteral("."), QStringLiteral("skins"), QStringLiteral("ribbon")}) {
        const QDir dir(share + QLatin1Char('/') + folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            const QString relative = folder == QLatin1String(".") ? file : folder + QLatin1Char('/') + file;
            SCOPED_TRACE(relative.toStdString());
            const QImage expected = decodePng(dir.filePath(file));
            const QImage held = atlas.image(relative);
            ASSERT_FALSE(held.isNull());
            EXPECT_EQ(held.format(), expected.format());
            EXPECT_EQ(held.dotsPerMeterX(), expected.dotsPerMeterX());
            EXPECT_EQ(held.dotsPerMeterY(), expected.dotsPerMeterY());
            EXPECT_TRUE(samePixels(held, expected));
            ++compared;
        }
    }
    // The skins alone are well over a hundred files: an atlas that lost
    // its folders would compare nothing.
    EXPECT_GT(compared, 100);
    EXPECT_GE(atlas.count(), compared);
    EXPECT_TRUE(atlas.image(QStringLiteral("skins/no-such-image.png")).isNull());
}

// Each file holds the images of one resolution: a screen that shows one
// never reads the pixels of the other.
TEST(ImageAtlas, KeepsEachResolutionInAFileOfItsOwn)
{
    const QStringList files = atlasFiles();
    const platform::ImageAtlas single(files.at(0));
    const platform::ImageAtlas twice(files.at(1));
    const platform::ImageAtlas both(files);
    ASSERT_GT(single.count(), 0);
    ASSERT_GT(twice.count(), 0);
    EXPECT_EQ(single.count() + twice.count(), both.count());
    const QString skin = firstSkin(false);
    const QString skin2x = firstSkin(true);
    ASSERT_FALSE(skin.isEmpty());
    ASSERT_FALSE(skin2x.isEmpty());
    EXPECT_FALSE(single.image(skin).isNull());
    EXPECT_TRUE(twice.image(skin).isNull());
    EXPECT_TRUE(single.image(skin2x).isNull());
    EXPECT_FALSE(twice.image(skin2x).isNull());
}

// Each image handed out has pixels of its own: painting into one changes
// neither the atlas nor another image of the same name.
TEST(ImageAtlas, ImagesHandedOutAreCopiedOnWrite)
{
    const platform::ImageAtlas atlas(atlasFiles());
    const QString name = firstSkin(false);
    const QImage original = decodePng(shareDir() + QLatin1Char('/') + name);
    QImage image = atlas.image(name);
    ASSERT_FALSE(image.isNull());
    const QImage other = atlas.image(name);
    image.fill(Qt::red);
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::red).rgba());
    EXPECT_TRUE(samePixels(atlas.image(name), original));
    EXPECT_TRUE(samePixels(other, original));
}

// A damaged atlas is refused whole, and the bundle's files are decoded as
// if there were none.
TEST(ImageAtlas, DamagedFilesHoldNothing)
{
    const QByteArray good = atlasFileBytes(shareDir() + QStringLiteral("/images.atlas"));
    ASSERT_GT(good.size(), 64);
    const auto patched = [&](qsizetype at, QByteArrayView bytes) {
        QByteArray copy = good;
        copy.replace(at, bytes.size(), bytes.toByteArray());
        return copy;
    };
    const quint32 huge = 0xffffff00u;
    const QByteArrayView hugeBytes(reinterpret_cast<const char*>(&huge), 4); // little-endian machine
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(16)},
        {"cut in the pixels", good.left(good.size() - 1)},
        {"wrong magic", patched(0, "XLMATLAS")},
        {"unknown version", patched(8, QByteArrayView("\x02\0\0\0", 4))},
        {"more records than the file holds", patched(12, hugeBytes)},
        {"pixels beyond the end", patched(16 + 0, hugeBytes)},
        {"name beyond the end", patched(16 + 8, hugeBytes)},
        {"format with a colour table", patched(16 + 16, QByteArrayView("\x03\0\0\0", 4))},
        {"rows narrower than the width", patched(16 + 28, QByteArrayView("\x04\0\0\0", 4))},
        {"giant width", patched(16 + 20, hugeBytes)},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        ASSERT_TRUE(writeAll(path, c.bytes));
        const platform::ImageAtlas atlas(path);
        EXPECT_EQ(atlas.count(), 0);
        EXPECT_TRUE(atlas.image(firstSkin(false)).isNull());
        // A sound file beside a damaged one still gives its images.
        const platform::ImageAtlas beside(QStringList{path, atlasFiles().at(1)});
        EXPECT_TRUE(beside.image(firstSkin(false)).isNull());
        EXPECT_FALSE(beside.image(firstSkin(true)).isNull());
    }
    EXPECT_EQ(platform::ImageAtlas(dir.filePath(QStringLiteral("missing"))).count(), 0);
}

// Reading a bundle file answers the same picture with or without an atlas,
// of either resolution, the program's icon among them.
TEST(ImageAtlas, BundleFilesReadTheSameWithAndWithoutIt)
{
    for (const QString& name : {firstSkin(false), firstSkin(true), QStringLiteral("velumo.png")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = shareDir() + QLatin1Char('/') + name;
        const QImage viaResource = platform::ImageResource::readFile(path);
        const QImage decoded = decodePng(path);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(viaResource.format(), decoded.format());
        EXPECT_TRUE(samePixels(viaResource, decoded));
    }
}
