#include "JpegWriter.h"

#include "CanvasBitmap.h"
#include "LargePageArena.h"

#include "platform/foundation/Processors.h"
#include "platform/libraries/SystemLibraries.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace platform {

namespace {

// Rows of one block row: 8 x 8 blocks, colours at half the resolution.
constexpr int kBlockRow = 16;
// Rows handed to the encoder at a time: one block row.
constexpr int kBatch = kBlockRow;
constexpr qsizetype kLargestFirstOutput = qsizetype(16) << 20;
constexpr int kMostThreads = 8;
// Smaller pictures are encoded in one pass: threads would not pay.
constexpr qint64 kLeastPixelsForStrips = qint64(1) << 20;
constexpr int kLeastStripRows = 128;
// A strip holds at most this many pixels (and at least one block row):
// the strips waiting to be written are what a save holds beside the
// picture.
constexpr qint64 kMostStripPixels = qint64(2) << 20;
// Bytes handed to the sink at a time when the file goes out as it is made.
constexpr qsizetype kStreamBuffer = qsizetype(64) << 10;
// A restart interval is a 16-bit count of blocks of the picture (16 x 16
// pixels).
constexpr int kMostRestartInterval = 65535;

enum class WriteFailure { None, Memory, Encoder, Refused };

// Everything with a destructor lives here, made before the encoder can
// jump back (see encodeRows), so that a jump skips no destructor.
struct CompressContext {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    WriteFailure failure = WriteFailure::None;
    // Where the bytes go as they are made; null: they stay in the output
    // buffer, which grows (into `grown`) when short.
    const ByteSink* sink = nullptr;
    char* output = nullptr;
    std::size_t outputSize = 0;
    std::unique_ptr<char[]> grown;
    // kBatch rows: those laid over white, or all of them where they are
    // copied in (see Options::copyRows).
    std::uint8_t* rows = nullptr;
    const JpegWriter::RowCopier* copyRows = nullptr;
};

CompressContext& compressContextOf(j_common_ptr cinfo)
{
    return *static_cast<CompressContext*>(cinfo->client_data);
}

[[noreturn]] void fail(j_common_ptr cinfo, WriteFailure failure)
{
    CompressContext& context = compressContextOf(cinfo);
    context.failure = failure;
    std::longjmp(context.jump, 1);
}

void stopCompressing(j_common_ptr cinfo)
{
    fail(cinfo, WriteFailure::Encoder);
}

void ignoreCompressMessage(j_common_ptr) {}

void startOutput(j_compress_ptr cinfo)
{
    CompressContext& context = compressContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    context.destination.next_output_byte = reinterpret_cast<JOCTET*>(context.output);
    context.destination.free_in_buffer = context.outputSize;
}

// Hands bytes to the context's sink from inside the encoder, where no
// exception may pass (its frames are C): a refusal or a shortage of memory
// jumps back out.
void deliver(j_compress_ptr cinfo, const char* bytes, std::size_t count)
{
    CompressContext& context = compressContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    WriteFailure failure = WriteFailure::None;
    try {
        if (!(*context.sink)(bytes, count))
            failure = WriteFailure::Refused;
    } catch (...) {
        failure = WriteFailure::Memory;
    }
    if (failure != WriteFailure::None)
        fail(reinterpret_cast<j_common_ptr>(cinfo), failure);
}

// The buffer is full: its bytes go to the sink (the whole buffer, as the
// encoder expects), or it gets twice the room, the bytes so far kept.
boolean growOutput(j_compress_ptr cinfo)
{
    CompressContext& context = compressContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (context.sink) {
        deliver(cinfo, context.output, context.outputSize);
        startOutput(cinfo);
        return TRUE;
    }
    const std::size_t used = context.outputSize;
    char* const larger = new (std::nothrow) char[used * 2];
    if (!larger)
        fail(reinterpret_cast<j_common_ptr>(cinfo), WriteFailure::Memory);
    std::memcpy(larger, context.output, used);
    context.grown.reset(larger);
    context.output = larger;
    context.outputSize = used * 2;
    context.destination.next_output_byte = reinterpret_cast<JOCTET*>(larger) + used;
    context.destination.free_in_buffer = used;
    return TRUE;
}

void endOutput(j_compress_ptr cinfo)
{
    CompressContext& context = compressContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (context.sink) {
        deliver(cinfo, context.output, context.outputSize - context.destination.free_in_buffer);
        return;
    }
    context.outputSize -= context.destination.free_in_buffer;
}

bool opaque(const std::uint32_t* row, int width)
{
    // Canvas words hold R, G, B, A in byte order: alpha is the top byte on
    // little-endian machines, the bottom one on big-endian ones.
    const std::uint32_t alpha = CanvasBitmap::pack(0, 0, 0, 255);
    std::uint32_t all = alpha;
    for (int x = 0; x < width; ++x)
        all &= row[x];
    return (all & alpha) == alpha;
}

// Source-over onto white, premultiplied: each sample gains what the pixel's
// coverage leaves of the white. The result is opaque.
void layOverWhite(const std::uint8_t* in, std::uint8_t* out, int width)
{
    // in and out may be the same row: each pixel is read before it is
    // written.
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const int lift = 255 - in[3];
        out[0] = std::uint8_t(std::min(255, in[0] + lift));
        out[1] = std::uint8_t(std::min(255, in[1] + lift));
        out[2] = std::uint8_t(std::min(255, in[2] + lift));
        out[3] = 255;
    }
}

