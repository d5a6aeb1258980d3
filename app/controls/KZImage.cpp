/*
 * Loads named skin images, caches them, and draws them either whole or as nine stretched parts.
 * imageNamed looks in the process-wide cache by stock name and cut values, and reads the bundle
 * through ImageResource only on a miss. Cutting goes through imageWithCapInsets, which turns the
 * cut values into nine pixel rectangles for each representation. Drawing picks the representation
 * that suits the painter's device and, for a cut image, maps each part rectangle onto one cell of
 * a 3×3 grid over the target. The screen pixel ratio is shared state read at load time, so it
 * affects only images read after it is set.
 */
#include "KZImage.h"

#include "platform/appkit/ImageResource.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace {
std::vector<KZImage::Ptr>& imageCache()
{
    static std::vector<KZImage::Ptr> cache;
    return cache;
}

double& screenPixelRatio()
{
    // 0 means no ratio has been set, so every resolution is read.
    static double ratio = 0;
    return ratio;
}

// Source rectangle in the image's own space (origin bottom left, y up), in
// points.
struct SourceRect {
    double x, y, width, height;
};
} // namespace

KZImage::KZImage(const QList<QImage>& representations)
    : m_representations(representations)
{
}

KZImage::Ptr KZImage::create(const QList<QImage>& representations)
{
    return Ptr(new KZImage(representations));
}

const std::vector<KZImage::Ptr>& KZImage::cache()
{
    return imageCache();
}

void KZImage::setScreenPixelRatio(double ratio)
{
    screenPixelRatio() = ratio;
}

QSizeF KZImage::size() const
{
    return m_representations.isEmpty() ? QSizeF() : m_representations.first().deviceIndependentSize();
}

KZImage::Ptr KZImage::imageNamed(const QString& name)
{
    return imageNamed(name, KZEdgeInsets());
}

KZImage::Ptr KZImage::imageNamed(const QString& name, const KZEdgeInsets& capInsets)
{
    std::vector<Ptr>& cache = imageCache();
    Ptr source;
    if (!name.isEmpty()) {
        // Every entry with the name is scanned. One with the same cut values is returned at once;
        // otherwise the last entry with that name serves as the source for a new cut, so the
        // bundle is not read again.
        for (const Ptr& entry : cache) {
            if (entry->m_stockName != name)
                continue;
            if (entry->m_capInsets == capInsets)
                return entry;
            source = entry;
        }
    }
    if (!source) {
        const double ratio = screenPixelRatio();
        const QList<QImage> representations =
            ratio > 0 ? platform::ImageResource::load(name, ratio) : platform::ImageResource::load(name);
        // Null when the bundle has nothing under that name.
        if (representations.isEmpty())
            return nullptr;
        source = create(representations);
        source->m_stockName = name;
        // An unnamed image cannot be found again by name, so it is not cached and is read again on
        // each call.
        if (!name.isEmpty())
            cache.push_back(source);
    }
    if (capInsets.isZero())
        return source;
    Ptr cut = source->imageWithCapInsets(capInsets);
    if (!name.isEmpty() && cut)
        cache.push_back(cut);
    return cut;
}

KZImage::Ptr KZImage::imageWithCapInsets(const KZEdgeInsets& c)
{
    if (c.isZero())
        return shared_from_this();
    const QSizeF points = size();
    const double W = points.width();
    const double H = points.height();
    // T and B are heights measured up from the bottom edge, and L and R are distances from the
    // left edge. The clamps keep each rectangle at least one point in size and its origin inside
    // the image.
    const double T = c.top, L = c.left, B = c.bottom, R = c.right;
    const SourceRect sources[9] = {
        {0, std::min(H - 1, B), std::max(L, 1.0), std::max(H - B, 1.0)},
        {std::min(W - 1, L), std::min(H - 1, B), std::max(R - L, 1.0), std::max(H - B, 1.0)},
        {std::min(W - 1, R), std::min(H - 1, B), std::max(W - R, 1.0), std::max(H - B, 1.0)},
        {0, std::min(H - 1, T), std::max(L, 1.0), std::max(B - T, 1.0)},
        {std::min(W - 1, L), std::min(H - 1, T), std::max(R - L, 1.0), std::max(B - T, 1.0)},
        {std::min(W - 1, R), std::min(H - 1, T), std::max(W - R, 1.0), std::max(B - T, 1.0)},
        {0, 0, std::max(L, 1.0), std::max(T, 1.0)},
        {std::min(W - 1, L), 0, std::max(R - L, 1.0), std::max(T, 1.0)},
        {std::min(W - 1, R), 0, std::max(W - R, 1.0), std::max(T, 1.0)},
    };
    // Rectangles, not images: an image of each part of every skin held
    // for the life of the program cost more memory than its pixels.
    std::vector<QRect> parts(std::size_t(9 * m_representations.size()));
    // For a 20×10-point image cut at L 4, R 16, B 7, T 3 with a 2× representation: the top-left
    // source {0, 7, 4, 3} becomes pixels (0, 0) 8×6, the centre {4, 3, 12, 4} becomes (8, 6) 24×8,
    // and the bottom-right {16, 0, 4, 3} becomes (32, 14) 8×6.
    for (qsizetype r = 0; r < m_representations.size(); ++r) {
        const double scale = m_representations[r].devicePixelRatio();
        for (int i = 0; i < 9; ++i) {
            const SourceRect& s = sources[i];
            if (!(s.width > 0 && s.height > 0))
                continue;
            // From the image's y-up space to the top-down rows of the bitmap.
            parts[std::size_t(r * 9 + i)] =
                QRect(int(std::lround(s.x * scale)), int(std::lround((H - s.y - s.height) * scale)),
                      std::max(1, int(std::lround(s.width * scale))), std::max(1, int(std::lround(s.height * scale))));
        }
    }
    // The cut goes into a copy, so the receiver, which may be a cached uncut image, keeps drawing
    // whole.
    Ptr result = copy();
    result->m_partPixels = std::move(parts);
    result->m_capInsets = c;
    return result;
}

