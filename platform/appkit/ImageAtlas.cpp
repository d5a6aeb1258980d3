/*
 * Serves pixel images from one or more atlas files: each file that passes its checks keeps its
 * descriptor open, and its image records join one list sorted by name. All names live in one byte
 * buffer, and each entry points into that buffer by offset and length; an entry's file byte picks
 * its descriptor. inFolder() builds and caches one atlas for each folder from the two files there.
 * image() finds the entry by binary search and reads that image's pixels from its file on every
 * call, so nothing but the index is held in memory.
 */
#include "ImageAtlas.h"

#include "ImageAtlasLayout.h"
#include "platform/graphics/MemoryFileIO.h"

#include <QFile>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
using Layout = ImageAtlasLayout;

std::uint32_t u32(const uchar* at) { return qFromLittleEndian<quint32>(at); }
} // namespace

const ImageAtlas& ImageAtlas::inFolder(const QString& resourceDirectory)
{
    // Tests point the resource folder elsewhere: each folder has its own.
    static QMutex lock;
    // Never emptied: each atlas lives for the whole process, and the reference handed out stays
    // valid because a map node does not move when others are added.
    static std::map<QString, std::unique_ptr<ImageAtlas>> atlases;
    QMutexLocker locked(&lock);
    // The first call for a folder inserts an empty pointer here, so the atlas is built only once.
    std::unique_ptr<ImageAtlas>& atlas = atlases[resourceDirectory];
    if (!atlas)
        atlas = std::make_unique<ImageAtlas>(QStringList{resourceDirectory + QLatin1Char('/') + fileName(),
                                                         resourceDirectory + QLatin1Char('/') + secondResolutionFileName()});
    return *atlas;
}

ImageAtlas::ImageAtlas(const QString& path)
{
    open(path);
}

ImageAtlas::ImageAtlas(const QStringList& paths)
{
    for (const QString& path : paths)
        open(path);
}

ImageAtlas::~ImageAtlas()
{
    for (const int fd : m_files)
        ::close(fd);
}

void ImageAtlas::open(const QString& path)
{
    // An entry names its file in a byte.
    if (m_files.size() > std::numeric_limits<std::uint8_t>::max())
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat facts {};
    // index() appends names as it goes; if the file is rejected partway through, the buffer goes
    // back to this mark.
    const qsizetype namesBefore = m_names.size();
    std::vector<Entry> images;
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < off_t(Layout::kHeaderSize) ||
        !index(fd, std::size_t(facts.st_size), images)) {
        m_names.truncate(namesBefore);
        ::close(fd);
        return;
    }
    m_files.push_back(fd);
    // Sorted by name, the later of two images of the same name first, so
    // that the one kept for the name is the last one read.
    m_images.insert(m_images.end(), images.begin(), images.end());
    // For example, if files 0 and 1 both hold "a.png", the entry from file 1 sorts first, and
    // unique() keeps only that one.
    std::stable_sort(m_images.begin(), m_images.end(), [&](const Entry& a, const Entry& b) {
        const int order = nameOf(a).compare(nameOf(b));
        return order < 0 || (order == 0 && (a.file > b.file || (a.file == b.file && a.nameAt > b.nameAt)));
    });
    m_images.erase(std::unique(m_images.begin(), m_images.end(),
                               [&](const Entry& a, const Entry& b) { return nameOf(a) == nameOf(b); }),
                   m_images.end());
    m_images.shrink_to_fit();
    m_names.squeeze();
}

QByteArrayView ImageAtlas::nameOf(const Entry& entry) const
{
    return QByteArrayView(m_names.constData() + entry.nameAt, qsizetype(entry.nameBytes));
}

