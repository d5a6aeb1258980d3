// gzip in memory and file to file, in chunks of any size, and failures.
#include "VNDataCompressor.h"
#include "VNDataDecompressor.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Tests gzip compression and decompression through VNDataCompressor and VNDataDecompressor: whole
// buffers in memory, streams fed in chunks, bounded inflate steps and file to file. Inputs come
// from seeded generators, so every run sees the same bytes. zlib's own compress2 builds the
// zlib-wrapped inputs, so the decompressor's format detection is checked against an independent
// encoder. Failure cases compare the VNError domain, code and exact message, including zlib's
// numeric return codes. Streaming tests finish the compressor with an empty final chunk before
// decompressing what it produced; ChunkSize is 262144 bytes, 256 KiB.
constexpr qsizetype ChunkSize = 262144;

// The fixed seed makes the bytes repeat from run to run, and each byte is drawn from 0..255, so
// this data barely compresses; Qt::Uninitialized skips zero-filling a buffer whose every byte is
// then overwritten.
QByteArray randomBytes(qsizetype size, quint32 seed = 7)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Half random, half repetitive: compresses, but not to nothing.
QByteArray mixedBytes(qsizetype size)
{
    // This uses the same default seed as randomBytes, so mixedBytes(n) and randomBytes(n) share
    // every odd-indexed byte.
    QByteArray bytes = randomBytes(size);
    // Every even index becomes 'a'; for size 5 that is indices 0, 2 and 4.
    for (qsizetype i = 0; i < size; i += 2)
        bytes[i] = 'a';
    return bytes;
}

// Builds a zlib-format stream, with a 2-byte header and an Adler-32 trailer instead of gzip's, so
// tests can check that the decompressor also accepts this wrapper.
QByteArray zlibWrapped(const QByteArray& data)
{
    // compressBound gives the worst-case output size, so compress2 cannot run out of room;
    // compress2 writes the real size back through the same variable, and the buffer is shrunk to
    // it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    // Level 6 is zlib's default balance between speed and size.
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
        static_cast<uLong>(data.size()), 6);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Succeeds only if the file opened and every byte was written; WriteOnly truncates an existing
    // file, which later tests rely on when they reuse one path.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing output compares unequal to any
    // non-empty input.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isGzip(const QByteArray& data)
{
    // A gzip member needs at least a 10-byte header and an 8-byte trailer, hence 18; 0x1f 0x8b are
    // the gzip magic bytes.
    return data.size() >= 18 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b;
}

// Sizes around the 16 KiB output window and the 256 KiB file chunk.
const qsizetype RoundTripSizes[] = { 1, 2, 100, 16383, 16384, 16385, 32768, 65536, ChunkSize - 1, ChunkSize, ChunkSize + 1, 2 * ChunkSize };

} // namespace

TEST(VNDataCompression, EmptyInputGivesNothingWithoutError)
{
    // The error starts with a sentinel domain, so the test can show that empty input returns no
    // result without writing an error.
    VNError error = VNError::make("untouched", 1);
    EXPECT_FALSE(VNDataCompressor::compressData(QByteArray(), &error));
    EXPECT_FALSE(VNDataDecompressor::uncompressData(QByteArray(), &error));
    EXPECT_EQ(error.domain, "untouched");
}

TEST(VNDataCompression, InMemoryRoundTrip)
{
    for (qsizetype size : RoundTripSizes) {
        // All-zero, random and mixed inputs give the compressor its best, worst and middle cases
        // at every size.
        for (const QByteArray& input : { QByteArray(size, '\0'), randomBytes(size), mixedBytes(size) }) {
            SCOPED_TRACE(size);
            VNError error;
            std::optional<QByteArray> packed = VNDataCompressor::compressData(input, &error);
            ASSERT_TRUE(packed) << error.message.toStdString();
            // Even a 1-byte input must come out as a full gzip member.
            EXPECT_TRUE(isGzip(*packed));
            std::optional<QByteArray> unpacked = VNDataDecompressor::uncompressData(*packed, &error);
            ASSERT_TRUE(unpacked) << error.message.toStdString();
            EXPECT_EQ(*unpacked, input);
        }
    }
}

