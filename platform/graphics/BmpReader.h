#pragma once

#include "ImageReadOutcome.h"

#include <cstdint>

class QIODevice;

namespace platform {

// Reads BMP pictures straight into a canvas bitmap, row by row: every
// header of the format (OS/2 1.x and 2.x, Windows 3 to 5), palettes of 1,
// 2, 4 and 8 bits, 16-, 24- and 32-bit pixels with any bit-field layout
// the format allows (each channel widened to 0-255 by scaling), and
// 4- and 8-bit run-length compression.
// The data is untrusted: run-length data that leaves the picture, moves
// past its end or ends before its end mark, bit fields that are not
// contiguous, and run-length compression in a top-down file (which the
// format forbids) all fail the read as damage; nothing is drawn from them.
// Pixels that run-length data skips stay transparent.
class BmpReader {
public:
    BmpReader() = delete;

    // Decodes the BMP at the start of source. maximumPixels bounds the
    // picture's area, checked before any pixel memory is taken.
    static ImageReadOutcome read(QIODevice* source, std::int64_t maximumPixels);

    // A channel of value bits wide (1 to 32) widened to 8 bits, rounded:
    // 31 of 5 bits is 255, 1 of 1 bit is 255, 512 of 10 bits is 128.
    static std::uint8_t widen(std::uint32_t value, int bits);
};

} // namespace platform