KZImage::Ptr KZImage::resizableImageWithCapInsets(const KZEdgeInsets& capInsets)
{
    KZEdgeInsets c = capInsets;
    if (c.isAutomatic()) {
        const QSizeF s = size();
        // Automatic values become half the height and width and those plus one, floored, which
        // places the cuts near the middle of the image.
        c = KZEdgeInsets::floored(s.height() * 0.5, s.width() * 0.5, s.height() * 0.5 + 1, s.width() * 0.5 + 1);
    }
    if (m_stockName.isEmpty())
        return imageWithCapInsets(c);
    // A named image goes through the cache, so equal requests share one cut.
    return imageNamed(m_stockName, c);
}

KZImage::Ptr KZImage::copy() const
{
    Ptr result = create(m_representations);
    result->m_partPixels = m_partPixels;
    result->m_capInsets = m_capInsets;
    result->m_resizingMode = m_resizingMode;
    result->m_stockName = m_stockName;
    return result;
}

bool KZImage::isEqualTo(const KZImage* other) const
{
    // Null compares unequal, and the representations themselves are not compared.
    return other && other->m_stockName == m_stockName && other->m_capInsets == m_capInsets;
}

QRect KZImage::partPixels(PartIndex part, qsizetype representation) const
{
    const std::size_t at = std::size_t(representation * 9 + part);
    // A negative or out-of-range representation, or an uncut image with no rectangles, gives a
    // null rectangle.
    return representation >= 0 && at < m_partPixels.size() ? m_partPixels[at] : QRect();
}

QSizeF KZImage::partSize(PartIndex part) const
{
    const QRect pixels = partPixels(part);
    if (pixels.isNull() || m_representations.isEmpty())
        return {};
    // Measured in the first representation: a top-left part of 8×6 pixels at ratio 2 is 4×3
    // points.
    return QSizeF(pixels.size()) / m_representations.first().devicePixelRatio();
}

const QImage* KZImage::representationFor(const QList<QImage>& representations, double devicePixelRatio)
{
    // The coarsest representation that is at least as fine as the device,
    // else the finest there is.
    const QImage* best = nullptr;
    for (const QImage& r : representations) {
        // With 1× and 2× representations, a device at 1.5 gets the 2× one; a device at 3 finds
        // none fine enough here and, in the loop below, gets the finest, 2×.
        if (r.devicePixelRatio() >= devicePixelRatio && (!best || r.devicePixelRatio() < best->devicePixelRatio()))
            best = &r;
    }
    if (best)
        return best;
    for (const QImage& r : representations) {
        if (!best || r.devicePixelRatio() > best->devicePixelRatio())
            best = &r;
    }
    return best;
}

void KZImage::drawInRect(QPainter& painter, const QRectF& rect, QPainter::CompositionMode operation,
                         double fraction) const
{
    if (rect.isEmpty() || m_representations.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(operation);
    // Multiplying keeps any opacity already set on the painter.
    painter.setOpacity(painter.opacity() * fraction);
    if (m_capInsets.isZero()) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        if (const QImage* image = representationFor(m_representations, ratio)) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(rect, *image);
        }
    } else {
        drawNinePart(painter, rect);
    }
    // Restores the composition mode, the opacity and the render hint changed here and in
    // drawNinePart.
    painter.restore();
}

void KZImage::drawNinePart(QPainter& painter, const QRectF& d) const
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage* const image = representationFor(m_representations, ratio);
    if (!image)
        return;
    // The image's offset in the list is the representation index whose part rectangles match this
    // bitmap.
    const qsizetype representation = image - m_representations.constData();
    double left = partSize(TopLeft).width();
    double right = partSize(TopRight).width();
    double top = partSize(TopLeft).height();
    double bottom = partSize(BottomLeft).height();
    // A target smaller than the corners shrinks the corners alike.
    if (left + right > d.width() && left + right > 0) {
        // Corners of 4 and 4 points in a 6-point-wide target give k 0.75, so each corner becomes 3
        // points and the middle column is empty.
        const double k = d.width() / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > d.height() && top + bottom > 0) {
        const double k = d.height() / (top + bottom);
        top *= k;
        bottom *= k;
    }
    // Grid lines: the middle cells span whatever the corners leave, and an empty cell is skipped
    // below.
    const double xs[4] = {d.left(), d.left() + left, d.right() - right, d.right()};
    const double ys[4] = {d.top(), d.top() + top, d.bottom() - bottom, d.bottom()};
    // The one-point strips are stretched: sampling them smoothly would blend
    // in the neighbouring corner pixels at the seams.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            if (target.isEmpty())
                continue;
            const QRect source = partPixels(PartIndex(row * 3 + column), representation);
            if (!source.isNull())
                painter.drawImage(target, *image, QRectF(source));
        }
    }
}
