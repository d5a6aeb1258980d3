#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class QImage;

namespace platform {

// Writes a canvas bitmap as a PNG file straight from its rows: each row is
// made straight (not premultiplied) exactly as the toolkit's conversion
// makes it, given the row filter that sums to the least (the usual choice
// of PNG writers), and deflated.
//
// A large picture is deflated in pieces of rows on several threads. Each
// piece starts from the last 32 KiB of the data before it (as one deflate
// stream would) and ends on a flush boundary, so the pieces join into one
// valid stream of almost the same size as a deflate in one go. Only as many
// pieces as threads wait to be written at a time, so the memory beside the
// canvas stays a few pieces and the file's data.
//
// A picture whose every pixel is opaque is written as RGB: the same pixels
// read back, from a quarter less data, which also lets it take a faster
// deflate level. Others are written as RGBA at the usual level.
class PngWriter {
public:
    PngWriter() = delete;

    // Receives the file's bytes in order; false stops the write.
    using Sink = std::function<bool(const char* bytes, std::size_t count)>;

    struct Options {
        // Dots per metre for the file's resolution; 0 leaves it out.
        int dotsPerMeter = 0;
        // Threads to deflate on; 0 takes the processors this process may
        // run on (at most 8). 1 deflates on the calling thread.
        int threads = 0;
        // Bytes of row data a piece holds at least (tests make it small to
        // get many pieces from a small picture).
        std::size_t pieceBytes = std::size_t(1) << 19;
        // Told, on the calling thread, that rows [from, to) were read: a
        // caller may let go of their memory for now (they may be read
        // again).
        std::function<void(int from, int to)> rowsRead;
    };

    // canvas: a canvas bitmap (RGBA, premultiplied). False with a message
    // in error when it cannot be written (no memory, or the sink refused).
    static bool write(const QImage& canvas, const Options& options, const Sink& sink, QString* error = nullptr);

    // One row of canvas words to straight R, G, B (channels 3: opaque rows
    // only) or R, G, B, A (channels 4) bytes, as the toolkit unpremultiplies.
    // Throws std::bad_alloc when out of memory.
    static void straightRow(const std::uint32_t* canvas, int width, int channels, std::uint8_t* out);
};

} // namespace platform
