#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstddef>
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
    qsizetype count() const { return m_images.size(); }

    // The images of one resolution lie in a file of their own.
    static QString fileName() { return QStringLiteral("images.atlas"); }
    static QString secondResolutionFileName() { return QStringLiteral("images@2x.atlas"); }

private:
    struct Entry {
        int fd;
        std::size_t offset;
        int width;
        int height;
        qsizetype bytesPerLine;
        QImage::Format format;
        int dotsPerMeterX;
        int dotsPerMeterY;
    };
    void open(const QString& path);
    static bool index(int fd, std::size_t size, QHash<QString, Entry>& images);

    std::vector<int> m_files;
    QHash<QString, Entry> m_images;
};

} // namespace platform
