// Inflating gzip bodies without holding the request's thread: a chunk read
// while inflating as bytes come, and a body kept compressed until the end,
// are inflated a bounded amount per turn of the thread, so that a body of
// any ratio leaves the other requests on the thread moving.
#include "VNHTTPRequest.h"

#include "VNCompressionSupport.h"
#include "VNDataDecompressor.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <cstring>

// A body kept compressed (in memory or in the temporary download file),
// inflated at the end into memory or into the download destination.
struct VNHTTPRequest::FinalInflation {
    std::unique_ptr<VNDataDecompressor> decompressor;
    bool toFile = false;
    bool wroteDownloadFile = false;
    // The input: the raw body in memory, or the file read in chunks.
    QByteArray input;
    qsizetype offset = 0;
    QFile source;
    bool readAny = false;
    bool sourceAtEnd = false;
    bool outputPending = false;
    // The output: a file, or pieces in memory joined at the end, a bounded
    // amount per turn, into one buffer of the final size (growing one
    // buffer would copy all of it again and again).
    QFile destination;
    QList<QByteArray> pieces;
    qsizetype total = 0;
    bool assembling = false;
    QByteArray assembled;
    qsizetype nextPiece = 0;
    qsizetype assembledAt = 0;
    // The pieces are the body inflated as it came, which becomes the raw
    // body; else they are the inflated form of the raw body.
    bool intoRawBody = false;
    QString sourcePath, destinationPath;

    // Copies pieces into the buffer; true once all are in.
    bool assembleStep(quint64 budget)
    {
        if (!assembling) {
            assembled = QByteArray(total, Qt::Uninitialized);
            assembling = true;
            nextPiece = 0;
            assembledAt = 0;
        }
        quint64 copied = 0;
        while (nextPiece < pieces.size() && copied < budget) {
            QByteArray& piece = pieces[nextPiece];
            std::memcpy(assembled.data() + assembledAt, piece.constData(), size_t(piece.size()));
            assembledAt += piece.size();
            copied += quint64(piece.size());
            piece = QByteArray();
            ++nextPiece;
        }
        return nextPiece >= pieces.size();
    }

    std::optional<VNError> readFailure()
    {
        return VNCompressionSupport::error(
            QStringLiteral("Decompression of %1 failed because we were unable to read from the source data file").arg(sourcePath),
            &source);
    }
    std::optional<VNError> writeFailure()
    {
        return VNCompressionSupport::error(
            QStringLiteral("Decompression of %1 failed because we were unable to write to the destination data file at %2")
                .arg(sourcePath, destinationPath),
            &destination);
    }
};

// ---- inflating as bytes come ----

bool VNHTTPRequest::hasPendingInflation() const
{
    return m_dataDecompressor && (m_pendingInflationOffset < m_pendingInflationInput.size() || m_inflaterHoldsOutput);
}

bool VNHTTPRequest::inflatePendingInput(quint64& budget)
{
    while (hasPendingInflation() && budget > 0) {
        VNDataDecompressor::Step step;
        const std::optional<VNError> failure = m_dataDecompressor->inflateStep(
            m_pendingInflationInput.constData() + m_pendingInflationOffset, m_pendingInflationInput.size() - m_pendingInflationOffset,
            budget, [this](const char* bytes, qsizetype length) { return deliverInflatedPiece(bytes, length); }, &step);
        if (failure) {
            dropPendingInflation();
            if (!m_complete) {
                m_connectionCanBeReused = false;
                cancelLoad();
                failWithError(*failure);
            }
            return false;
        }
        m_pendingInflationOffset += step.consumed;
        m_inflaterHoldsOutput = step.outputPending;
        budget -= std::min(budget, step.produced);
        // Inflating is the request at work, not a silent server.
        m_lastActivityTime = now();
        if (m_pendingInflationOffset >= m_pendingInflationInput.size() && !m_inflaterHoldsOutput) {
            m_pendingInflationInput.clear();
            m_pendingInflationOffset = 0;
        }
    }
    return true;
}