TEST(VNDataCompression, ChunksOfAnySize)
{
    const QByteArray input = mixedBytes(70000);
    for (qsizetype chunk : { 1, 3, 4096, 65536 }) {
        SCOPED_TRACE(chunk);
        auto compressor = VNDataCompressor::compressor();
        QByteArray packed;
        VNError error;
        for (qsizetype offset = 0; offset < input.size(); offset += chunk) {
            // The last slice is shorter; with chunk 4096 and 70000 bytes, the final call gets
            // 70000 - 17 * 4096 = 368 bytes.
            auto piece = compressor->compressBytes(input.constData() + offset, std::min(chunk, input.size() - offset), &error, false);
            ASSERT_TRUE(piece) << error.message.toStdString();
            packed += *piece;
        }
        // An empty finishing chunk writes the end of the stream.
        auto tail = compressor->compressBytes(nullptr, 0, &error, true);
        ASSERT_TRUE(tail);
        packed += *tail;

        auto decompressor = VNDataDecompressor::decompressor();
        QByteArray unpacked;
        // The packed stream goes back in the same slice sizes, so with chunk 1 the decompressor
        // must carry header, body and trailer state across single-byte calls.
        for (qsizetype offset = 0; offset < packed.size(); offset += chunk) {
            auto piece = decompressor->uncompressBytes(packed.constData() + offset, std::min(chunk, packed.size() - offset), &error);
            ASSERT_TRUE(piece) << error.message.toStdString();
            unpacked += *piece;
        }
        EXPECT_EQ(unpacked, input);
    }
}

TEST(VNDataCompression, ZlibWrappedInputIsDetected)
{
    for (qsizetype size : { qsizetype(1), qsizetype(5000), ChunkSize }) {
        const QByteArray input = mixedBytes(size);
        VNError error;
        // zlibWrapped output has no gzip magic, yet uncompressData must still return the original
        // bytes, for sizes from 1 byte up to a full ChunkSize.
        auto unpacked = VNDataDecompressor::uncompressData(zlibWrapped(input), &error);
        ASSERT_TRUE(unpacked) << error.message.toStdString();
        EXPECT_EQ(*unpacked, input);
    }
}

TEST(VNDataCompression, CorruptInputFailsWithError)
{
    // Every damaged case below is cut from this good stream.
    const QByteArray packed = *VNDataCompressor::compressData(mixedBytes(50000));
    QByteArray flipped = packed;
    // Bytes 20 to 59 lie past the 10-byte gzip header, so the header still parses and the failure
    // comes from the deflate body.
    for (qsizetype i = 20; i < 60; ++i)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    QByteArray badChecksum = packed;
    // The gzip trailer is a CRC-32 followed by the input length, four bytes each; index size - 6
    // falls inside the CRC, so the body inflates but the check fails.
    badChecksum[badChecksum.size() - 6] = static_cast<char>(badChecksum[badChecksum.size() - 6] ^ 1);

    struct Case {
        const char* what;
        QByteArray data;
        // This is the zlib return code the message must contain: Z_DATA_ERROR for bad content,
        // Z_BUF_ERROR when the input ends before the stream does.
        int zlibCode;
    };
    const Case cases[] = {
        { "not compressed", QByteArray("plain text, no header at all"), Z_DATA_ERROR },
        { "damaged body", flipped, Z_DATA_ERROR },
        { "wrong checksum", badChecksum, Z_DATA_ERROR },
        { "cut short", packed.left(packed.size() / 2), Z_BUF_ERROR },
        { "header only", packed.left(10), Z_BUF_ERROR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VNError error;
        EXPECT_FALSE(VNDataDecompressor::uncompressData(c.data, &error));
        EXPECT_EQ(error.domain, QString::fromLatin1(VNHTTPRequestErrorDomain));
        EXPECT_EQ(error.code, VNCompressionErrorType);
        EXPECT_EQ(error.message, QStringLiteral("Decompression of data failed with code %1").arg(c.zlibCode));
    }
}

TEST(VNDataCompression, OutputLimitStopsABomb)
{
    // 32 MiB of zeros packs into less than 64 KiB, a ratio above 500 to 1, so the 1 MiB cap is
    // reached long before the input is used up.
    const QByteArray bomb = *VNDataCompressor::compressData(QByteArray(32 * 1024 * 1024, '\0'));
    ASSERT_LT(bomb.size(), 64 * 1024);

    VNError error;
    EXPECT_FALSE(VNDataDecompressor::uncompressData(bomb, &error, 1024 * 1024));
    EXPECT_EQ(error.code, VNCompressionErrorType);
    // The limit appears in the message in bytes: 1024 * 1024 = 1048576.
    EXPECT_EQ(error.message, "Decompression of data failed because the output exceeds 1048576 bytes");

    // Exactly at the limit is fine.
    const QByteArray small = *VNDataCompressor::compressData(QByteArray(1000, 'x'));
    // A 1000-byte output under a limit of exactly 1000 passes, so only output beyond the limit is
    // rejected.
    auto exact = VNDataDecompressor::uncompressData(small, &error, 1000);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 1000);

    // The limit counts the whole stream across chunks.
    auto decompressor = VNDataDecompressor::decompressor();
    decompressor->setMaximumOutputLength(999);
    // 999 is one byte short of the 1000 this stream inflates to, so the call must fail.
    EXPECT_FALSE(decompressor->uncompressBytes(small.constData(), small.size(), &error));
}

