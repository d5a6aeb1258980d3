// The libjpeg functions the program calls, loaded with the first JPEG it
// reads or writes (see LazyLibrary).
#include "SystemLibraries.h"

#include <cstdio>

#include <jpeglib.h>

using platform::systemlibraries::jpeg;

// The same pattern as the other library files, bound to jpeg(). jpeg_CreateDecompress and
// jpeg_CreateCompress are the functions that libjpeg's jpeg_create_decompress and
// jpeg_create_compress macros call with the library version and struct size, so those macros work
// unchanged over these definitions. jpeg_std_error fills the error manager that cinfo must point
// to before either create call. jpeg_resync_to_restart is the library's default recovery after a
// lost restart marker. Scanline calls return how many lines they actually handled.
VELUMO_LAZY_FUNCTION(jpeg(), struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr * error), (error))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t size),
                     (cinfo, version, size))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
VELUMO_LAZY_FUNCTION(jpeg(), int, jpeg_read_header, (j_decompress_ptr cinfo, boolean require_image),
                     (cinfo, require_image))
VELUMO_LAZY_FUNCTION(jpeg(), boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
VELUMO_LAZY_FUNCTION(jpeg(), JDIMENSION, jpeg_read_scanlines,
                     (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines), (cinfo, scanlines, max_lines))
VELUMO_LAZY_FUNCTION(jpeg(), boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))
VELUMO_LAZY_FUNCTION(jpeg(), boolean, jpeg_resync_to_restart, (j_decompress_ptr cinfo, int desired), (cinfo, desired))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_CreateCompress, (j_compress_ptr cinfo, int version, size_t size),
                     (cinfo, version, size))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_destroy_compress, (j_compress_ptr cinfo), (cinfo))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_set_defaults, (j_compress_ptr cinfo), (cinfo))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_set_quality, (j_compress_ptr cinfo, int quality, boolean forceBaseline),
                     (cinfo, quality, forceBaseline))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_start_compress, (j_compress_ptr cinfo, boolean writeAllTables),
                     (cinfo, writeAllTables))
VELUMO_LAZY_FUNCTION(jpeg(), JDIMENSION, jpeg_write_scanlines,
                     (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION count), (cinfo, scanlines, count))
VELUMO_LAZY_FUNCTION(jpeg(), void, jpeg_finish_compress, (j_compress_ptr cinfo), (cinfo))
