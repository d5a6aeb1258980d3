#include "CanvasBitmap.h"

#include "MemoryFileIO.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <map>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform {

namespace {
constexpr double MetersPerInch = 0.0254;
constexpr double PointsPerInch = 72.0;

struct Mapping {
    void* address;
    std::size_t length;
    int fd; // the memory file the pixels live in, or -1 (anonymous memory)
};
} // namespace

namespace {

// From this size on a bitmap gets its own mapping. A window's canvas has a
// buffer layer that holds nothing most of the time: mapped, its pages cost
// no memory until drawn on, where memory from the allocator is written when
// it is zeroed or cleared.
constexpr std::size_t MappedFrom = std::size_t(256) << 10;

// The mappings make() handed out and that are still alive: only their
// pages may be given back to clear them. Each with the cache key its bitmap
// had when it was last known to be all zeros (made or cleared), 0 when
// never, and the memory file under it. Bitmaps may go on any thread.
//
// A picture is mapped shared, so that whatever is drawn through the
// mapping lands in its file. One that is filled through its file instead
// (writeRows(), a decoder) is mapped privately from its first row on: it
// reads the file all the same, and the undo history can later take the
// file over without remapping the picture, which costs a walk over every
// page of it (see releaseFile()). The file holds every pixel of such a
// mapping only as long as nothing opened it for writing (fileKey is then
// the bitmap's cache key).
struct Known {
    qint64 clearKey;
    int fd;
    bool privateMapping = false;
    // A layer of makeLayer(), in small pages.
    bool smallPages = false;
    qint64 fileKey = 0;
    // The cache key the bitmap had when every pixel outside drawnArea was
    // last known to be transparent, 0 when never.
    qint64 drawnKey = 0;
    QRect drawnArea;

    // Whether the file holds every pixel the bitmap of that key shows.
    bool fileHolds(qint64 key) const { return fd >= 0 && (!privateMapping || fileKey == key); }
};
std::mutex& mappingsLock()
{
    static std::mutex lock;
    return lock;
}
std::map<const void*, Known>& knownMappings()
{
    static std::map<const void*, Known> mappings;
    return mappings;
}

void unmapBitmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    {
        std::lock_guard<std::mutex> hold(mappingsLock());
        knownMappings().erase(mapping->address);
    }
    munmap(mapping->address, mapping->length);
    if (mapping->fd >= 0)
        close(mapping->fd);
    delete mapping;
}

std::size_t wholePages(std::size_t bytes)
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Large pages of anonymous memory, where the system gives them.
constexpr std::size_t HugePage = std::size_t(2) << 20;

// From this many bytes on, a layer about to be drawn on over most of its
// width takes the pages in one call (see prepareToDraw()).
constexpr std::size_t PopulateFrom = std::size_t(4) << 20;

// Anonymous memory in whole large pages from a large-page bound on, so that
// none of it faults in page by page: a buffer written whole at once (a
// mask). length becomes the bytes mapped. Null when there is no memory.
void* mapHugePages(std::size_t& length)
{
    length = (length + HugePage - 1) / HugePage * HugePage;
    void* reserved = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<unsigned char*>(reserved);
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(start) + HugePage - 1)
                                                     / HugePage * HugePage);
    if (aligned > start)
        munmap(start, std::size_t(aligned - start));
    if (start + length + HugePage > aligned + length)
        munmap(aligned + length, std::size_t(start + length + HugePage - (aligned + length)));
    madvise(aligned, length, MADV_HUGEPAGE); // a hint; without huge pages all still works
    return aligned;
}

