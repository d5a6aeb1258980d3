/*
 * Drives one zlib deflate or inflate stream for the gzip compressor and decompressor. setupStream
 * must run before any feedInput or runInto; passFile and the destructor close the stream again,
 * and closeStream does nothing on a stream that is not ready. Callers loop feedInput then runInto,
 * and gather or passFile decide where the produced bytes go: a growing QByteArray, or a
 * destination file through a Sink.
 */
#include "VNZlibStream.h"

#include "VNCompressionSupport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

using namespace VNCompressionSupport;

VNZlibStream::~VNZlibStream()
{
    closeStream();
}

std::optional<VNError> VNZlibStream::setupStream()
{
    // Calling it again on a ready stream changes nothing, so a second call cannot reset a stream
    // part-way through.
    if (streamReady_)
        return std::nullopt;
    zStream_.next_in = nullptr;
    zStream_.avail_in = 0;
    // Null allocator fields make zlib use its default allocation functions.
    zStream_.zalloc = Z_NULL;
    zStream_.zfree = Z_NULL;
    zStream_.opaque = Z_NULL;
    // Window bits 31: a 32 KiB window with the gzip wrapper. Window bits 47:
    // a 32 KiB window, gzip or zlib header detected.
    const int status = direction_ == Direction::Deflate
        ? deflateInit2(&zStream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY)
        : inflateInit2(&zStream_, 47);
    if (status != Z_OK)
        return errorWithCode(direction_, status);
    streamReady_ = true;
    streamEnded_ = false;
    return std::nullopt;
}

std::optional<VNError> VNZlibStream::closeStream()
{
    if (!streamReady_)
        return std::nullopt;
    // Cleared before the end call, so even a failing end leaves the object not ready and the
    // destructor will not end it twice.
    streamReady_ = false;
    const int status = direction_ == Direction::Deflate ? deflateEnd(&zStream_) : inflateEnd(&zStream_);
    if (status != Z_OK)
        return errorWithCode(direction_, status);
    return std::nullopt;
}

QString VNZlibStream::action(Direction direction)
{
    return direction == Direction::Deflate ? QStringLiteral("Compression") : QStringLiteral("Decompression");
}

VNError VNZlibStream::errorWithCode(Direction direction, int code)
{
    return VNCompressionSupport::error(QStringLiteral("%1 of data failed with code %2").arg(action(direction)).arg(code));
}

void VNZlibStream::feedInput(const char* bytes, qsizetype length, qsizetype* offset)
{
    // Does nothing while zlib still holds unread input, so those bytes are never dropped, or once
    // every byte has been handed over. Example: length 10 and *offset 4 give a piece of min(6,
    // MaximumPiece), and *offset moves on by that piece.
    if (zStream_.avail_in != 0 || *offset >= length)
        return;
    const qsizetype piece = std::min(length - *offset, MaximumPiece);
    zStream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes + *offset));
    zStream_.avail_in = static_cast<uInt>(piece);
    *offset += piece;
}

int VNZlibStream::runInto(Bytef* window, qsizetype size, int flush, qsizetype* produced)
{
    zStream_.next_out = window;
    zStream_.avail_out = static_cast<uInt>(size);
    const int status = direction_ == Direction::Deflate ? deflate(&zStream_, flush) : inflate(&zStream_, flush);
    // Z_BUF_ERROR only means no progress was possible, not a broken stream, so the window still
    // counts. Example: a 16384-byte window left with avail_out 1000 produced 15384 bytes.
    const bool wrote = status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR;
    *produced = wrote ? size - static_cast<qsizetype>(zStream_.avail_out) : 0;
    return status;
}

std::optional<QByteArray> VNZlibStream::gather(qsizetype reserve, VNError* error, const Pass& pass)
{
    QByteArray result;
    result.reserve(reserve);
    const std::optional<VNError> failure = pass([&result](const char* produced, qsizetype count) -> std::optional<VNError> {
        result.append(produced, count);
        return std::nullopt;
    });
    // Whatever was gathered before the failure is dropped.
    if (failure) {
        VNError::report(error, *failure);
        return std::nullopt;
    }
    return result;
}

bool VNZlibStream::openDestination(Direction direction, const QString& sourcePath, QFile& destination, VNError* error)
{
    // The same-file check comes before opening, because opening with Truncate would empty a source
    // that is also the destination.
    if (sameFile(sourcePath, destination.fileName()) || !destination.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        VNError::report(error, VNCompressionSupport::error(QStringLiteral("%1 of %2 failed because we were to create a file at %3")
                                                               .arg(action(direction), sourcePath, destination.fileName())));
        return false;
    }
    if (!QFileInfo::exists(sourcePath)) {
        VNError::report(error,
            VNCompressionSupport::error(QStringLiteral("%1 of %2 failed the file does not exist").arg(action(direction), sourcePath)));
        return false;
    }
    return true;
}

bool VNZlibStream::passFile(const QString& sourcePath, QFile& destination, VNError* error, const ChunkPass& chunk,
    const FinishPass& finish)
{
    QFile source(sourcePath);
    const bool sourceOpen = source.open(QIODevice::ReadOnly);
    const auto readFailure = [&] {
        closeStream();
        VNError::report(error, VNCompressionSupport::error(
            QStringLiteral("%1 of %2 failed because we were unable to read from the source data file").arg(action(direction_), sourcePath),
            &source));
        return false;
    };
    if (!sourceOpen)
        return readFailure();

    const auto writeFailure = [&] {
        return VNCompressionSupport::error(
            QStringLiteral("%1 of %2 failed because we were unable to write to the destination data file at %3")
                .arg(action(direction_), sourcePath, destination.fileName()),
            &destination);
    };
    const Sink write = [&](const char* bytes, qsizetype length) -> std::optional<VNError> {
        if (destination.write(bytes, length) == length)
            return std::nullopt;
        return writeFailure();
    };
    const auto fail = [&](const VNError& failure) {
        closeStream();
        VNError::report(error, failure);
        return false;
    };

    std::vector<char> buffer(static_cast<size_t>(FileChunkSize));
    bool readAny = false;
    // Re-checked before each chunk: a stream that is not ready, or stops being ready, ends the
    // loop with false.
    while (streamReady_) {
        const qint64 count = source.read(buffer.data(), FileChunkSize);
        if (count < 0)
            return readFailure();
        // A read of zero bytes is the end of the source: finish may write the stream's tail, the
        // flush surfaces buffered write errors before the files close, and the stream is closed
        // last, with its own error reported.
        if (count == 0) {
            if (std::optional<VNError> failure = finish(readAny, write))
                return fail(*failure);
            if (!destination.flush())
                return fail(writeFailure());
            source.close();
            destination.close();
            if (std::optional<VNError> closeFailure = closeStream()) {
                VNError::report(error, *closeFailure);
                return false;
            }
            return true;
        }
        readAny = true;
        if (std::optional<VNError> failure = chunk(buffer.data(), count, write))
            return fail(*failure);
    }
    return false;
}
