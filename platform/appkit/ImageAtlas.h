#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The bundle's images decoded at build time into files, read straight into
// images when asked for: no decoding. A missing, truncated or inconsistent
// file holds no images, and callers decode the PNG files as before.
//
// The pixels are read, not mapped: the system maps a whole block of a
// mapped file around each page touched (up to hundreds of kilobytes of its
// page cache at a time), so a window that draws a hundred small images
// would keep every image of the file resident. Read, an image costs its own
// bytes, for as long as someone holds it.
class ImageAtlas {
public:
    // The atlases of that resource folder (fileName() and
    // secondResolutionFileName()), opened once per folder for the life of
    // the process.
    static const ImageAtlas& inFolder(const QString& resourceDirectory);

    explicit ImageAtlas(const QString& path);
    // The images of every file given; a damaged file adds none.
    explicit ImageAtlas(const QStringList& paths);
    ~ImageAtlas();
    ImageAtlas(const ImageAtlas&) = delete;
    ImageAtlas& operator=(const ImageAtlas&) = delete;

    // The image held under that path relative to the resource folder (as
    // "skins/name.png"); null when it holds none, or when its file can no
    // longer give its pixels or memory for them cannot be had.
    QImage image(const QString& relativePath) const;
    qsizetype count() const { return qsizetype(m_images.size()); }

    // The images of one resolution lie in a file of their own.
    static QString fileName() { return QStringLiteral("images.atlas"); }
    static QString secondResolutionFileName() { return QStringLiteral("images@2x.atlas"); }

private:
    // An image's place and shape. Its name is in m_names: the index is
    // held for the life of the program, so it is kept small.
    struct Entry {
        std::uint64_t offset;
        std::uint32_t nameAt;
        std::uint32_t nameBytes;
        std::uint32_t bytesPerLine;
        std::uint16_t width;
        std::uint16_t height;
        std::int32_t dotsPerMeterX;
        std::int32_t dotsPerMeterY;
        std::uint8_t file; // in m_files
        std::uint8_t format;
    };
    void open(const QString& path);
    bool index(int fd, std::size_t size, std::vector<Entry>& images);
    QByteArrayView nameOf(const Entry& entry) const;

    std::vector<int> m_files;
    // Every name, one after the other, in UTF-8.
    QByteArray m_names;
    // Sorted by name, one for each name (a later file's image replacing an
    // earlier one's).
    std::vector<Entry> m_images;
};

} // namespace platform