// Pages of a picture-sized bitmap: for a picture (inFile), in a memory file
// of its own where the system offers one, so that a later copy of it (the
// undo history's) can share them and the kernel copies only the pages
// written after it; anonymous memory otherwise, in huge pages unless
// smallPages. Fresh pages read as zero either way.
void* mapPages(std::size_t bytes, bool inFile, int& fd, bool smallPages)
{
    fd = inFile ? memfd_create("velumo-canvas", MFD_CLOEXEC) : -1;
    if (fd >= 0) {
        void* address = ftruncate(fd, off_t(wholePages(bytes))) == 0
            ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
            : MAP_FAILED;
        if (address != MAP_FAILED)
            return address;
        close(fd);
        fd = -1;
    }
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;
    // Hints; either page size works. Said both ways, as the system may
    // hand out huge pages unasked.
    madvise(address, bytes, smallPages ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
    return address;
}

} // namespace

QImage CanvasBitmap::make(int width, int height)
{
    return make(width, height, false);
}

QImage CanvasBitmap::makePicture(int width, int height)
{
    return make(width, height, true);
}

QImage CanvasBitmap::makeMask(int width, int height)
{
    return make(width, height, false, QImage::Format_Grayscale8, 1);
}

QImage CanvasBitmap::makeLayer(int width, int height)
{
    return make(width, height, false, Format, 4, true);
}

QImage CanvasBitmap::make(int width, int height, bool inFile, QImage::Format format, int pixelBytes, bool smallPages)
{
    if (width <= 0 || height <= 0)
        return {};
    // Rows start on 32-bit bounds, as the toolkit's own images do.
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(pixelBytes) + 3) / 4 * 4;
    if (std::size_t(height) > std::numeric_limits<std::size_t>::max() / rowBytes)
        return {};
    const std::size_t bytes = rowBytes * std::size_t(height);
    if (bytes >= MappedFrom) {
        int fd = -1;
        // A mask is written whole as soon as it is made: all in large pages.
        std::size_t mapped = bytes;
        void* address = format != Format && bytes >= HugePage ? mapHugePages(mapped) : mapPages(bytes, inFile, fd, smallPages);
        if (!address)
            return {};
        auto* mapping = new (std::nothrow) Mapping{address, mapped, fd};
        if (!mapping) {
            munmap(address, mapped);
            if (fd >= 0)
                close(fd);
            return {};
        }
        QImage image(static_cast<uchar*>(address), width, height, qsizetype(rowBytes), format, unmapBitmap, mapping);
        if (image.isNull()) {
            unmapBitmap(mapping);
            return image;
        }
        try {
            std::lock_guard<std::mutex> hold(mappingsLock());
            knownMappings()[address] = Known{image.cacheKey(), fd, false, smallPages, 0, 0, QRect()};
        } catch (const std::bad_alloc&) {
            // Not known: clear() then writes its zeros, which is all it costs.
        }
        return image;
    }
    // Zeroed by the allocator, which writes nothing when the memory comes
    // fresh from the system (a window's canvas bitmaps at start-up): the
    // pages then cost nothing until drawn on.
    void* bits = std::calloc(bytes, 1);
    if (!bits)
        return {};
    QImage image(static_cast<uchar*>(bits), width, height, qsizetype(rowBytes), format,
                 [](void* info) { std::free(info); }, bits);
    if (image.isNull())
        std::free(bits);
    return image;
}

bool CanvasBitmap::isLayer(const QImage& image)
{
    if (!isCanvas(image))
        return false;
    std::lock_guard<std::mutex> hold(mappingsLock());
    const auto known = knownMappings().find(image.constBits());
    return known != knownMappings().end() && known->second.smallPages;
}

void CanvasBitmap::prepareToDraw(const QImage& image, const QRect& area)
{
#ifdef MADV_POPULATE_WRITE
    const QRect r = area & image.rect();
    const std::size_t rowBytes = std::size_t(image.bytesPerLine());
    if (r.isEmpty() || std::size_t(r.width()) * 2 < std::size_t(image.width())
        || std::size_t(r.height()) * rowBytes < PopulateFrom || !isLayer(image))
        return;
    // A fault a small page costs about twice what one call for them all
    // does. The rows lie end to end: over at least half the width, the
    // span holds no more pages outside the area than inside it.
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const uchar* bits = image.constBits();
    const auto from = reinterpret_cast<std::uintptr_t>(bits + std::size_t(r.top()) * rowBytes) / page * page;
    const auto to = reinterpret_cast<std::uintptr_t>(bits + std::size_t(r.bottom() + 1) * rowBytes);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); // a hint: the writes fault in without it