std::optional<VNError> VNHTTPRequest::deliverInflatedPiece(const char* bytes, qsizetype length)
{
    if (length <= 0)
        return std::nullopt;
    if (wantsReceivedData()) {
        sendDataReceivedCallback(QByteArray(bytes, length));
        return std::nullopt;
    }
    if (m_downloadDestinationPath.isEmpty()) {
        // The decompressor's bound is the memory bound here.
        m_inflatedPieces.append(QByteArray(bytes, length));
        return std::nullopt;
    }
    if (m_inflatedFileDownloadOutputStream && m_inflatedFileDownloadOutputStream->write(bytes, length) == length)
        return std::nullopt;
    return requestError(FileManagementError, QStringLiteral("Failed to write to file at path '%1'").arg(m_downloadDestinationPath));
}

// The next step runs from a fresh turn of the request's thread, after
// whatever else waits there.
void VNHTTPRequest::postInflationStep()
{
    if (m_inflationStepPosted)
        return;
    m_inflationStepPosted = true;
    std::weak_ptr<VNHTTPRequest> weak = std::static_pointer_cast<VNHTTPRequest>(shared_from_this());
    performOnRequestThread([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_lock);
            self->m_inflationStepPosted = false;
        }
        self->handleNetworkEvent(Stream::HasBytesAvailable);
    });
}

void VNHTTPRequest::dropPendingInflation()
{
    m_pendingInflationInput.clear();
    m_pendingInflationOffset = 0;
    m_inflaterHoldsOutput = false;
    m_endWaitsForInflation = false;
    m_dataDecompressor.reset();
    m_inflatedPieces.clear();
    if (auto job = std::exchange(m_finalInflation, nullptr)) {
        // What was inflated before the request stopped is no download.
        if (job->toFile) {
            job->destination.close();
            QFile::remove(job->destinationPath);
        }
    }
}

// ---- inflating at the end ----

