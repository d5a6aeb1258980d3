#include "PictureOrientation.h"

#include "CanvasBitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace platform {

namespace {

// Canvas row y of a picture seen as stored or mirrored (1 to 4): a whole
// stored row, reversed for 2 and 3.
void gatherRow(const QImage& stored, int orientation, int y, std::uint32_t* to)
{
    const int width = stored.width();
    const int row = (orientation == 3 || orientation == 4) ? stored.height() - 1 - y : y;
    const auto* from = reinterpret_cast<const std::uint32_t*>(stored.constScanLine(row));
    if (orientation == 2 || orientation == 3)
        std::reverse_copy(from, from + width, to);
    else
        std::memcpy(to, from, std::size_t(width) * 4);
}

// Canvas row y of a picture on its side (5 to 8): a stored column, from the
// left for 5 and 6, from the right for 7 and 8; read down for 5 and 8, up
// for 6 and 7.
void gatherColumn(const QImage& stored, int orientation, int y, std::uint32_t* to)
{
    const int storedWidth = stored.width();
    const int storedHeight = stored.height();
    const int column = (orientation == 5 || orientation == 6) ? y : storedWidth - 1 - y;
    const bool down = orientation == 5 || orientation == 8;
    const uchar* base = stored.constBits();
    const qsizetype stride = stored.bytesPerLine();
    for (int x = 0; x < storedHeight; ++x) {
        const int row = down ? x : storedHeight - 1 - x;
        to[x] = reinterpret_cast<const std::uint32_t*>(base + qsizetype(row) * stride)[column];
    }
}

} // namespace

bool PictureOrientation::place(const QImage& stored, int orientation, QImage& canvas)
{
    if (!isKnown(orientation))
        orientation = Upright;
    if (canvas.size() != shownSize(stored.size(), orientation))
        return false;
    constexpr int kBandRows = 16;
    const qsizetype bytesPerLine = canvas.bytesPerLine();
    const bool inFile = CanvasBitmap::isInFile(canvas);
    std::unique_ptr<uchar[]> band(inFile ? new (std::nothrow) uchar[std::size_t(bytesPerLine) * kBandRows] : nullptr);
    if (inFile && !band)
        return false;
    const int height = canvas.height();
    for (int top = 0; top < height; top += kBandRows) {
        const int count = std::min(kBandRows, height - top);
        for (int i = 0; i < count; ++i) {
            auto* to = reinterpret_cast<std::uint32_t*>(band ? band.get() + qsizetype(i) * bytesPerLine
                                                             : canvas.scanLine(top + i));
            if (swapsSides(orientation))
                gatherColumn(stored, orientation, top + i, to);
            else
                gatherRow(stored, orientation, top + i, to);
        }
        if (band && !CanvasBitmap::writeRows(canvas, top, count, band.get(), bytesPerLine))
            return false;
    }
    return true;
}

} // namespace platform
