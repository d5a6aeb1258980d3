#pragma once

#include "ImageReadOutcome.h"

#include <cstdint>

class QIODevice;

namespace platform {

// Reads JPEG pictures (baseline, progressive, grey, RGB, CMYK) straight
// into a canvas bitmap, row by row, so that opening one costs its canvas
// and little more. A progressive picture (or one whose colours come in
// scans of their own) needs all of its coefficients before the first row
// can be made; they are kept in the canvas's own memory, in the rows that
// the decoded picture has not reached yet, and only what does not fit
// there (a picture whose colours are not subsampled) takes memory beside
// it.
// A picture whose EXIF block says it is meant to be seen mirrored or on
// its side (orientation 2 to 8, see PictureOrientation) opens so: its
// stored rows are decoded into a bitmap of their own and placed, which
// costs a second bitmap while it is placed.
// The data is untrusted: corrupt entropy-coded data and more scans than any
// encoder writes fail the read, and data that ends before the picture does
// (its end marker included) fails it as cut short.
class JpegReader {
public:
    JpegReader() = delete;

    // maximumPixels bounds the picture's area, checked before any pixel
    // memory is taken. orientation: how the stored picture is meant to be
    // seen, as the file's EXIF block says (ImageFileInspector reads it);
    // one of no known value counts as upright.
    static ImageReadOutcome read(QIODevice* source, std::int64_t maximumPixels, int orientation = 1);

    // The most scans a picture may have.
    static constexpr int MaximumScans = 100;
};

} // namespace platform
