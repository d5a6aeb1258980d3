#pragma once

#include "platform/foundation/ByteSink.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace platform {

// Writes canvas bitmaps as image files. Types are the lower-case extensions
// "bmp", "png", "jpg", "gif" and "tif"; any other type is written as PNG.
// PNG goes through PngWriter, JPEG through JpegWriter, TIFF (uncompressed)
// through TiffWriter, BMP through Qt, GIF through GifEncoder. BMP and JPEG keep no
// transparency. The resolution is the pixels-per-point ratio: a ratio of
// 2 writes 144 dots per inch; 0 (no ratio) writes one pixel per point; GIF
// has no field for it.
class ImageEncoder {
public:
    ImageEncoder() = delete;

    static constexpr double DefaultJpegQuality = 0.8;

    // The type actually written for a requested one ("png" for unknown types).
    static QString effectiveType(const QString& type);

    // jpegQuality from 0 to 1. Empty data and a message in error on failure.
    static QByteArray encode(const QImage& canvas, const QString& type, double jpegQuality, double pixelPerPoint,
                             QString* error = nullptr);
    // The same bytes into sink as they are made: PNG, JPEG, BMP and TIFF
    // never hold the whole file (GIF does, once reduced to its colours).
    // False with a message in error when the picture cannot be written or
    // the sink refused; throws std::bad_alloc when memory runs short, so
    // that the caller may make room and try again. rowsRead, where given,
    // hears (on the calling thread) that rows [from, to) were read, so that
    // their memory may go for now while the rest is written (PNG and JPEG
    // tell it; the other types read the picture whole). copyRows, where
    // given, copies rows [from, to) of canvas into a buffer of the
    // encoder's (any thread may call it; false: read canvas's memory
    // instead): JPEG reads the picture through it.
    static bool encode(const QImage& canvas, const QString& type, double jpegQuality, double pixelPerPoint,
                       const ByteSink& sink, QString* error = nullptr,
                       const std::function<void(int from, int to)>& rowsRead = {},
                       const std::function<bool(int from, int to, uchar* into)>& copyRows = {});

    // Encodes and replaces the file in one step: a failed write leaves an
    // existing file as it was.
    static bool writeFile(const QString& path, const QImage& canvas, const QString& type, double jpegQuality,
                          double pixelPerPoint, QString* error = nullptr);
};

} // namespace platform
