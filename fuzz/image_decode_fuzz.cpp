// Untrusted image files: the structure checks and the whole decoding path
// must fail cleanly on any input, never read out of bounds or crash.
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageFileInspector.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::ImageFileInspector::Result facts = platform::ImageFileInspector::inspect(bytes);
    // Pictures that are large by design (up to ImageDecoder's limit,
    // gigabytes) would only exhaust the fuzzer's memory, so they stop here;
    // the size comes from the file's structure, as the program reads it.
    // The readers of each format are fuzzed on their own (*_read_fuzz).
    if (facts.declaredSize && facts.declaredSize->area() > 4096 * 4096)
        return 0;
    if (size <= 64 * 1024) {
        const platform::ImageDecoder::Result result = platform::ImageDecoder::decode(bytes);
        if (result.ok() && result.image.isNull())
            __builtin_trap(); // success must carry a picture
    }
    return 0;
}