#else
    Q_UNUSED(image);
    Q_UNUSED(area);
#endif
}

bool CanvasBitmap::isKnownClear(const QImage& image)
{
    if (!isCanvas(image))
        return false;
    std::lock_guard<std::mutex> hold(mappingsLock());
    const auto known = knownMappings().find(image.constBits());
    return known != knownMappings().end() && known->second.clearKey != 0 && known->second.clearKey == image.cacheKey();
}

void CanvasBitmap::setDrawnArea(const QImage& image, const QRect& area)
{
    if (!isCanvas(image))
        return;
    std::lock_guard<std::mutex> hold(mappingsLock());
    const auto known = knownMappings().find(image.constBits());
    if (known == knownMappings().end())
        return;
    known->second.drawnKey = image.cacheKey();
    known->second.drawnArea = area & image.rect();
}

QRect CanvasBitmap::drawnArea(const QImage& image)
{
    if (image.isNull())
        return {};
    if (!isCanvas(image))
        return image.rect();
    std::lock_guard<std::mutex> hold(mappingsLock());
    const auto known = knownMappings().find(image.constBits());
    if (known == knownMappings().end())
        return image.rect();
    const qint64 key = image.cacheKey();
    if (known->second.clearKey != 0 && known->second.clearKey == key)
        return {};
    if (known->second.drawnKey != 0 && known->second.drawnKey == key)
        return known->second.drawnArea;
    return image.rect();
}

int CanvasBitmap::sharableFile(const QImage& image)
{
    if (!isCanvas(image) || std::size_t(image.bytesPerLine()) != std::size_t(image.width()) * 4)
        return -1;
    std::lock_guard<std::mutex> hold(mappingsLock());
    const auto known = knownMappings().find(image.constBits());
    if (known == knownMappings().end() || !known->second.fileHolds(image.cacheKey()))
        return -1;
    return fcntl(known->second.fd, F_DUPFD_CLOEXEC, 0);
}

bool CanvasBitmap::isInFile(const QImage& image)
{
    if (!isCanvas(image) || std::size_t(image.bytesPerLine()) != std::size_t(image.width()) * 4)
        return false;
    std::lock_guard<std::mutex> hold(mappingsLock());
    const auto known = knownMappings().find(image.constBits());
    return known != knownMappings().end() && known->second.fd >= 0;
}

