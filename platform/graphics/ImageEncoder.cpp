/*
 * Encodes a canvas QImage as bmp, png, jpg, gif or tif bytes, either gathered into a QByteArray or
 * streamed to a ByteSink, and writes them to a file through SafeFileWriter. The sink-based encode
 * picks the format with effectiveType. PNG, TIFF and JPEG go to their own writers, GIF is built
 * whole and handed to the sink in one call, and the remaining type goes through QImageWriter over
 * a SinkDevice. A memory shortage travels as std::bad_alloc, which the QByteArray and file
 * wrappers turn back into kNoMemoryToWrite.
 */
#include "ImageEncoder.h"

#include "CanvasBitmap.h"
#include "GifEncoder.h"
#include "JpegWriter.h"
#include "PngWriter.h"
#include "TiffWriter.h"

#include "platform/foundation/SafeFileWriter.h"

#include <QFile>
#include <QIODevice>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace platform {

namespace {

// Returns false so that callers can write `return ok || failWith(error, ...)`. A null error simply
// drops the message.
bool failWith(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Formats that hold no transparency get the picture as the canvas shows
// it: over white (JpegWriter does the same a few rows at a time). Written as they are, transparent pixels (all zero,
// premultiplied) would turn black and half-transparent ones solid.
bool holdsTransparency(const QString& type)
{
    return type != QLatin1String("jpg") && type != QLatin1String("bmp");
}

QImage flattenedOntoWhite(const QImage& canvas)
{
    const QImage source = canvas.format() == QImage::Format_RGBA8888_Premultiplied
                              ? canvas
                              : canvas.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage flat(source.size(), QImage::Format_RGB32);
    if (source.isNull() || flat.isNull())
        return {};
    // Source-over onto white, premultiplied: each sample gains what the
    // pixel's coverage leaves of the white.
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.constScanLine(y);
        auto* out = reinterpret_cast<std::uint32_t*>(flat.scanLine(y));
        for (int x = 0; x < source.width(); ++x, in += 4) {
            // Worked example: the premultiplied pixel (100, 0, 0, 128) gives lift 127 and comes
            // out as 0xFFE37F7F, that is (227, 127, 127). The min keeps samples larger than their
            // alpha from overflowing past 255.
            const int lift = 255 - in[3];
            const std::uint32_t r = std::uint32_t(std::min(255, in[0] + lift));
            const std::uint32_t g = std::uint32_t(std::min(255, in[1] + lift));
            const std::uint32_t b = std::uint32_t(std::min(255, in[2] + lift));
            // Format_RGB32 holds 0xFFRRGGBB per pixel, so the alpha byte is forced to opaque.
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return flat;
}

const QString kNoMemoryToWrite = QStringLiteral("There is not enough memory to write the picture.");

// The encoders say a shortage of memory in these words; it goes on as the
// exception it was, so that the caller may make room and try again.
bool failedFor(const QString& reason, QString* error)
{
    // The match is on the exact text, so any encoder reason worded like kNoMemoryToWrite becomes
    // std::bad_alloc.
    if (reason == kNoMemoryToWrite)
        throw std::bad_alloc();
    return failWith(error, reason);
}

// Hands what the toolkit's writers write to a sink as it comes.
class SinkDevice : public QIODevice {
public:
    explicit SinkDevice(const ByteSink& sink) : m_sink(sink) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 count) override
    {
        // The writers may go on after a failed write; the sink hears no more.
        m_refused = m_refused || !m_sink(data, std::size_t(count));
        return m_refused ? -1 : count;
    }

public:
    bool refused() const { return m_refused; }

private:
    // Holds a reference, not a copy, so the sink must outlive the device, as it does in encode.
    const ByteSink& m_sink;
    bool m_refused = false;
};

// Straight from the canvas rows: no converted copy of the picture.
bool encodePng(const QImage& canvas, double pixelPerPoint, const ByteSink& sink, QString* error,
               const std::function<void(int from, int to)>& rowsRead)
{
    // Images that are not canvas bitmaps are copied into one first. A null copy is taken to mean
    // the allocation failed.
    const QImage source = CanvasBitmap::isCanvas(canvas) ? canvas : CanvasBitmap::copy(canvas);
    if (source.isNull())
        throw std::bad_alloc();
    PngWriter::Options options;
    options.dotsPerMeter = CanvasBitmap::dotsPerMeterFromPixelPerPoint(pixelPerPoint);
    options.rowsRead = rowsRead;
    QString reason;
    // On failure the reason either becomes std::bad_alloc or is stored in error.
    return PngWriter::write(source, options, sink, &reason) || failedFor(reason, error);
}

bool encodeTiff(const QImage& canvas, double pixelPerPoint, const ByteSink& sink, QString* error)
{
    const QImage source = CanvasBitmap::isCanvas(canvas) ? canvas : CanvasBitmap::copy(canvas);
    if (source.isNull())
        throw std::bad_alloc();
    TiffWriter::Options options;
    options.dotsPerMeter = CanvasBitmap::dotsPerMeterFromPixelPerPoint(pixelPerPoint);
    return TiffWriter::write(source, options, sink, error);
}

} // namespace

QString ImageEncoder::effectiveType(const QString& type)
{
    static const QStringList known = {"bmp", "png", "jpg", "gif", "tif"};
    return known.contains(type) ? type : QStringLiteral("png");
}

QByteArray ImageEncoder::encode(const QImage& canvas, const QString& type, double jpegQuality, double pixelPerPoint,
                                QString* error)
{
    QByteArray data;
    // This sink never refuses, so empty data comes only from an encoder failure or from running
    // out of memory.
    const ByteSink sink = [&data](const char* bytes, std::size_t count) {
        data.append(bytes, qsizetype(count));
        return true;
    };
    try {
        if (!encode(canvas, type, jpegQuality, pixelPerPoint, sink, error))
            return {};
    } catch (const std::bad_alloc&) {
        // Catches std::bad_alloc from the encoders, from failedFor, or from data.append growing
        // the array.
        failWith(error, kNoMemoryToWrite);
        return {};
    }
    return data;
}

bool ImageEncoder::encode(const QImage& canvas, const QString& type, double jpegQuality, double pixelPerPoint,
                          const ByteSink& sink, QString* error, const std::function<void(int from, int to)>& rowsRead,
                          const std::function<bool(int from, int to, uchar* into)>& copyRows)
{
    if (canvas.isNull())
        return failWith(error, QStringLiteral("There is no picture to write."));
    const QString chosen = effectiveType(type);
    QString reason;
    if (chosen == QLatin1String("gif")) {
        const QByteArray data = GifEncoder::encode(canvas, &reason);
        if (data.isEmpty())
            return failedFor(reason, error);
        // The GIF bytes go to the sink in one call. A refusal is reported with the generic write
        // message.
        return sink(data.constData(), std::size_t(data.size()))
               || failWith(error, QStringLiteral("The picture could not be written."));
    }
    if (chosen == QLatin1String("png"))
        return encodePng(canvas, pixelPerPoint, sink, error, rowsRead);
    if (chosen == QLatin1String("tif"))
        return encodeTiff(canvas, pixelPerPoint, sink, error);
    if (chosen == QLatin1String("jpg")) {
        // A non-finite quality falls back to DefaultJpegQuality, and other values are clamped. For
        // example, 1.7 becomes 100 and 0.854 becomes 85 after lround.
        const double quality = std::isfinite(jpegQuality) ? std::clamp(jpegQuality, 0.0, 1.0) : DefaultJpegQuality;
        JpegWriter::Options options;
        options.rowsRead = rowsRead;
        options.copyRows = copyRows;
        return JpegWriter::write(canvas, int(std::lround(quality * 100)),
                                 CanvasBitmap::dotsPerMeterFromPixelPerPoint(pixelPerPoint), options, sink, &reason)
               || failedFor(reason, error);
    }
    // Shares the pixels; setting the resolution detaches once.
    QImage image = holdsTransparency(chosen) ? canvas : flattenedOntoWhite(canvas);
    const int dpm = CanvasBitmap::dotsPerMeterFromPixelPerPoint(pixelPerPoint);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // A null image here means the flattening or the detach could not allocate.
    if (image.isNull())
        throw std::bad_alloc();
    SinkDevice device(sink);
    QImageWriter writer(&device, chosen.toLatin1());
    const bool written = writer.write(image);
    // Refusal is checked first, so a sink failure reports the write message rather than the
    // writer's error string.
    if (device.refused())
        return failWith(error, QStringLiteral("The picture could not be written."));
    if (!written)
        return failWith(error, QStringLiteral("The picture cannot be written as %1: %2").arg(chosen, writer.errorString()));
    return true;
}

bool ImageEncoder::writeFile(const QString& path, const QImage& canvas, const QString& type, double jpegQuality,
                             double pixelPerPoint, QString* error)
{
    bool encoded = true;
    SafeFileWriter::Result result;
    try {
        result = SafeFileWriter::write(path, [&](const ByteSink& sink, QString* reason) {
            // Records whether the file's sink refused, so the report below can tell a file failure
            // from an encoding one.
            bool refused = false;
            const ByteSink noted = [&](const char* bytes, std::size_t count) {
                if (sink(bytes, count))
                    return true;
                refused = true;
                return false;
            };
            encoded = encode(canvas, type, jpegQuality, pixelPerPoint, noted, reason);
            // A failure caused by the sink's refusal still counts as encoded. For example, when
            // the file refuses mid-write, encode returns false, but encoded stays true and the
            // file's reason is reported. The lambda returns false on either kind of failure.
            encoded = encoded || refused;
            return encoded && !refused;
        });
    } catch (const std::bad_alloc&) {
        // A std::bad_alloc from encode inside the lambda reaches this handler and is reported as
        // the memory message.
        return failWith(error, kNoMemoryToWrite);
    }
    if (result.outcome == SafeFileWriter::Outcome::Written)
        return true;
    // The encoder's own words when it gave up; the file's when the write did.
    if (!encoded)
        return failWith(error, result.reason);
    // Reached when the encoding itself went through but the file write did not. The message quotes
    // the path and result.reason.
    return failWith(error, QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, result.reason));
}

} // namespace platform
