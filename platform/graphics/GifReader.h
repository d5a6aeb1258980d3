#pragma once

#include "ImageReadOutcome.h"

#include <cstdint>

class QIODevice;

namespace platform {

// Reads the first frame of a GIF straight into a canvas bitmap of the
// GIF's logical screen, which starts transparent: a picture smaller than
// the screen shows on transparency, not on the background colour. Image
// blocks shown with no delay between them, each on a part of the screen
// no block before it lay on (the way GIFs get more than 256 colours), all
// belong to the first frame. A block that lies on what the frame already
// shows starts the next frame, delay or none: an animation whose frames
// have no delay, or a delay of 0, opens at its first frame.
// A screen of no size takes the first picture's.
// The data is untrusted: a code that the LZW table does not hold yet, data
// that ends before its picture's end code, and blocks cut short fail the
// read. Composing stops after a few screens' worth of pixels, so that a
// small file of many blocks cannot cost more than its canvas and a little
// time.
class GifReader {
public:
    GifReader() = delete;

    // maximumPixels bounds the screen's area, checked before any pixel
    // memory is taken.
    static ImageReadOutcome read(QIODevice* source, std::int64_t maximumPixels);
};

} // namespace platform