bool CanvasBitmap::writeRows(QImage& image, int y, int count, const uchar* rows, qsizetype stride)
{
    if (y < 0 || count < 0 || y + count > image.height() || stride != image.bytesPerLine())
        return false;
    if (!isInFile(image))
        return false;
    int fd = -1;
    bool throughFile = true;
    {
        std::lock_guard<std::mutex> hold(mappingsLock());
        const auto known = knownMappings().find(image.constBits());
        if (known == knownMappings().end())
            return false;
        Known& mapping = known->second;
        const qint64 key = image.cacheKey();
        if (!mapping.privateMapping && mapping.clearKey != 0 && mapping.clearKey == key) {
            // Nothing was drawn through the mapping and the file is all
            // holes: the picture is filled through its file, so from now on
            // it reads it privately (see Known). Hardly a page is mapped
            // yet, so the swap costs nothing here, where it would cost a
            // walk over the whole picture once the undo history takes the
            // file over.
            void* address = const_cast<uchar*>(image.constBits());
            const std::size_t length = std::size_t(image.bytesPerLine()) * std::size_t(image.height());
            if (mmap(address, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, mapping.fd, 0) != MAP_FAILED) {
                mapping.privateMapping = true;
                mapping.fileKey = key;
            } else {
                // Should the old mapping be gone, it comes back as it was.
                mmap(address, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, mapping.fd, 0);
            }
        }
        throughFile = mapping.fileHolds(key);
        fd = mapping.fd;
        // Written, though not through the image: it is no longer known to
        // be clear.
        mapping.clearKey = 0;
    }
    if (!throughFile) {
        // Drawn on through its private mapping since: the file would not
        // show where it was drawn on. The rows go through the mapping.
        const std::size_t rowBytes = std::size_t(stride);
        for (int i = 0; i < count; ++i)
            std::memcpy(image.scanLine(y + i), rows + std::size_t(i) * rowBytes, rowBytes);
        return true;
    }
    if (!writeAllAt(fd, rows, std::size_t(stride) * std::size_t(count), off_t(std::size_t(stride) * std::size_t(y))))
        return false;
#ifdef MADV_POPULATE_READ
    // The mapping shows the written pages in one call, on the decoder's
    // thread, rather than a fault each when the picture is first drawn.
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t from = std::size_t(stride) * std::size_t(y) / page * page;
    const std::size_t to = std::size_t(stride) * std::size_t(y + count);
    madvise(const_cast<uchar*>(image.constBits()) + from, to - from, MADV_POPULATE_READ);
#endif
    return true;
}

