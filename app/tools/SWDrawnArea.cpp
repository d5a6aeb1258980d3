/*
 * Keeps track of how much of a bitmap a tool has painted, so that clearing and compositing touch
 * only that part. The record is the image's address, its cache key, its size and the painted area,
 * and holds() requires all four to match. clear() starts a fresh record, add() widens it and takes
 * the new key, and forget() drops it. Whenever the record does not hold, the whole bitmap counts
 * unless the canvas knows it to be clear.
 */
#include "SWDrawnArea.h"

#include "SWImageTools.h"

#include "platform/graphics/CanvasBitmap.h"

#include <cmath>

namespace {
// The whole pixels a rectangle touches, within the bitmap.
QRect wholePixels(const QRectF& rect, const QSize& size)
{
    const QRectF r = rect.normalized();
    // Empty, negative or non-finite rectangles touch nothing; the negated comparisons also reject
    // NaN.
    if (!(r.width() > 0) || !(r.height() > 0) || !std::isfinite(r.left()) || !std::isfinite(r.top()) ||
        !std::isfinite(r.right()) || !std::isfinite(r.bottom()))
        return {};
    const double left = std::max(0.0, std::floor(r.left()));
    const double top = std::max(0.0, std::floor(r.top()));
    const double right = std::min(double(size.width()), std::ceil(r.right()));
    const double bottom = std::min(double(size.height()), std::ceil(r.bottom()));
    if (right <= left || bottom <= top)
        return {};
    // Example: (2.3, 4.7) sized 5 by 1.1 becomes left 2, top 4, right ceil(7.3) = 8, bottom
    // ceil(5.8) = 6, which is QRect(2, 4, 6, 2).
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}
} // namespace

bool SWDrawnArea::holds(const QImage& image) const
{
    // Any write made elsewhere changes the cache key, so the record stops holding.
    return m_image == &image && !image.isNull() && image.cacheKey() == m_key && image.size() == m_size;
}

void SWDrawnArea::clear(QImage& image)
{
    if (image.isNull()) {
        forget();
        return;
    }
    if (holds(image)) {
        if (!m_area.isEmpty())
            SWImageTools::clearImage(image, QRectF(m_area));
    } else if (!platform::CanvasBitmap::isKnownClear(image)) {
        SWImageTools::clearImage(image);
    }
    m_image = &image;
    m_key = image.cacheKey();
    m_size = image.size();
    m_area = QRect();
    // The canvas is told that nothing is drawn now.
    platform::CanvasBitmap::setDrawnArea(image, m_area);
}

void SWDrawnArea::giveBack(QImage& image)
{
    // Nothing drawn since the bitmap was last known clear: nothing to give.
    if (!image.isNull() && holds(image) && m_area.isEmpty())
        return;
    // A null or known-clear bitmap takes the plain clear() path.
    if (image.isNull() || platform::CanvasBitmap::isKnownClear(image)) {
        clear(image);
        return;
    }
    SWImageTools::clearImage(image);
    m_image = &image;
    m_key = image.cacheKey();
    m_size = image.size();
    m_area = QRect();
}

void SWDrawnArea::add(QImage& image, const QRectF& rect)
{
    // A different or resized bitmap drops the record, so the next clear or composite treats the
    // whole bitmap.
    if (m_image != &image || image.isNull() || image.size() != m_size) {
        forget();
        return;
    }
    m_area = m_area.united(wholePixels(rect, m_size));
    // The caller's painting changed the key, and taking it keeps the record holding.
    m_key = image.cacheKey();
    // Whoever shows the bitmap (the canvas) reads it there only.
    platform::CanvasBitmap::setDrawnArea(image, m_area);
}

void SWDrawnArea::compositeInto(QImage& target, const QImage& image) const
{
    if (image.isNull())
        return;
    if (!holds(image)) {
        // Without a holding record, the whole bitmap is composited unless it is known to be clear.
        if (!platform::CanvasBitmap::isKnownClear(image))
            SWImageTools::drawToImage(target, image, true);
        return;
    }
    if (m_area.isEmpty())
        return;
    // Only the recorded area is copied, and it is drawn at the same position in the target.
    SWImageTools::drawToImage(target, image.copy(m_area), QPointF(m_area.topLeft()), true);
}

QRect SWDrawnArea::compositeArea(const QImage& image) const
{
    if (image.isNull())
        return {};
    if (holds(image))
        return m_area;
    // These cases mirror compositeInto(), so a caller can open exactly this area for writing.
    return platform::CanvasBitmap::isKnownClear(image) ? QRect() : image.rect();
}

void SWDrawnArea::forget()
{
    m_image = nullptr;
    m_key = 0;
    m_size = QSize();
    m_area = QRect();
}