TEST(VNDataCompression, StepsBoundWhatOneCallInflatesAndHandsOver)
{
    // 12 MiB out of a few KiB: one chunk that inflates to far more than a
    // step may give.
    QByteArray input = mixedBytes(8 * 1024);
    // 8 KiB doubled eleven times is 16 MiB; with 4 MiB of 'z' appended, the input is 20 MiB.
    for (int i = 0; i < 11; ++i)
        input += input;
    input += QByteArray(4 * 1024 * 1024, 'z');
    const QByteArray packed = *VNDataCompressor::compressData(input);
    // The whole stream fits in four file chunks, so one inflateStep call is offered far more input
    // than its budget lets it inflate.
    ASSERT_LT(packed.size(), 4 * ChunkSize);

    // Budgets of 1 byte, 100000 bytes and 1 MiB, each run on a fresh decompressor.
    for (const quint64 budget : { quint64(1), quint64(100000), quint64(1) << 20 }) {
        SCOPED_TRACE(budget);
        auto decompressor = VNDataDecompressor::decompressor();
        QByteArray out;
        qsizetype largestPiece = 0;
        // The sink collects every piece and records the largest; it returns no error, so inflation
        // goes on.
        const VNDataDecompressor::Sink sink = [&](const char* bytes, qsizetype length) -> std::optional<VNError> {
            out.append(bytes, length);
            largestPiece = std::max(largestPiece, length);
            return std::nullopt;
        };
        qsizetype offset = 0;
        int steps = 0;
        VNDataDecompressor::Step step;
        do {
            // Each step starts at the first unconsumed byte; a falsy result means no error.
            ASSERT_FALSE(decompressor->inflateStep(packed.constData() + offset, packed.size() - offset, budget, sink, &step));
            EXPECT_LE(step.produced, budget + quint64(VNDataDecompressor::MaximumOutputPiece));
            EXPECT_GE(step.consumed, 0);
            offset += step.consumed;
            // The step cap keeps a decompressor that never reports the end from hanging the test.
            ASSERT_LT(++steps, 100000);
        } while (!step.ended);
        // Every input byte must have been consumed by the time the stream reports its end.
        EXPECT_EQ(offset, packed.size());
        EXPECT_LE(largestPiece, VNDataDecompressor::MaximumOutputPiece);
        // Each step yields at most budget + MaximumOutputPiece bytes, so 20 MiB needs at least 20
        // MiB / (budget + MaximumOutputPiece) steps; reaching that count shows the budget really
        // splits the work.
        EXPECT_GE(steps, int(quint64(input.size()) / (budget + quint64(VNDataDecompressor::MaximumOutputPiece))));
        // EXPECT_TRUE on == keeps gtest from printing 20 MiB of bytes on failure.
        EXPECT_TRUE(out == input);
    }
}

