// Untrusted PNG files through the program's own row-by-row PNG reader, with
// no structure check in front of it: it must fail cleanly on any input,
// never read out of bounds, and give a whole picture of its size on
// success.
#include "platform/graphics/PngRowReader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    if (!platform::PngRowReader::takes(&buffer))
        return 0;
    // Pictures up to 4 megapixels: a canvas of 16 MB at most per run.
    constexpr std::int64_t kMostPixels = std::int64_t(1) << 22;
    platform::PngRowReader::Failure failure = platform::PngRowReader::Failure::None;
    QString detail;
    const QImage image = platform::PngRowReader::read(&buffer, kMostPixels, &failure, &detail);
    const bool ok = failure == platform::PngRowReader::Failure::None;
    if (ok == image.isNull())
        __builtin_trap(); // success must carry a picture, failure none
    if (ok && std::int64_t(image.width()) * image.height() > kMostPixels)
        __builtin_trap();
    return 0;
}
