#include "VNDataCompressor.h"

#include "VNCompressionSupport.h"

#include <QFile>

#include <algorithm>
#include <vector>

using namespace VNCompressionSupport;

std::unique_ptr<VNDataCompressor> VNDataCompressor::compressor()
{
    auto result = std::make_unique<VNDataCompressor>();
    result->setupStream();
    return result;
}

std::optional<VNError> VNDataCompressor::deflateInto(const char* bytes, qsizetype length, bool finish, const Sink& sink)
{
    if (!streamReady_)
        return deflateErrorWithCode(Z_STREAM_ERROR);
    // Output passes through a window of its own size, so a chunk of any
    // length, a single byte included, always has room to make progress.
    const qsizetype window = std::clamp(length / 2, MinimumWindow, MaximumWindow);
    std::vector<Bytef> output(static_cast<size_t>(window));
    qsizetype offset = 0;
    for (;;) {
        feedInput(bytes, length, &offset);
        const bool allInputGiven = offset >= length;
        qsizetype produced = 0;
        const int status = runInto(output.data(), window, finish && allInputGiven ? Z_FINISH : Z_NO_FLUSH, &produced);
        if (produced > 0) {
            if (auto failure = sink(reinterpret_cast<const char*>(output.data()), produced))
                return failure;
        }
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            return std::nullopt;
        }
        const bool inputDone = allInputGiven && zStream_.avail_in == 0;
        if (status == Z_OK) {
            if (zStream_.avail_out == 0 || !inputDone || finish)
                continue;
            return std::nullopt;
        }
        // Without finishing, "no progress possible" only means that all
        // input went into zlib's own buffers.
        if (status == Z_BUF_ERROR && inputDone && !finish)
            return std::nullopt;
        return deflateErrorWithCode(status);
    }
}

std::optional<QByteArray> VNDataCompressor::compressBytes(const char* bytes, qsizetype length, VNError* error, bool shouldFinish)
{
    if (!bytes || length <= 0) {
        // An empty last chunk still closes a stream that took input.
        if (!(shouldFinish && streamReady_ && zStream_.total_in > 0 && !streamEnded_))
            return std::nullopt;
        bytes = nullptr;
        length = 0;
    }
    return gather(std::clamp(length / 2, qsizetype(64), MaximumWindow), error,
        [&](const Sink& sink) { return deflateInto(bytes, length, shouldFinish, sink); });
}

std::optional<QByteArray> VNDataCompressor::compressData(const QByteArray& data, VNError* error)
{
    if (data.isEmpty())
        return std::nullopt;
    auto compressor = VNDataCompressor::compressor();
    return compressor->compressBytes(data.constData(), data.size(), error, true);
}

bool VNDataCompressor::compressDataFromFile(const QString& sourcePath, const QString& destinationPath, VNError* error)
{
    QFile destination(destinationPath);
    if (!openDestination(Direction::Deflate, sourcePath, destination, error))
        return false;
    auto compressor = VNDataCompressor::compressor();
    bool lastChunkFull = false;
    return compressor->passFile(sourcePath, destination, error,
        [&](const char* bytes, qsizetype length, const Sink& write) {
            lastChunkFull = length == FileChunkSize;
            return compressor->deflateInto(bytes, length, !lastChunkFull, write);
        },
        [&](bool readAny, const Sink& write) -> std::optional<VNError> {
            // A source whose size is a multiple of the chunk size ended on a
            // chunk that did not finish the stream.
            if (readAny && lastChunkFull)
                return compressor->deflateInto(nullptr, 0, true, write);
            return std::nullopt;
        });
}