int CanvasBitmap::releaseFile(QImage& image, bool* remapped)
{
    if (remapped)
        *remapped = false;
    // Another holder of the pixels could go on writing them through the
    // file after this one lets go of it.
    if (!image.isDetached())
        return -1;
    const int fd = sharableFile(image);
    if (fd < 0)
        return -1;
    {
        std::lock_guard<std::mutex> hold(mappingsLock());
        const auto known = knownMappings().find(image.constBits());
        if (known != knownMappings().end() && known->second.privateMapping) {
            // Mapped privately since it was filled, and the file holds
            // every pixel (sharableFile()): nothing to remap.
            knownMappings().erase(known);
            return fd;
        }
    }
    const std::size_t length = std::size_t(image.bytesPerLine()) * std::size_t(image.height());
    // A read access only: the pixels do not change, and the image keeps its
    // cache key (whoever compares keys sees the same data).
    void* address = const_cast<uchar*>(image.constBits());
    // The shared mapping is replaced where it lies; the file keeps every
    // pixel it had, and the private mapping shows them.
    if (mmap(address, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        // Should the old mapping be gone, it comes back as it was: every
        // pixel written through it is in the file.
        mmap(address, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
        close(fd);
        return -1;
    }
    std::lock_guard<std::mutex> hold(mappingsLock());
    knownMappings().erase(address);
    if (remapped)
        *remapped = true;
    return fd;
}

bool CanvasBitmap::clear(QImage& image)
{
    if (!isCanvas(image))
        return false;
    if (!image.isDetached()) {
        // Shared with another image: a fresh bitmap, rather than a copy to clear.
        QImage fresh = isLayer(image) ? makeLayer(image.width(), image.height()) : make(image.width(), image.height());
        if (!fresh.isNull()) {
            fresh.setDotsPerMeterX(image.dotsPerMeterX());
            fresh.setDotsPerMeterY(image.dotsPerMeterY());
            image = fresh;
            return true;
        }
    }
    uchar* bits = image.bits();
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    const std::size_t bytes = rowBytes * std::size_t(image.height());
    if (bytes >= MappedFrom && std::size_t(image.bytesPerLine()) == rowBytes) {
        std::lock_guard<std::mutex> hold(mappingsLock());
        const auto known = knownMappings().find(bits);
        // The length is rounded up to whole pages: all of them are ours. A
        // memory file lets go of its pages; anonymous ones are dropped.
        // A private mapping of a file also drops the copies of the pages
        // drawn on through it, which would hide the file's holes.
        const bool given = known != knownMappings().end()
            && (known->second.fd >= 0
                    ? fallocate(known->second.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                                off_t(wholePages(bytes))) == 0
                        && (!known->second.privateMapping || madvise(bits, bytes, MADV_DONTNEED) == 0)
                    : madvise(bits, bytes, MADV_DONTNEED) == 0);
        if (given) {
            known->second.clearKey = image.cacheKey(); // bits() above was the last write access
            known->second.fileKey = known->second.clearKey;
            return true;
        }
    }
    image.fill(0u);
    return true;
}

QImage CanvasBitmap::copy(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage converted = source;
    if (!convert(converted))
        return {};
    QImage image = make(converted.width(), converted.height());
    if (image.isNull())
        return {};
    const std::size_t rowBytes = std::size_t(converted.width()) * 4;
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(image.scanLine(y), converted.constScanLine(y), rowBytes);
    image.setDotsPerMeterX(converted.dotsPerMeterX());
    image.setDotsPerMeterY(converted.dotsPerMeterY());
    return image;
}

bool CanvasBitmap::moveToPictureFile(QImage& image)
{
    if (!isCanvas(image) || std::size_t(image.width()) * 4 * std::size_t(image.height()) < MappedFrom)
        return false;
    if (const int fd = sharableFile(image); fd >= 0) {
        close(fd);
        return true;
    }
    QImage picture = makePicture(image.width(), image.height());
    // Where the system offers no memory file, a copy would gain nothing.
    const int fd = sharableFile(picture);
    if (fd < 0)
        return false;
    close(fd);
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.scanLine(y), image.constScanLine(y), rowBytes);
    picture.setDotsPerMeterX(image.dotsPerMeterX());
    picture.setDotsPerMeterY(image.dotsPerMeterY());
    image = picture;
    return true;
}

bool CanvasBitmap::convert(QImage& image)
{
    if (image.isNull())
        return false;
    if (image.format() == Format)
        return true;
    // 32-bit sources convert without a second buffer.
    if (image.depth() == 32) {
        image.convertTo(Format);
        if (image.format() == Format && !image.isNull())
            return true;
    }
    image = image.convertToFormat(Format);
    return !image.isNull();
}

std::uint32_t CanvasBitmap::premultipliedPixel(const QColor& color)
{
    const QRgb premultiplied = qPremultiply(color.rgba());
    return pack(std::uint8_t(qRed(premultiplied)), std::uint8_t(qGreen(premultiplied)),
                std::uint8_t(qBlue(premultiplied)), std::uint8_t(qAlpha(premultiplied)));
}

QColor CanvasBitmap::colorOfPixel(std::uint32_t word)
{
    std::uint8_t b[4];
    unpack(word, b);
    const QRgb straight = qUnpremultiply(qRgba(b[0], b[1], b[2], b[3]));
    return QColor::fromRgba(straight);
}

double CanvasBitmap::pixelPerPointFromDotsPerMeter(double dotsPerMeter)
{
    // Files that count dots per metre cannot hold a whole number of dots per
    // inch; the nearest count is within half a dot per metre of it. Such a
    // count is read as the whole number it stands for (5669 as 144 dpi).
    double dpi = dotsPerMeter * MetersPerInch;
    const double whole = std::round(dpi);
    if (std::abs(dpi - whole) <= 0.5 * MetersPerInch + 1e-9)
        dpi = whole;
    return dpi / PointsPerInch;
}

int CanvasBitmap::dotsPerMeterFromPixelPerPoint(double pixelPerPoint)
{
    if (!(pixelPerPoint > 0) || !std::isfinite(pixelPerPoint))
        pixelPerPoint = 1.0; // a picture without a ratio is written at one pixel per point
    const double dpm = std::round(pixelPerPoint * PointsPerInch / MetersPerInch);
    return int(std::clamp(dpm, 1.0, double(std::numeric_limits<int>::max())));
}

} // namespace platform
