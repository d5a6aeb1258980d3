/*
 * Inflates compressed input through one reused output window and hands each filled piece to a
 * sink. inflateStep does one bounded pass: it feeds input, runs zlib, checks the output-length and
 * ratio bounds before the sink sees a piece, and reports in a Step how much input it took and
 * whether zlib may still hold output. inflateInto repeats steps with no output budget until the
 * input is used up or the stream ends, and uncompressBytes gathers that output into a byte array.
 * The two static helpers build a fresh decompressor, apply the bounds and treat a stream that
 * never ended as truncated.
 */
#include "VNDataDecompressor.h"

#include "VNCompressionSupport.h"

#include <QFile>

#include <algorithm>
#include <limits>

using namespace VNCompressionSupport;

std::unique_ptr<VNDataDecompressor> VNDataDecompressor::decompressor()
{
    auto result = std::make_unique<VNDataDecompressor>();
    result->setupStream();
    return result;
}

std::optional<VNError> VNDataDecompressor::inflateStep(const char* bytes, qsizetype length, quint64 outputBudget,
    const Sink& sink, Step* step)
{
    *step = Step {};
    if (!streamReady_)
        return inflateErrorWithCode(Z_STREAM_ERROR);
    if (streamEnded_) {
        // Anything after the end of the stream is ignored.
        step->ended = true;
        // The max with 0 keeps a negative length from being reported as consumed input.
        step->consumed = std::max<qsizetype>(length, 0);
        return std::nullopt;
    }
    // One output window, kept between steps: each piece is bounded whatever
    // the ratio of the data.
    if (window_.empty())
        window_.resize(static_cast<size_t>(MaximumOutputPiece));
    const qsizetype window = qsizetype(window_.size());
    if (!bytes)
        length = 0;
    // zlib starts this step with no input of its own; the loop hands it this call's bytes from
    // offset onward.
    zStream_.next_in = nullptr;
    zStream_.avail_in = 0;
    qsizetype offset = 0;
    // Input actually consumed is what was handed to zlib minus what it has not read yet: offset
    // 1000 with avail_in 200 gives 800.
    const auto taken = [&] { return offset - static_cast<qsizetype>(zStream_.avail_in); };
    const auto stop = [&](bool pending) {
        step->consumed = taken();
        step->outputPending = pending;
        // zlib must not keep a pointer into the caller's bytes.
        zStream_.next_in = nullptr;
        zStream_.avail_in = 0;
        return std::nullopt;
    };
    for (;;) {
        feedInput(bytes, length, &offset);
        qsizetype produced = 0;
        const int status = runInto(window_.data(), window, Z_NO_FLUSH, &produced);
        if (produced > 0) {
            // The bound is checked against total_out, which counts across all steps, and before
            // the sink is called, so the piece that crosses the bound never reaches the sink.
            if (maximumOutputLength_ > 0 && zStream_.total_out > maximumOutputLength_)
                return VNCompressionSupport::error(
                    QStringLiteral("Decompression of data failed because the output exceeds %1 bytes").arg(maximumOutputLength_));
            // Integer division, with total_in floored at 1 against division by zero. With
            // ratioFloor 1 MiB and maximumRatio 100, 10 MiB out from 50 KiB in gives 204, which is
            // more than 100, so it fails.
            if (maximumRatio_ > 0 && zStream_.total_out > ratioFloor_ && zStream_.total_out / std::max<uLong>(zStream_.total_in, 1) > maximumRatio_)
                return VNCompressionSupport::error(
                    QStringLiteral("Decompression of data failed because the output is more than %1 times the input").arg(maximumRatio_));
            if (auto failure = sink(reinterpret_cast<const char*>(window_.data()), produced))
                return failure;
            step->produced += quint64(produced);
        }
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            step->ended = true;
            // At the end, the rest of the input counts as consumed (offset set to length, avail_in
            // zeroed), so bytes after the stream are skipped, as in the streamEnded_ branch.
            offset = length;
            zStream_.avail_in = 0;
            return stop(false);
        }
        const bool inputDone = offset >= length && zStream_.avail_in == 0;
        const bool windowFull = zStream_.avail_out == 0;
        if (status == Z_OK) {
            // A full window may leave output pending inside zlib even when
            // all input is in.
            if (!windowFull && inputDone)
                return stop(false);
            // The budget is checked only after a pass through the window, so a step may overshoot
            // it by less than one window. outputPending then tells the caller that zlib may still
            // hold output.
            if (step->produced >= outputBudget)
                return stop(windowFull);
            continue;
        }
        // No progress possible with all input in: the stream waits for the
        // next chunk.
        if (status == Z_BUF_ERROR && inputDone)
            return stop(false);
        // Any other status, such as corrupt data or a memory failure, fails the step with that
        // zlib code.
        return inflateErrorWithCode(status);
    }
}

