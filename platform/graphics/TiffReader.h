#pragma once

#include "ImageReadOutcome.h"

#include <cstdint>

class QIODevice;

namespace platform {

// Reads the first picture of a TIFF file straight into a canvas bitmap
// with libtiff's RGBA interface (every photometric interpretation and
// sample layout it knows), a strip or a tile at a time, so that opening
// one costs its canvas and one strip or tile beside it. No single buffer
// of the decoder may exceed MaximumStripBytes: a file whose strips each
// hold a huge picture is refused rather than held twice in memory.
// The picture opens as the file's Orientation says it is meant to be seen:
// flipped, or turned on its side (width and height swapped), which costs
// a second bitmap of the stored rows while it is turned.
// The data is untrusted: any error libtiff reports fails the read.
class TiffReader {
public:
    TiffReader() = delete;

    static constexpr std::int64_t MaximumStripBytes = std::int64_t(256) << 20;

    // maximumPixels bounds the picture's area, checked before any pixel
    // memory is taken.
    static ImageReadOutcome read(QIODevice* source, std::int64_t maximumPixels);
};

} // namespace platform
