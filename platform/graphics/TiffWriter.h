#pragma once

#include "platform/foundation/ByteSink.h"

#include <QString>

#include <cstddef>

class QImage;

namespace platform {

// Writes a canvas bitmap as an uncompressed TIFF file, a strip of rows at a
// time, into a sink that takes the bytes in order: every offset in the file
// is known before the first pixel (the directory comes first, then the
// strips), so nothing is written twice and no seek is needed. The samples
// are straight R, G, B and an unassociated alpha, 8 bits each, made from
// the premultiplied rows as the toolkit's conversion makes them; the
// resolution is given in dots per centimetre, which holds a whole number of
// dots per metre exactly.
class TiffWriter {
public:
    TiffWriter() = delete;

    struct Options {
        // Dots per metre for the file's resolution; 0 writes 72 dots per inch.
        int dotsPerMeter = 0;
        // Bytes of row data a strip holds at most (at least one row).
        std::size_t stripBytes = std::size_t(1) << 18;
    };

    // canvas: a canvas bitmap (RGBA, premultiplied). False with a message
    // in error when it cannot be written: too large for the format (4 GiB)
    // or the sink refused. Throws std::bad_alloc when out of memory.
    static bool write(const QImage& canvas, const Options& options, const ByteSink& sink, QString* error = nullptr);
};

} // namespace platform
