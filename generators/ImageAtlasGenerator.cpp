// Gathers the images the build has drawn into the resource folder into files
// of decoded pixels (see platform/appkit/ImageAtlasLayout.h), so that the
// program reads them as they are instead of inflating each PNG file.
//   velumo-image-atlas-generator SHARE_DIR FOLDER...
// reads every FOLDER/*.png below SHARE_DIR ("." for SHARE_DIR itself) and
// writes SHARE_DIR/images.atlas, and the second resolution's images (named
// "@2x.png") to SHARE_DIR/images@2x.atlas. An image that would not come back
// the same from the atlas (a colour table, a colour space, text) is left
// out: the program decodes its file as before.
#include "platform/appkit/ImageAtlasLayout.h"

#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Layout = platform::ImageAtlasLayout;

struct Held {
    QByteArray name;
    QImage image;
};

bool wrappable(const QImage& image)
{
    if (!Layout::holdsFormat(image.format()))
        return false;
    return image.width() <= int(Layout::kMaxSide) && image.height() <= int(Layout::kMaxSide) &&
           !image.colorSpace().isValid() && image.textKeys().isEmpty();
}

bool isSecondResolution(const QByteArray& name) { return name.endsWith("@2x.png"); }

void put32(QByteArray& out, qsizetype at, quint32 value) { qToLittleEndian<quint32>(value, out.data() + at); }

qsizetype aligned(qsizetype offset)
{
    return (offset + Layout::kPixelAlignment - 1) / Layout::kPixelAlignment * Layout::kPixelAlignment;
}

// The atlas file of the given images; false when it cannot be written.
bool writeAtlas(const QString& path, const std::vector<Held>& held)
{
    QByteArray out(Layout::kHeaderSize + qsizetype(held.size()) * Layout::kRecordSize, '\0');
    std::copy(std::begin(Layout::kMagic), std::end(Layout::kMagic), out.begin());
    put32(out, 8, Layout::kVersion);
    put32(out, 12, quint32(held.size()));
    std::vector<qsizetype> nameAt;
    for (const Held& h : held) {
        nameAt.push_back(out.size());
        out += h.name;
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const QImage& image = held[i].image;
        out.resize(aligned(out.size()), '\0');
        const qsizetype data = out.size();
        out.append(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        const qsizetype record = Layout::kHeaderSize + qsizetype(i) * Layout::kRecordSize;
        qToLittleEndian<quint64>(quint64(data), out.data() + record + Layout::kDataOffset);
        put32(out, record + Layout::kNameOffset, quint32(nameAt[i]));
        put32(out, record + Layout::kNameBytes, quint32(held[i].name.size()));
        put32(out, record + Layout::kFormat, quint32(image.format()));
        put32(out, record + Layout::kWidth, quint32(image.width()));
        put32(out, record + Layout::kHeight, quint32(image.height()));
        put32(out, record + Layout::kBytesPerLine, quint32(image.bytesPerLine()));
        qToLittleEndian<qint32>(qint32(image.dotsPerMeterX()), out.data() + record + Layout::kDotsPerMeterX);
        qToLittleEndian<qint32>(qint32(image.dotsPerMeterY()), out.data() + record + Layout::kDotsPerMeterY);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: velumo-image-atlas-generator SHARE_DIR FOLDER...\n");
        return 2;
    }
    const QDir share(QString::fromLocal8Bit(argv[1]));
    std::vector<Held> single;
    std::vector<Held> twice;
    for (int i = 2; i < argc; ++i) {
        const QString folder = QString::fromLocal8Bit(argv[i]);
        const QDir dir(share.filePath(folder));
        // Sorted by name, so that the same images make the same file.
        for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            const QString relative = folder == QLatin1String(".") ? file : folder + QLatin1Char('/') + file;
            QImageReader reader(dir.filePath(file), "png");
            reader.setAutoDetectImageFormat(false);
            QImage image = reader.read();
            if (image.isNull()) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(dir.filePath(file)));
                return 1;
            }
            if (!wrappable(image))
                continue;
            const QByteArray name = relative.toUtf8();
            (isSecondResolution(name) ? twice : single).push_back({name, image});
        }
    }
    if (single.size() > Layout::kMaxRecords || twice.size() > Layout::kMaxRecords)
        return 1;
    return writeAtlas(share.filePath(QStringLiteral("images.atlas")), single) &&
                   writeAtlas(share.filePath(QStringLiteral("images@2x.atlas")), twice)
               ? 0
               : 1;
}