TEST(VNDataCompression, StreamLifecycle)
{
    auto compressor = VNDataCompressor::compressor();
    // compressor() hands back a stream that is already set up, unlike the default-constructed
    // VNDataDecompressor below.
    EXPECT_TRUE(compressor->streamReady());
    EXPECT_FALSE(compressor->setupStream()); // already ready: nothing
    // closeStream also reports no error, and the stream is no longer ready afterwards.
    EXPECT_FALSE(compressor->closeStream());
    EXPECT_FALSE(compressor->streamReady());
    EXPECT_FALSE(compressor->closeStream()); // not ready: nothing

    VNError error;
    const char byte = 'x';
    // -2 is zlib's Z_STREAM_ERROR: deflating on a closed stream fails and does not reopen it.
    EXPECT_FALSE(compressor->compressBytes(&byte, 1, &error, true));
    EXPECT_EQ(error.message, "Compression of data failed with code -2");

    VNDataDecompressor decompressor;
    EXPECT_FALSE(decompressor.streamReady());
    // Before setupStream, the decompressor fails the same way with code -2.
    EXPECT_FALSE(decompressor.uncompressBytes(&byte, 1, &error));
    EXPECT_EQ(error.message, "Decompression of data failed with code -2");
    EXPECT_FALSE(decompressor.setupStream());
    EXPECT_TRUE(decompressor.streamReady());

    // The error factories put the zlib code into the message and set the compression error type.
    EXPECT_EQ(VNDataCompressor::deflateErrorWithCode(-4).message, "Compression of data failed with code -4");
    EXPECT_EQ(VNDataDecompressor::inflateErrorWithCode(2).code, VNCompressionErrorType);
}

TEST(VNDataCompression, FileToFileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The sizes include 0 and the edges of ChunkSize, so the file loop meets an empty file, a
    // partial last chunk and an exact multiple of the chunk.
    for (qsizetype size : { qsizetype(0), qsizetype(1), qsizetype(16384), ChunkSize - 1, ChunkSize, ChunkSize + 1, 3 * ChunkSize }) {
        SCOPED_TRACE(size);
        const QByteArray input = mixedBytes(size);
        const QString source = dir.filePath("source");
        const QString packed = dir.filePath("packed.gz");
        const QString unpacked = dir.filePath("unpacked");
        ASSERT_TRUE(writeFile(source, input));

        VNError error;
        ASSERT_TRUE(VNDataCompressor::compressDataFromFile(source, packed, &error)) << error.message.toStdString();
        const QByteArray packedBytes = readFile(packed);
        // An empty source yields an empty file, not a gzip member with no content, and
        // decompressing that empty file must give an empty file again.
        if (size == 0) {
            EXPECT_TRUE(packedBytes.isEmpty());
        } else {
            // Each file is one complete gzip member.
            EXPECT_TRUE(isGzip(packedBytes));
            // value_or turns a failed decompression into an empty array, so the comparison fails
            // instead of the test dereferencing nothing.
            EXPECT_EQ(VNDataDecompressor::uncompressData(packedBytes).value_or(QByteArray()), input);
        }
        ASSERT_TRUE(VNDataDecompressor::uncompressDataFromFile(packed, unpacked, &error)) << error.message.toStdString();
        EXPECT_EQ(readFile(unpacked), input);
    }
}