std::optional<VNError> VNDataDecompressor::inflateInto(const char* bytes, qsizetype length, const Sink& sink)
{
    Step step;
    do {
        if (auto failure = inflateStep(bytes, length, std::numeric_limits<quint64>::max(), sink, &step))
            return failure;
        // Move past what the step took. With an unlimited budget the loop goes on while input
        // remains or zlib has output pending.
        bytes += step.consumed;
        length -= step.consumed;
    } while (!step.ended && (length > 0 || step.outputPending));
    return std::nullopt;
}

std::optional<QByteArray> VNDataDecompressor::uncompressBytes(const char* bytes, qsizetype length, VNError* error)
{
    if (!bytes || length <= 0)
        return std::nullopt;
    // The size given to gather is the input length plus half, capped at MaximumWindow: 1000 input
    // bytes give 1500.
    return gather(std::min(length + length / 2, MaximumWindow), error,
        [&](const Sink& sink) { return inflateInto(bytes, length, sink); });
}

std::optional<QByteArray> VNDataDecompressor::uncompressData(const QByteArray& data, VNError* error, quint64 maximumOutputLength,
    quint64 maximumRatio, quint64 ratioFloor)
{
    if (data.isEmpty())
        return std::nullopt;
    auto decompressor = VNDataDecompressor::decompressor();
    // Bounds are set before any input is fed, so the first piece is already checked.
    decompressor->setMaximumOutputLength(maximumOutputLength);
    decompressor->setMaximumRatio(maximumRatio, ratioFloor);
    std::optional<QByteArray> result = decompressor->uncompressBytes(data.constData(), data.size(), error);
    // The whole input is here: a stream that did not end was cut short.
    if (result && !decompressor->streamEnded_) {
        // Truncation is reported as Z_BUF_ERROR, and the partial output is dropped.
        VNError::report(error, inflateErrorWithCode(Z_BUF_ERROR));
        return std::nullopt;
    }
    return result;
}

bool VNDataDecompressor::uncompressDataFromFile(const QString& sourcePath, const QString& destinationPath,
    VNError* error, quint64 maximumOutputLength, quint64 maximumRatio, quint64 ratioFloor)
{
    QFile destination(destinationPath);
    if (!openDestination(Direction::Inflate, sourcePath, destination, error))
        return false;
    auto decompressor = VNDataDecompressor::decompressor();
    decompressor->setMaximumOutputLength(maximumOutputLength);
    decompressor->setMaximumRatio(maximumRatio, ratioFloor);
    return decompressor->passFile(sourcePath, destination, error,
        [&](const char* bytes, qsizetype length, const Sink& write) { return decompressor->inflateInto(bytes, length, write); },
        [&](bool readAny, const Sink&) -> std::optional<VNError> {
            // The whole source was read: a stream that did not end was cut
            // short.
            if (readAny && !decompressor->streamEnded_)
                return inflateErrorWithCode(Z_BUF_ERROR);
            return std::nullopt;
        });
}
