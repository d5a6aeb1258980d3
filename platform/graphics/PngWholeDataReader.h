#pragma once

#include <QImage>

#include <cstdint>

class QIODevice;

namespace platform {

// Reads the commonest PNG pictures, 8 bits a sample in RGB or RGBA and not
// interlaced, by inflating all of their image data in one piece, which
// takes half the time of inflating it as a stream, then undoing each row's
// filter straight into the canvas bitmap (alpha premultiplied as the
// canvas premultiplies). The pixels are those of the row-by-row reader.
// It holds the inflated rows, and the file's image data as far as the
// system cannot fill it in as it inflates (see DemandFilledPages), beside
// the canvas, so it takes only pictures whose two stay under a bound; a larger one,
// any other kind of picture and any file that is not plainly whole and
// sound give a null image, and the caller reads the file the usual way,
// which also tells what is wrong with it. The data is untrusted: every
// length is checked against the file before it is used.
class PngWholeDataReader {
public:
    PngWholeDataReader() = delete;

    // The most the file's image data and its inflated rows may take
    // together.
    static constexpr std::uint64_t MaximumDataBytes = std::uint64_t(256) << 20;

    // The picture at source's position, as a canvas bitmap, or a null
    // image (see above); source is then somewhere past where it was.
    // maximumPixels bounds the picture's area.
    static QImage read(QIODevice* source, std::int64_t maximumPixels);

    // Undoes a row's filter in place. row holds the row's bytes after its
    // filter type, above the row above it already undone (zeros for the
    // first); bytes is the row's length, step the bytes of a pixel (3 or
    // 4). False for a filter type the format does not have.
    static bool unfilter(int type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int step);
};

} // namespace platform
