#pragma once

#include "platform/foundation/ByteSink.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QImage;

namespace platform {

// Writes a canvas bitmap as a baseline JPEG file straight from its rows.
// JPEG keeps no transparency, so the picture is written as the canvas shows
// it, over white: rows whose every pixel is opaque go to the encoder as they
// are, the others are laid over white a few rows at a time, and no
// converted copy of the picture is made.
//
// The file is the usual one: baseline JFIF with the resolution in dots per
// inch, the standard tables scaled to the quality, colours at half the
// resolution both ways, the accurate integer transform, the standard
// Huffman tables.
//
// A large picture is encoded in strips of rows on several threads. Each
// strip is a whole number of block rows and starts afresh, as after a
// restart marker; the strips are joined with restart markers between them
// (the file declares the interval), so every block holds what a single
// pass would give it and the file decodes to the same pixels, a few bytes
// larger.
class JpegWriter {
public:
    JpegWriter() = delete;

    // Copies rows [from, to) of the picture into `into`, bytesPerLine()
    // apart; false when it cannot (the rows are then read from the
    // picture's memory).
    using RowCopier = std::function<bool(int from, int to, uchar* into)>;

    struct Options {
        // Threads to encode on; 0 takes the processors this process may
        // run on (at most 8). 1 encodes on the calling thread in one pass.
        int threads = 0;
        // Rows a strip holds at least (rounded up to whole block rows);
        // 0 chooses. Tests make it small to get many strips.
        int stripRows = 0;
        // Told, on the calling thread, that rows [from, to) were read: a
        // caller may let go of their memory for now (they may be read
        // again).
        std::function<void(int from, int to)> rowsRead;
        // Where given, rows are copied through it into the writer's own
        // buffer (a few at a time, from any of its threads) rather than
        // read from the canvas's memory: for a picture whose memory costs
        // more to read where it lies than to copy (see RowCopier).
        RowCopier copyRows;
    };

    // canvas: a canvas bitmap (RGBA, premultiplied); quality from 0 to 100
    // (0 writes as 1). Empty data and a message in error when it cannot be
    // written.
    static QByteArray write(const QImage& canvas, int quality, int dotsPerMeter, QString* error = nullptr);
    static QByteArray write(const QImage& canvas, int quality, int dotsPerMeter, const Options& options,
                            QString* error = nullptr);
    // The file's bytes go to the sink as they are made, in order: only a
    // few strips are held at a time, never the whole file. False with a
    // message in error when it cannot be written or the sink refused.
    static bool write(const QImage& canvas, int quality, int dotsPerMeter, const Options& options,
                      const ByteSink& sink, QString* error = nullptr);
};

} // namespace platform
