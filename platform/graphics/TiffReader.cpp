#include "TiffReader.h"

#include "CanvasBitmap.h"
#include "PictureOrientation.h"

#include "platform/libraries/SystemLibraries.h"

#include <QIODevice>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include <tiffio.h>

namespace platform {

namespace {

using Failure = ImageReadOutcome::Failure;

struct Source {
    QIODevice* device;
    char message[256];
};

tmsize_t readProc(thandle_t handle, void* into, tmsize_t size)
{
    auto* source = static_cast<Source*>(handle);
    const qint64 got = source->device->read(static_cast<char*>(into), qint64(size));
    return got < 0 ? tmsize_t(-1) : tmsize_t(got);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = static_cast<Source*>(handle)->device;
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += device->pos();
    else if (whence == SEEK_END)
        to += device->size();
    if (to < 0 || to > device->size() || !device->seek(to))
        return toff_t(-1);
    return toff_t(to);
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<Source*>(handle)->device->size()); }

int noMapping(thandle_t, void**, toff_t*) { return 0; }
void noUnmapping(thandle_t, void*, toff_t) {}

int keepError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto* source = static_cast<Source*>(user);
    if (source->message[0] == '\0')
        std::vsnprintf(source->message, sizeof source->message, format, arguments);
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The file's Orientation: how its stored rows and columns lie in the
// picture as it is meant to be seen. Absent or of no known value: rows
// from the top, columns from the left.
std::uint16_t orientationOf(TIFF* tiff)
{
    std::uint16_t value = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &value) && value >= ORIENTATION_TOPLEFT && value <= ORIENTATION_LEFTBOT)
        return value;
    return ORIENTATION_TOPLEFT;
}

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

ImageReadOutcome TiffReader::read(QIODevice* source, std::int64_t maximumPixels)
{
    QString loadError;
    if (!systemlibraries::tiff().load(&loadError))
        return ImageReadOutcome::failed(Failure::Unsupported, loadError);
    Source input{source, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return ImageReadOutcome::failed(Failure::NoMemory);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(MaximumStripBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &input);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, &input);
    // "m": no memory mapping; the file is read as it decodes.
    std::unique_ptr<TIFF, Closer> tiff(TIFFClientOpenExt("picture", "rm", &input, readProc, writeProc, seekProc,
                                                         closeProc, sizeProc, noMapping, noUnmapping, options.get()));
    const auto damaged = [&input](const char* otherwise) {
        return ImageReadOutcome::failed(Failure::Damaged,
                                        QString::fromLatin1(input.message[0] ? input.message : otherwise));
    };
    if (!tiff)
        return damaged("the file's structure cannot be read");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)
        || width == 0 || height == 0)
        return damaged("the picture has no size");
    // Both sides may be 4,294,967,295: only an unsigned 64-bit product holds that.
    if (std::uint64_t(width) * height > std::uint64_t(std::max<std::int64_t>(maximumPixels, 0)))
        return ImageReadOutcome::failed(Failure::TooLarge);
    // The decoder holds one strip or tile, decoded, beside the canvas.
    const std::uint64_t piece = TIFFIsTiled(tiff.get()) ? TIFFTileSize64(tiff.get()) : TIFFStripSize64(tiff.get());
    if (piece > std::uint64_t(MaximumStripBytes))
        return ImageReadOutcome::failed(Failure::Unsupported,
                                        QStringLiteral("each strip holds %1 MB; Velumo reads strips of up to %2 MB")
                                            .arg(piece >> 20)
                                            .arg(MaximumStripBytes >> 20));
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), why))
        return ImageReadOutcome::failed(Failure::Unsupported, QString::fromLatin1(why));
    // RGBA words, red in the low byte: the canvas's own bytes, colour
    // premultiplied (libtiff premultiplies unassociated alpha).
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the RGBA words of libtiff are the canvas's bytes");
    const std::uint16_t orientation = orientationOf(tiff.get());
    const bool turned = orientation >= ORIENTATION_LEFTTOP;
    // A picture only flipped is read straight into the canvas: libtiff puts
    // its top row first. One turned on its side is read as stored (its own
    // orientation asked back: libtiff only flips rows and columns) and
    // turned here.
    QImage stored;
    QImage canvas;
    if (!turned) {
        canvas = CanvasBitmap::makePicture(int(width), int(height));
    } else {
        stored = CanvasBitmap::make(int(width), int(height));
        if (!stored.isNull())
            canvas = CanvasBitmap::makePicture(int(height), int(width));
    }
    if (canvas.isNull())
        return ImageReadOutcome::failed(Failure::NoMemory);
    QImage& rows = turned ? stored : canvas;
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<std::uint32_t*>(rows.bits()),
                                   turned ? orientation : ORIENTATION_TOPLEFT, 1)
        || input.message[0] != '\0')
        return damaged("the pixels cannot be read");
    if (turned && !PictureOrientation::place(stored, orientation, canvas))
        return ImageReadOutcome::failed(Failure::NoMemory);
    return ImageReadOutcome::read(std::move(canvas));
}

} // namespace platform