// Rows [from, to) copied in through the caller's copier; false (read the
// canvas's memory instead) when it declines or fails. Nothing may be thrown
// into the encoder's C frames.
bool copyRows(const JpegWriter::RowCopier& copier, int from, int to, std::uint8_t* into)
{
    try {
        return copier(from, to, into);
    } catch (...) {
        return false;
    }
}

// Runs the encoder over rows [top, top + rows) of the canvas as a picture
// of their own. Only trivially destructible locals here: the error handler
// jumps back into this function.
bool encodeRows(CompressContext& context, const QImage& canvas, int top, int rows, int quality, int dotsPerInch)
{
    jpeg_compress_struct& cinfo = context.cinfo;
    cinfo.err = jpeg_std_error(&context.error);
    context.error.error_exit = stopCompressing;
    context.error.output_message = ignoreCompressMessage;
    cinfo.client_data = &context;
    if (setjmp(context.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    context.destination.init_destination = startOutput;
    context.destination.empty_output_buffer = growOutput;
    context.destination.term_destination = endOutput;
    cinfo.dest = &context.destination;

    const int width = canvas.width();
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(rows);
    // The canvas's own byte order, the fourth byte passed over: opaque rows
    // need no copy at all.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    cinfo.density_unit = 1;
    cinfo.X_density = UINT16(dotsPerInch);
    cinfo.Y_density = UINT16(dotsPerInch);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW batch[kBatch];
    std::uint8_t* const flat = context.rows;
    const std::size_t rowBytes = std::size_t(width) * 4;
    bool copying = context.copyRows != nullptr;
    for (int y = top; y < top + rows;) {
        const int count = std::min(kBatch, top + rows - y);
        copying = copying && copyRows(*context.copyRows, y, y + count, flat);
        for (int i = 0; i < count; ++i) {
            std::uint8_t* const own = flat + std::size_t(i) * rowBytes;
            const uchar* row = copying ? own : canvas.constScanLine(y + i);
            if (opaque(reinterpret_cast<const std::uint32_t*>(row), width)) {
                batch[i] = const_cast<JSAMPROW>(row);
            } else {
                // In place where the row is a copy already.
                layOverWhite(row, own, width);
                batch[i] = own;
            }
        }
        JDIMENSION done = 0;
        while (done < JDIMENSION(count))
            done += jpeg_write_scanlines(&cinfo, batch + done, JDIMENSION(count) - done);
        y += count;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// One encoded piece of the picture, or why it is missing.
struct EncodedPiece {
    // The bytes: in the piece's slot of the job's memory, or in `grown`.
    const char* data = nullptr;
    std::size_t size = 0;
    std::unique_ptr<char[]> grown;
    WriteFailure failure = WriteFailure::None;
    QString message;
};

// The memory one strip is made in: kBatch rows of the picture, and the
// encoded bytes (their first buffer; it grows on the heap when short). With
// a sink, the buffer is handed over whenever full.
struct Room {
    std::uint8_t* rows = nullptr;
    char* output = nullptr;
    std::size_t outputSize = 0;
};

// With a sink, the piece's bytes go there as they are made and the piece
// holds none.
EncodedPiece encode(const Room& room, const QImage& canvas, int top, int rows, int quality, int dotsPerInch,
             const JpegWriter::RowCopier* copier, const ByteSink* sink = nullptr)
{
    EncodedPiece piece;
    CompressContext context;
    context.sink = sink;
    context.copyRows = copier;
    context.rows = room.rows;
    context.output = room.output;
    context.outputSize = room.outputSize;
    if (encodeRows(context, canvas, top, rows, quality, dotsPerInch)) {
        piece.data = context.output;
        piece.size = context.outputSize;
        piece.grown = std::move(context.grown);
    } else {
        piece.failure = context.failure;
        char message[JMSG_LENGTH_MAX] = {};
        context.error.format_message(reinterpret_cast<j_common_ptr>(&context.cinfo), message);
        piece.message = QString::fromLatin1(message);
    }
    return piece;
}

// Where the parts of an encoded piece are: the height in its frame header,
// its scan header, and its coded data, which runs to the end-of-picture
// marker in the last two bytes.
struct JpegFileLayout {
    qsizetype frameHeight = -1;
    qsizetype scan = -1;
    qsizetype data = -1;
};

bool layoutOf(const QByteArray& file, JpegFileLayout& layout)
{
    const auto byte = [&file](qsizetype at) { return std::uint8_t(file[at]); };
    const qsizetype size = file.size();
    if (size < 4 || byte(size - 2) != 0xFF || byte(size - 1) != 0xD9)
        return false;
    for (qsizetype at = 2; at + 4 <= size;) {
        if (byte(at) != 0xFF)
            return false;
        const std::uint8_t marker = byte(at + 1);
        const qsizetype length = qsizetype(byte(at + 2)) << 8 | byte(at + 3);
        if (marker == 0xC0)
            layout.frameHeight = at + 5;
        if (marker == 0xDA) {
            layout.scan = at;
            layout.data = at + 2 + length;
            return layout.frameHeight > 0 && layout.data <= size - 2;
        }
        at += 2 + length;
    }
    return false;
}

// The strips as one file, a strip at a time: the first strip's headers
// with the whole height and the restart interval, then each strip's coded
// data with a restart marker (numbered 0 to 7 in turn) between two strips.
bool writeStrip(const EncodedPiece& piece, int index, int strips, int height, int restartInterval, const ByteSink& sink,
                bool* malformed)
{
    const QByteArray file = QByteArray::fromRawData(piece.data, qsizetype(piece.size));
    JpegFileLayout layout;
    if (!layoutOf(file, layout)) {
        *malformed = true;
        return false;
    }
    const char* bytes = piece.data;
    if (index == 0) {
        QByteArray head(bytes, layout.scan);
        head[layout.frameHeight] = char(height >> 8);
        head[layout.frameHeight + 1] = char(height & 0xFF);
        const char restart[6] = {char(0xFF), char(0xDD), 0, 4, char(restartInterval >> 8),
                                 char(restartInterval & 0xFF)};
        head.append(restart, sizeof restart);
        head.append(bytes + layout.scan, layout.data - layout.scan);
        if (!sink(head.constData(), std::size_t(head.size())))
            return false;
    }
    if (!sink(bytes + layout.data, piece.size - 2 - std::size_t(layout.data)))
        return false;
    const char marker[2] = {char(0xFF), char(index + 1 < strips ? 0xD0 + index % 8 : 0xD9)};
    return sink(marker, sizeof marker);
}

} // namespace

QByteArray JpegWriter::write(const QImage& canvas, int quality, int dotsPerMeter, QString* error)
{
    return write(canvas, quality, dotsPerMeter, Options(), error);
}

QByteArray JpegWriter::write(const QImage& canvas, int quality, int dotsPerMeter, const Options& options,
                             QString* error)
{
    QByteArray file;
    const ByteSink sink = [&file](const char* bytes, std::size_t count) {
        try {
            file.append(bytes, qsizetype(count));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    QString reason;
    if (!write(canvas, quality, dotsPerMeter, options, sink, &reason)) {
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("There is not enough memory to write the picture.") : reason;
        return {};
    }
    return file;
}

bool JpegWriter::write(const QImage& canvas, int quality, int dotsPerMeter, const Options& options,
                       const ByteSink& sink, QString* error)
{
    const QString noMemory = QStringLiteral("There is not enough memory to write the picture.");
    const QString refused = QStringLiteral("The picture could not be written.");
    const auto failWith = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QImage source = CanvasBitmap::isCanvas(canvas) ? canvas : CanvasBitmap::copy(canvas);
    if (source.isNull())
        return failWith(noMemory);
    const int width = source.width();
    const int height = source.height();
    // The format's limit on each side.
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return failWith(QStringLiteral("The picture is too large for a JPEG file."));
    quality = std::clamp(quality, 1, 100);
    const int dotsPerInch = std::clamp(int(std::lround(dotsPerMeter * 0.0254)), 1, 65535);
    const auto failedPiece = [&](const EncodedPiece& piece) {
        switch (piece.failure) {
        case WriteFailure::None: return true;
        case WriteFailure::Memory: return failWith(noMemory);
        case WriteFailure::Refused: return failWith(refused);
        case WriteFailure::Encoder: break;
        }
        return failWith(QStringLiteral("The picture cannot be written as jpg: %1").arg(piece.message));
    };

    // Strips of whole block rows, a few for each thread so that they end
    // together, no more blocks each than a restart interval can count.
    const int threads = options.threads > 0 ? options.threads : std::min(kMostThreads, Processors::available());
    const int blockRows = (height + kBlockRow - 1) / kBlockRow;
    const int blocksPerRow = (width + kBlockRow - 1) / kBlockRow;
    int stripBlockRows = options.stripRows > 0 ? (options.stripRows + kBlockRow - 1) / kBlockRow
                                               : std::max(kLeastStripRows / kBlockRow,
                                                          (blockRows + threads * 4 - 1) / (threads * 4));
    if (options.stripRows <= 0)
        stripBlockRows = int(std::min<qint64>(stripBlockRows,
                                              std::max<qint64>(1, kMostStripPixels / (qint64(width) * kBlockRow))));
    stripBlockRows = std::min(stripBlockRows, kMostRestartInterval / blocksPerRow);
    const int strips = (blockRows + stripBlockRows - 1) / stripBlockRows;
    const bool split = threads > 1 && strips > 1
                       && (options.stripRows > 0 || qint64(width) * height >= kLeastPixelsForStrips);

    // Copied rows stand for the canvas's own: only where the writer reads
    // the canvas itself (not a converted copy), its rows packed.
    const bool copiesCanvas = source.constBits() == canvas.constBits()
                              && std::size_t(source.bytesPerLine()) == std::size_t(width) * 4;
    const RowCopier* const copier = options.copyRows && copiesCanvas ? &options.copyRows : nullptr;
    const std::size_t rowsBytes = std::size_t(width) * 4 * kBatch;
    if (!split) {
        LargePageArena memory(rowsBytes + std::size_t(kStreamBuffer));
        Room room;
        room.rows = memory.take(rowsBytes);
        room.output = reinterpret_cast<char*>(memory.take(std::size_t(kStreamBuffer)));
        room.outputSize = std::size_t(kStreamBuffer);
        if (!room.rows || !room.output)
            return failWith(noMemory);
        return failedPiece(encode(room, source, 0, height, quality, dotsPerInch, copier, &sink));
    }

    // Workers take strips in order; this thread writes them in order. At
    // most `ahead` strips are made before they are written, which bounds
    // the memory beside the picture.
    const int stripRows = stripBlockRows * kBlockRow;
    const int restartInterval = stripBlockRows * blocksPerRow;
    const int helpers = std::min(threads, strips);
    const int ahead = helpers + 2;
    // More than a grainy photograph takes at the usual qualities (up to 0.6
    // bytes a pixel), so a strip rarely outgrows its slot; pages the bytes
    // do not reach are never touched.
    const std::size_t slotBytes = std::size_t(
        std::clamp(qsizetype(width) * stripRows * 3 / 4, qsizetype(4096), kLargestFirstOutput));
    // All of a job's memory in one place, from the first strip to the
    // last: row buffers for each worker and this thread, a slot of bytes
    // for each strip made ahead.
    LargePageArena memory((rowsBytes + 64) * std::size_t(helpers + 1) + (slotBytes + 64) * std::size_t(ahead));
    std::vector<EncodedPiece> pieces;
    std::vector<char> ready;
    std::vector<Room> rooms; // by worker, then this thread's
    std::vector<char*> slotBuffers;
    try {
        pieces.resize(std::size_t(ahead));
        ready.resize(std::size_t(ahead), 0);
        rooms.resize(std::size_t(helpers + 1));
        slotBuffers.resize(std::size_t(ahead));
    } catch (const std::bad_alloc&) {
        return failWith(noMemory);
    }
    for (Room& room : rooms) {
        room.rows = memory.take(rowsBytes);
        if (!room.rows)
            return failWith(noMemory);
    }
    for (char*& slot : slotBuffers) {
        slot = reinterpret_cast<char*>(memory.take(slotBytes));
        if (!slot)
            return failWith(noMemory);
    }
    // The strip of a slot is made in the slot's bytes (their room, and
    // their pages, go from strip to strip).
    const auto roomFor = [&](int strip, int room) {
        Room r = rooms[std::size_t(room)];
        r.output = slotBuffers[std::size_t(strip % ahead)];
        r.outputSize = slotBytes;
        return r;
    };
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
    int written = 0;
    bool stopped = false;
    const auto work = [&](int worker) {
        for (;;) {
            int strip;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopped || next >= strips || next < written + ahead; });
                if (stopped || next >= strips)
                    return;
                strip = next++;
            }
            const int top = strip * stripRows;
            EncodedPiece piece;
            try {
                piece = encode(roomFor(strip, worker), source, top, std::min(stripRows, height - top), quality,
                               dotsPerInch, copier);
            } catch (...) {
                piece.failure = WriteFailure::Memory;
            }
            std::lock_guard lock(mutex);
            pieces[std::size_t(strip % ahead)] = std::move(piece);
            ready[std::size_t(strip % ahead)] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(std::size_t(helpers));
        for (int i = 0; i < helpers; ++i)
            workers.emplace_back(work, i);
    } catch (...) {
        // Fewer workers will do; with none, the strips are made below.
    }
    const auto stopAll = [&] {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        for (auto& worker : workers)
            worker.join();
    };
    bool ok = true;
    bool malformed = false;
    try {
        for (int strip = 0; ok && strip < strips; ++strip) {
            const std::size_t slot = std::size_t(strip % ahead);
            if (workers.empty()) {
                const int top = strip * stripRows;
                pieces[slot] = encode(roomFor(strip, helpers), source, top, std::min(stripRows, height - top),
                                      quality, dotsPerInch, copier);
            } else {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ready[slot] != 0; });
            }
            // Workers do not touch a ready slot until it is handed back.
            EncodedPiece& piece = pieces[slot];
            if (piece.failure != WriteFailure::None) {
                stopAll();
                return failedPiece(piece);
            }
            ok = writeStrip(piece, strip, strips, height, restartInterval, sink, &malformed);
            // Each strip reads its own rows only.
            if (ok && options.rowsRead)
                options.rowsRead(strip * stripRows, std::min(height, (strip + 1) * stripRows));
            std::lock_guard lock(mutex);
            piece = EncodedPiece();
            ready[slot] = 0;
            ++written;
            changed.notify_all();
        }
    } catch (...) {
        stopAll();
        return failWith(noMemory);
    }
    stopAll();
    if (malformed)
        return failWith(QStringLiteral("The picture cannot be written as jpg: the encoder's output is not as "
                                       "expected."));
    return ok || failWith(refused);
}

} // namespace platform