bool VNHTTPRequest::startFinalInflation(bool wroteDownloadFile)
{
    if (m_needsRedirect || m_authenticationNeeded != 0 || !isResponseCompressed())
        return false;
    const bool toFile = !m_downloadDestinationPath.isEmpty();
    if (!m_shouldWaitToInflateCompressedResponses) {
        // Inflated as it came: what is left is to join the pieces.
        if (toFile || m_inflatedPieces.isEmpty())
            return false;
        auto job = std::make_shared<FinalInflation>();
        job->intoRawBody = true;
        job->pieces = std::exchange(m_inflatedPieces, {});
        for (const QByteArray& piece : std::as_const(job->pieces))
            job->total += piece.size();
        m_finalInflation = job;
        postInflationStep();
        return true;
    }
    if (toFile && !wroteDownloadFile && m_partialDownloadSize == 0)
        return false;
    if (!toFile && (m_rawResponseData.isEmpty() || m_inflatedFromSize == m_rawResponseData.size()))
        return false;

    auto job = std::make_shared<FinalInflation>();
    job->toFile = toFile;
    job->wroteDownloadFile = wroteDownloadFile;
    job->decompressor = VNDataDecompressor::decompressor();
    job->decompressor->setMaximumRatio(MaximumInflationRatio, InflationRatioFloor);
    if (!toFile) {
        job->decompressor->setMaximumOutputLength(m_maxResponseBodySize);
        job->input = m_rawResponseData;
        m_inflatedResponseData.reset();
        m_inflationError.reset();
        m_finalInflation = job;
        postInflationStep();
        return true;
    }

    job->decompressor->setMaximumOutputLength(m_maxInflatedBodySize);
    job->sourcePath = m_temporaryFileDownloadPath;
    job->destinationPath = m_downloadDestinationPath;
    VNError error;
    if (!removeFileAtPath(m_downloadDestinationPath, &error)) {
        finishStreamComplete(wroteDownloadFile, error, true);
        return true;
    }
    job->destination.setFileName(job->destinationPath);
    job->source.setFileName(job->sourcePath);
    std::optional<VNError> failure;
    // Truncating the destination first would destroy a source that is the
    // same file.
    if (VNCompressionSupport::sameFile(job->sourcePath, job->destinationPath)
        || !job->destination.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failure = VNCompressionSupport::error(
            QStringLiteral("Decompression of %1 failed because we were to create a file at %2").arg(job->sourcePath, job->destinationPath));
    else if (!QFileInfo::exists(job->sourcePath))
        failure = VNCompressionSupport::error(QStringLiteral("Decompression of %1 failed the file does not exist").arg(job->sourcePath));
    else if (!job->source.open(QIODevice::ReadOnly))
        failure = job->readFailure();
    if (failure) {
        job->destination.close();
        finishStreamComplete(wroteDownloadFile, failure, true);
        return true;
    }
    m_finalInflation = job;
    postInflationStep();
    return true;
}

void VNHTTPRequest::runFinalInflationStep()
{
    const std::shared_ptr<FinalInflation> job = m_finalInflation;
    if (!job)
        return;
    const auto finish = [&](std::optional<VNError> failure) {
        m_finalInflation.reset();
        if (job->toFile) {
            if (!failure && !job->destination.flush())
                failure = job->writeFailure();
            job->destination.close();
            job->source.close();
            finishStreamComplete(job->wroteDownloadFile, failure, true);
            return;
        }
        if (job->intoRawBody) {
            m_rawResponseData = std::move(job->assembled);
            finishStreamComplete(false, std::nullopt, false);
            return;
        }
        m_inflatedFromSize = m_rawResponseData.size();
        m_inflationError = failure;
        if (failure)
            m_inflatedResponseData.reset();
        else
            m_inflatedResponseData = std::move(job->assembled);
        finishStreamComplete(false, std::nullopt, false);
    };
    if (job->assembling || job->intoRawBody) {
        if (job->assembleStep(InflationStepBytes))
            finish(std::nullopt);
        else
            postInflationStep();
        return;
    }
    const VNDataDecompressor::Sink sink = [&](const char* bytes, qsizetype length) -> std::optional<VNError> {
        if (!job->toFile) {
            job->pieces.append(QByteArray(bytes, length));
            job->total += length;
            return std::nullopt;
        }
        if (job->destination.write(bytes, length) == length)
            return std::nullopt;
        return job->writeFailure();
    };

    // Inflated whole: a file is complete; pieces in memory are joined next,
    // from the next turn on.
    const auto done = [&](std::optional<VNError> failure) {
        if (failure || job->toFile) {
            finish(failure);
            return;
        }
        job->assembling = false;
        job->assembleStep(0);
        postInflationStep();
    };
    quint64 budget = InflationStepBytes;
    while (budget > 0) {
        if (!job->outputPending && job->offset >= job->input.size() && !job->sourceAtEnd) {
            if (job->toFile) {
                job->input.resize(qsizetype(VNCompressionSupport::FileChunkSize));
                const qint64 count = job->source.read(job->input.data(), VNCompressionSupport::FileChunkSize);
                if (count < 0) {
                    finish(job->readFailure());
                    return;
                }
                job->input.resize(qsizetype(count));
                job->offset = 0;
                job->sourceAtEnd = count == 0;
                job->readAny = job->readAny || count > 0;
            } else {
                job->sourceAtEnd = true;
                job->readAny = !job->input.isEmpty();
            }
        }
        if (job->sourceAtEnd && !job->outputPending && job->offset >= job->input.size()) {
            // The whole source was read: a stream that did not end was cut
            // short.
            if (job->readAny && !job->decompressor->streamEnded()) {
                finish(VNDataDecompressor::inflateErrorWithCode(Z_BUF_ERROR));
                return;
            }
            done(std::nullopt);
            return;
        }
        VNDataDecompressor::Step step;
        if (std::optional<VNError> failure = job->decompressor->inflateStep(
                job->input.constData() + job->offset, job->input.size() - job->offset, budget, sink, &step)) {
            finish(failure);
            return;
        }
        job->offset += step.consumed;
        job->outputPending = step.outputPending;
        budget -= std::min(budget, step.produced);
        if (step.ended) {
            // Anything after the end of the stream is ignored.
            done(std::nullopt);
            return;
        }
    }
    postInflationStep();
}