TEST(VNDataCompression, FileDecompressionAcceptsZlibAndStopsOnFaults)
{
    QTemporaryDir dir;
    const QString packed = dir.filePath("in");
    const QString out = dir.filePath("out");
    const QByteArray input = mixedBytes(300000);

    // A 300000-byte input spans two file chunks of zlib-wrapped data that has no gzip magic.
    ASSERT_TRUE(writeFile(packed, zlibWrapped(input)));
    VNError error;
    ASSERT_TRUE(VNDataDecompressor::uncompressDataFromFile(packed, out, &error));
    EXPECT_EQ(readFile(out), input);

    const QByteArray gzip = *VNDataCompressor::compressData(input);
    // Dropping the last three trailer bytes leaves the stream unfinished at end of file, which
    // gives -5, zlib's Z_BUF_ERROR, as in memory.
    ASSERT_TRUE(writeFile(packed, gzip.left(gzip.size() - 3)));
    EXPECT_FALSE(VNDataDecompressor::uncompressDataFromFile(packed, out, &error));
    EXPECT_EQ(error.message, "Decompression of data failed with code -5");

    ASSERT_TRUE(writeFile(packed, *VNDataCompressor::compressData(QByteArray(8 * 1024 * 1024, '\0'))));
    // 8 MiB of zeros against a 1 MiB cap; whatever was written before the stop must stay within
    // the cap.
    EXPECT_FALSE(VNDataDecompressor::uncompressDataFromFile(packed, out, &error, 1024 * 1024));
    EXPECT_EQ(error.code, VNCompressionErrorType);
    EXPECT_LE(QFile(out).size(), 1024 * 1024);
}

TEST(VNDataCompression, FileErrors)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing");
    const QString out = dir.filePath("out");
    // The parent folders do not exist, so the destination cannot be created.
    const QString unwritable = dir.filePath("no/such/folder/out");
    const QString existing = dir.filePath("existing");
    ASSERT_TRUE(writeFile(existing, "keep me"));

    VNError error;
    EXPECT_FALSE(VNDataCompressor::compressDataFromFile(missing, out, &error));
    EXPECT_EQ(error.message, QStringLiteral("Compression of %1 failed the file does not exist").arg(missing));
    EXPECT_EQ(error.code, VNCompressionErrorType);
    EXPECT_TRUE(QFile::exists(out)); // the destination was made first
    EXPECT_FALSE(VNDataDecompressor::uncompressDataFromFile(missing, out, &error));
    EXPECT_EQ(error.message, QStringLiteral("Decompression of %1 failed the file does not exist").arg(missing));

    // The source exists but the destination cannot be created, so the message names both paths.
    EXPECT_FALSE(VNDataCompressor::compressDataFromFile(existing, unwritable, &error));
    EXPECT_EQ(error.message,
        QStringLiteral("Compression of %1 failed because we were to create a file at %2").arg(existing, unwritable));
    EXPECT_FALSE(VNDataDecompressor::uncompressDataFromFile(existing, unwritable, &error));
    EXPECT_EQ(error.message,
        QStringLiteral("Decompression of %1 failed because we were to create a file at %2").arg(existing, unwritable));

    // A source that is its own destination is refused, not truncated.
    EXPECT_FALSE(VNDataCompressor::compressDataFromFile(existing, existing, &error));
    EXPECT_FALSE(VNDataDecompressor::uncompressDataFromFile(existing, existing, &error));
    // The bytes written earlier survive both refused calls.
    EXPECT_EQ(readFile(existing), "keep me");

    // A folder cannot be read as a source.
    EXPECT_FALSE(VNDataCompressor::compressDataFromFile(dir.path(), out, &error));
    EXPECT_EQ(error.message,
        QStringLiteral("Compression of %1 failed because we were unable to read from the source data file").arg(dir.path()));
    // Reading a folder fails in the file layer, and that failure is kept as the underlying error.
    ASSERT_NE(error.underlyingError, nullptr);

    // Plain text is no compressed file.
    EXPECT_FALSE(VNDataDecompressor::uncompressDataFromFile(existing, out, &error));
    // -3 is zlib's Z_DATA_ERROR: "keep me" carries neither a gzip header nor a zlib header.
    EXPECT_EQ(error.message, "Decompression of data failed with code -3");
}
