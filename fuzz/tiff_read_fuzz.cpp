// Untrusted TIFF files through the program's own TIFF reader, with no structure
// check in front of it: it must fail cleanly on any input, never read out of
// bounds, and give a whole picture of its size on success.
#include "platform/graphics/TiffReader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    // Pictures up to 4 megapixels: a canvas of 16 MB at most per run.
    constexpr std::int64_t kMostPixels = std::int64_t(1) << 22;
    const platform::ImageReadOutcome read = platform::TiffReader::read(&buffer, kMostPixels);
    if (read.ok() != !read.image.isNull())
        __builtin_trap(); // success must carry a picture, failure none
    if (read.ok() && std::int64_t(read.image.width()) * read.image.height() > kMostPixels)
        __builtin_trap();
    return 0;
}
