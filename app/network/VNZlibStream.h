#pragma once

#include "VNError.h"

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <functional>
#include <optional>

class QFile;

// The zlib stream under the gzip compressor and decompressor: its set-up and
// tear-down, and what both do alike around their own deflate or inflate
// loop (feeding input in pieces zlib can count, gathering output in memory,
// passing a file through in chunks). Failures are VNHTTPRequestErrorDomain
// errors with code 11; nothing throws. One thread at a time per object.
class VNZlibStream {
public:
    // Takes output as it comes; an error it answers stops the work with that
    // error.
    using Sink = std::function<std::optional<VNError>(const char* bytes, qsizetype length)>;

    VNZlibStream(const VNZlibStream&) = delete;
    VNZlibStream& operator=(const VNZlibStream&) = delete;

    bool streamReady() const { return streamReady_; }
    std::optional<VNError> setupStream();
    std::optional<VNError> closeStream();

protected:
    enum class Direction { Deflate, Inflate };

    explicit VNZlibStream(Direction direction)
        : direction_(direction)
    {
    }
    ~VNZlibStream(); // closes a ready stream

    // "Compression" or "Decompression": how every error message begins.
    static QString action(Direction direction);
    static VNError errorWithCode(Direction direction, int code);

    // Once zlib has used up its input, gives it the next piece of the bytes
    // from *offset on, no larger than zlib's counters hold.
    void feedInput(const char* bytes, qsizetype length, qsizetype* offset);
    // One deflate or inflate call that writes into the window; *produced is
    // what it wrote there, 0 when the status is a failure.
    int runInto(Bytef* window, qsizetype size, int flush, qsizetype* produced);

    // What pass gives its sink, gathered in memory (reserve: a first guess of
    // its size). Null with *error when pass fails.
    using Pass = std::function<std::optional<VNError>(const Sink& sink)>;
    static std::optional<QByteArray> gather(qsizetype reserve, VNError* error, const Pass& pass);

    // Opens the destination of a file pass from sourcePath. Truncating it
    // first would destroy a source that is the same file: that is refused,
    // and so is a source that does not exist, with *error.
    static bool openDestination(Direction direction, const QString& sourcePath, QFile& destination, VNError* error);
    // Passes the file at sourcePath through this stream in chunks of
    // FileChunkSize bytes: chunk takes each with a sink that writes to
    // destination, finish runs once the whole source is read (readAny: it
    // was not empty). The stream is closed when the pass ends, however it
    // ends; a stream that is not ready passes nothing and fails.
    using ChunkPass = std::function<std::optional<VNError>(const char* bytes, qsizetype length, const Sink& sink)>;
    using FinishPass = std::function<std::optional<VNError>(bool readAny, const Sink& sink)>;
    bool passFile(const QString& sourcePath, QFile& destination, VNError* error, const ChunkPass& chunk,
        const FinishPass& finish);

    bool streamReady_ = false;
    bool streamEnded_ = false;
    z_stream zStream_ {};

private:
    Direction direction_;
};