bool ImageAtlas::index(int fd, std::size_t size, std::vector<Entry>& images)
{
    uchar header[Layout::kHeaderSize];
    if (!readAllAt(fd, header, sizeof header, 0))
        return false;
    // The header holds the magic bytes first, the version at byte 8 and the record count at byte
    // 12, all little-endian.
    if (std::memcmp(header, Layout::kMagic, sizeof Layout::kMagic) != 0 || u32(header + 8) != Layout::kVersion)
        return false;
    const std::uint64_t count = u32(header + 12);
    // Worked in 64 bits, so a large count cannot wrap the size check before the file size is
    // compared.
    if (count > Layout::kMaxRecords || Layout::kHeaderSize + count * Layout::kRecordSize > size)
        return false;
    std::vector<uchar> records(std::size_t(count) * Layout::kRecordSize);
    if (!readAllAt(fd, records.data(), records.size(), off_t(Layout::kHeaderSize)))
        return false;
    images.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const uchar* record = records.data() + i * Layout::kRecordSize;
        const std::uint64_t data = qFromLittleEndian<quint64>(record + Layout::kDataOffset);
        const std::uint64_t nameAt = u32(record + Layout::kNameOffset);
        const std::uint64_t nameBytes = u32(record + Layout::kNameBytes);
        const std::uint32_t format = u32(record + Layout::kFormat);
        const std::uint64_t width = u32(record + Layout::kWidth);
        const std::uint64_t height = u32(record + Layout::kHeight);
        const std::uint64_t bytesPerLine = u32(record + Layout::kBytesPerLine);
        // Both values come from 32-bit fields widened to 64 bits, so their sum cannot overflow.
        if (nameBytes == 0 || nameBytes > Layout::kMaxNameBytes || nameAt + nameBytes > size)
            return false;
        if (!Layout::holdsFormat(format) || width == 0 || height == 0 || width > Layout::kMaxSide ||
            height > Layout::kMaxSide)
            return false;
        // Rows as QImage lays them out: four bytes a pixel, whole words.
        if (bytesPerLine < width * 4 || bytesPerLine % 4 != 0 || bytesPerLine > width * 4 + Layout::kPixelAlignment)
            return false;
        // The subtraction is reached only once data is at most size, so it cannot go below zero.
        if (data % 4 != 0 || data > size || bytesPerLine * height > size - data)
            return false;
        const qsizetype at = m_names.size();
        // An entry stores its name offset in 32 bits.
        if (std::uint64_t(at) + nameBytes > std::numeric_limits<std::uint32_t>::max())
            return false;
        m_names.resize(at + qsizetype(nameBytes));
        if (!readAllAt(fd, reinterpret_cast<uchar*>(m_names.data() + at), std::size_t(nameBytes), off_t(nameAt)))
            return false;
        // The file is added to m_files only after index() succeeds, so its current count is the
        // number this file will get.
        images.push_back({data, std::uint32_t(at), std::uint32_t(nameBytes), std::uint32_t(bytesPerLine),
                          std::uint16_t(width), std::uint16_t(height),
                          qFromLittleEndian<qint32>(record + Layout::kDotsPerMeterX),
                          qFromLittleEndian<qint32>(record + Layout::kDotsPerMeterY), std::uint8_t(m_files.size()),
                          std::uint8_t(format)});
    }
    return true;
}

QImage ImageAtlas::image(const QString& relativePath) const
{
    // The lookup relies on open() having kept m_images in name order.
    const QByteArray name = relativePath.toUtf8();
    const auto found = std::lower_bound(m_images.begin(), m_images.end(), name,
                                        [&](const Entry& entry, const QByteArray& key) { return nameOf(entry) < key; });
    if (found == m_images.end() || nameOf(*found) != name)
        return {};
    const std::size_t bytes = std::size_t(found->bytesPerLine) * std::size_t(found->height);
    // Released by the cleanup function handed to QImage once the last copy of the image goes.
    auto* pixels = static_cast<uchar*>(std::malloc(bytes));
    // A file cut short since it was opened gives no image.
    if (!pixels || !readAllAt(m_files[found->file], pixels, bytes, off_t(found->offset))) {
        std::free(pixels);
        return {};
    }
    QImage image(pixels, found->width, found->height, qsizetype(found->bytesPerLine), QImage::Format(found->format),
                 [](void* info) { std::free(info); }, pixels);
    if (image.isNull()) {
        std::free(pixels);
        return {};
    }
    // The resolution is taken from the record, because the raw pixels carry none of their own.
    image.setDotsPerMeterX(found->dotsPerMeterX);
    image.setDotsPerMeterY(found->dotsPerMeterY);
    return image;
}

} // namespace platform
