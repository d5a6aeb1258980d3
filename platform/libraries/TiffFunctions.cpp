// The libtiff functions the program calls, loaded with the first TIFF it
// reads (see LazyLibrary).
#include "SystemLibraries.h"

#include <cstdarg>

#include <tiffio.h>

using platform::systemlibraries::tiff;

// Bound to tiff(). The open options carry a cap on any single allocation and the error and warning
// handlers, which receive a user pointer. TIFFClientOpenExt then reads through the given callbacks
// rather than a file name.
VELUMO_LAZY_FUNCTION(tiff(), TIFFOpenOptions*, TIFFOpenOptionsAlloc, (void), ())
VELUMO_LAZY_FUNCTION(tiff(), void, TIFFOpenOptionsFree, (TIFFOpenOptions * options), (options))
VELUMO_LAZY_FUNCTION(tiff(), void, TIFFOpenOptionsSetMaxSingleMemAlloc, (TIFFOpenOptions * options, tmsize_t most),
                     (options, most))
VELUMO_LAZY_FUNCTION(tiff(), void, TIFFOpenOptionsSetErrorHandlerExtR,
                     (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* user), (options, handler, user))
VELUMO_LAZY_FUNCTION(tiff(), void, TIFFOpenOptionsSetWarningHandlerExtR,
                     (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* user), (options, handler, user))
VELUMO_LAZY_FUNCTION(tiff(), TIFF*, TIFFClientOpenExt,
                     (const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                      TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                      TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options),
                     (name, mode, handle, read, write, seek, close, size, map, unmap, options))
VELUMO_LAZY_FUNCTION(tiff(), void, TIFFClose, (TIFF * file), (file))
VELUMO_LAZY_FUNCTION(tiff(), int, TIFFIsTiled, (TIFF * file), (file))
VELUMO_LAZY_FUNCTION(tiff(), uint64_t, TIFFStripSize64, (TIFF * file), (file))
VELUMO_LAZY_FUNCTION(tiff(), uint64_t, TIFFTileSize64, (TIFF * file), (file))
VELUMO_LAZY_FUNCTION(tiff(), int, TIFFRGBAImageOK, (TIFF * file, char why[1024]), (file, why))
VELUMO_LAZY_FUNCTION(tiff(), int, TIFFReadRGBAImageOriented,
                     (TIFF * file, uint32_t width, uint32_t height, uint32_t* raster, int orientation, int stop),
                     (file, width, height, raster, orientation, stop))

// Variadic: forwarded through the library's va_list form.
extern "C" int TIFFGetField(TIFF* file, uint32_t tag, ...)
{
    // TIFFGetField is variadic, and a variadic function cannot pass its own arguments on, so the
    // macro cannot forward it. This definition collects them into a va_list for TIFFVGetField
    // instead. The symbol is resolved once and typed from the header's declaration.
    static const auto real = reinterpret_cast<decltype(&TIFFVGetField)>(tiff().symbol("TIFFVGetField"));
    va_list arguments;
    // Starts after tag, the last named parameter, so the pointer arguments the tag expects are
    // what TIFFVGetField reads.
    va_start(arguments, tag);
    const int result = real(file, tag, arguments);
    // Pairs with va_start before returning, as the C rules for va_list require.
    va_end(arguments);
    return result;
}
