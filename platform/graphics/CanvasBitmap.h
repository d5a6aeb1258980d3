#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <cstring>

namespace platform {

// The one pixel format of every picture-sized image of the program: top-down
// rows, bytes R, G, B, A in memory, colour premultiplied by alpha.
// Pixel loops read a canvas pixel as one 32-bit word in memory order; the
// helpers below pack and unpack such words so no loop needs to know the
// machine's byte order.
class CanvasBitmap {
public:
    CanvasBitmap() = delete;

    static constexpr QImage::Format Format = QImage::Format_RGBA8888_Premultiplied;

    // A transparent canvas bitmap. Null when a side is 0 or negative, or when
    // the memory cannot be had: callers must check isNull().
    // Large bitmaps take their memory straight from the system in huge pages
    // where it offers them: a picture-sized bitmap then costs a fraction of
    // the page faults, which otherwise cost more than filling it.
    static QImage make(int width, int height);
    static QImage make(QSize size) { return make(size.width(), size.height()); }
    // The same for the pixels of a document's picture (decoded, or made for
    // a canvas): a large one keeps them in a memory file of its own where
    // the system offers one (see sharableFile()), so that the undo history
    // can keep the picture without a copy. Reading a page never written
    // costs a page of such a file, so layers that stay mostly clear take
    // make().
    static QImage makePicture(int width, int height);
    static QImage makePicture(QSize size) { return makePicture(size.width(), size.height()); }
    // An 8-bit mask (QImage::Format_Grayscale8) of a picture's size, all
    // zeros, its memory taken as make() takes it: a large one straight from
    // the system, in huge pages where it offers them, so that filling it
    // costs a few page faults, not one per page. Null when a side is 0 or
    // negative, or when the memory cannot be had.
    static QImage makeMask(int width, int height);
    static QImage makeMask(QSize size) { return makeMask(size.width(), size.height()); }
    // A transparent bitmap for a layer that is drawn on here and there and
    // cleared after each gesture (a window's preview layer), as make() but
    // a large one in small pages: a stroke then takes only the pages under
    // it, not the huge pages its rows run through (2 MiB each, zeroed whole
    // at the first touch, which costs most when the memory comes fresh from
    // the system, as it does for the first stroke on a picture).
    static QImage makeLayer(int width, int height);
    static QImage makeLayer(QSize size) { return makeLayer(size.width(), size.height()); }
    // Whether image is a large bitmap of makeLayer().
    static bool isLayer(const QImage& image);
    // Tells that area of a layer is about to be drawn on: where that is most
    // of a large one's width over many rows, its pages are taken in one go
    // rather than a fault each. Only a hint.
    static void prepareToDraw(const QImage& image, const QRect& area);
    // A canvas bitmap with the same pixels, not shared with the source (any
    // format is converted). Null when the memory cannot be had.
    static QImage copy(const QImage& image);
    // Gives a large canvas bitmap whose pixels do not lie in a memory file
    // of their own (one decoded by the toolkit, say) the memory of
    // makePicture(), with the same pixels. True when image's pixels lie in
    // such a file now; false, with image unchanged, for a small bitmap, a
    // bitmap of another format or when the memory cannot be had.
    static bool moveToPictureFile(QImage& image);

    // Makes every pixel transparent. A large bitmap of make() gives its
    // memory back instead of being written: its pages read as zero again
    // and cost nothing until drawn on. False when image is not a canvas
    // bitmap.
    static bool clear(QImage& image);

    // Whether image is a large bitmap of make() that nothing has opened for
    // writing (non-const bits(), scanLine(), a painter, ...) since it was
    // made or last cleared: all its pixels are transparent then, known
    // without reading them. Reading a page never written makes it resident
    // all the same on some systems, so an untouched bitmap is best left
    // unread. False when that cannot be told.
    static bool isKnownClear(const QImage& image);

    // Records that every pixel of image outside area is transparent, as the
    // image is now: drawnArea() answers area until the image is next opened
    // for writing. Kept for a large bitmap of make() only (the one whose
    // untouched pages are costly to read); others are not recorded.
    static void setDrawnArea(const QImage& image, const QRect& area);
    // Where image may hold pixels that are not transparent: nothing when it
    // is known clear, the area last recorded while the image is still as it
    // was then, all of it otherwise. A reader that keeps to it reads none
    // of the pages that nothing was drawn on.
    static QRect drawnArea(const QImage& image);

    // For a large bitmap of make() whose pixels live in a memory file: a new
    // descriptor of that file (the caller closes it), through which another
    // mapping can share the pixels. -1 for any other bitmap.
    static int sharableFile(const QImage& image);
    // Whether image's pixels live in a memory file of their own (a large
    // bitmap of makePicture() where the system offers one).
    static bool isInFile(const QImage& image);
    // For such a bitmap: rows [y, y + count) take the given rows (stride
    // bytes apart, which must be the bitmap's own), written to the file
    // rather than through the mapping. A decoder that writes whole pages so
    // spares the system a fault and the zeroing of each fresh page; the
    // mapping then shows them at once. A bitmap first written so, before
    // anything was drawn on it, reads its file privately from then on (what
    // releaseFile() makes of it, done while that costs nothing); should it
    // be drawn on through its mapping after all, later rows go that way
    // too. False when image is no such bitmap or the file cannot take them.
    static bool writeRows(QImage& image, int y, int count, const uchar* rows, qsizetype stride);
    // For a large bitmap of makePicture() whose pixels live in a memory file
    // and that nothing else holds: its mapping becomes, in place (the same
    // address, the same pixels, no more address space), a private mapping
    // of that file whose pages the kernel copies on their first write, and
    // the caller gets a descriptor of the file (which it closes), which from
    // then on only the caller writes. The bitmap is then an ordinary one:
    // no file to share, cleared by writing. A bitmap filled through
    // writeRows() reads its file privately already: it keeps its mapping,
    // and remapped (optional) says false. -1, with nothing changed, for any
    // other bitmap, or one drawn on through its private mapping since.
    static int releaseFile(QImage& image, bool* remapped = nullptr);

    static bool isCanvas(const QImage& image) { return !image.isNull() && image.format() == Format; }

    // Brings any image to the canvas format, in place when the depth allows.
    // False when the conversion ran out of memory (the image is then null).
    static bool convert(QImage& image);

    // Memory word of a pixel from its bytes, and back.
    static inline std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
    {
        const std::uint8_t bytes[4] = {r, g, b, a};
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        return word;
    }
    static inline void unpack(std::uint32_t word, std::uint8_t out[4]) { std::memcpy(out, &word, 4); }

    // The canvas word of a colour: 8-bit components, premultiplied the way
    // QImage premultiplies them.
    static std::uint32_t premultipliedPixel(const QColor& color);
    // The colour a canvas word stands for (unpremultiplied; a fully
    // transparent pixel gives transparent black).
    static QColor colorOfPixel(std::uint32_t word);

    // Resolution: a point is 1/72 inch. A pixels-per-point ratio of 2 is
    // 144 dots per inch, about 5669 dots per metre.
    static double pixelPerPointFromDotsPerMeter(double dotsPerMeter);
    static int dotsPerMeterFromPixelPerPoint(double pixelPerPoint);

private:
    static QImage make(int width, int height, bool inFile, QImage::Format format = Format, int pixelBytes = 4,
                       bool smallPages = false);
};

} // namespace platform
