// The libdeflate functions the program calls, loaded with the first PNG it
// reads in one piece (see LazyLibrary).
#include "SystemLibraries.h"

#include <libdeflate.h>

using platform::systemlibraries::deflate;

// Each line names the library accessor, return type, function name, parameter list and forwarded
// arguments, and gives the program a definition that calls the deflate() library. The decompressor
// from libdeflate_alloc_decompressor is released with libdeflate_free_decompressor. The _ex
// decompression reports how many input and output bytes it used.
VELUMO_LAZY_FUNCTION(deflate(), struct libdeflate_decompressor*, libdeflate_alloc_decompressor, (void), ())
VELUMO_LAZY_FUNCTION(deflate(), void, libdeflate_free_decompressor, (struct libdeflate_decompressor * decompressor),
                     (decompressor))
VELUMO_LAZY_FUNCTION(deflate(), enum libdeflate_result, libdeflate_zlib_decompress_ex,
                     (struct libdeflate_decompressor * decompressor, const void* in, size_t in_nbytes, void* out,
                      size_t out_nbytes_avail, size_t* actual_in_nbytes_ret, size_t* actual_out_nbytes_ret),
                     (decompressor, in, in_nbytes, out, out_nbytes_avail, actual_in_nbytes_ret, actual_out_nbytes_ret))
VELUMO_LAZY_FUNCTION(deflate(), uint32_t, libdeflate_crc32, (uint32_t crc, const void* buffer, size_t len),
                     (crc, buffer, len))
