/*
 * Floods the picture with a solid colour from a clicked point, as a disc that grows on a timer
 * until it covers the whole image. A mouse-down records an undo step, keeps the main image and
 * starts the timer. Each tick, drawNewCircle() paints a larger disc straight into the main image
 * through fillCircle(). fillCircle() caches each row's fully covered run, so the next disc paints
 * only new pixels. When the radius reaches the image's diagonal, or on a new click or
 * tieUpLooseEnds(), endExplosion() stops the timer and fills every pixel still uncovered.
 */
#include "SWBombTool.h"

#include "SWDrawingSupport.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWToolCursor.h"
#include "SWToolEnvironment.h"

#include "platform/foundation/ModifierFlags.h"
#include "platform/graphics/CanvasBitmap.h"


#include <algorithm>
#include <cmath>
#include <vector>

SWBombTool::SWBombTool(KZToolboxController* controller)
    : SWTool(controller)
{
    m_bombTimer.setInterval(kTickIntervalMs);
    m_bombTimer.setCallback([this] { drawNewCircle(); });
}

SWBombTool::~SWBombTool()
{
    // Stopped here because the timer's callback holds this object's pointer.
    m_bombTimer.stop();
}

QCursor SWBombTool::cursor()
{
    if (!m_cursor)
        m_cursor = SWToolCursor::cursorNamed(QStringLiteral("bomb-cursor"));
    return *m_cursor;
}

void SWBombTool::performDrawAtPoint(const QPointF& p, SWImageDataSource* dataSource, int phase, QMouseEvent*)
{
    // Only the press matters: drags and the release leave the explosion running.
    if (phase != MouseDown)
        return;
    // A running explosion is finished before the new undo step is recorded.
    if (m_isExploding)
        endExplosion();
    if (document())
        document()->recordUndoStep();
    m_i = 0;
    m_rect = QRectF();
    m_p = p;
    m_bufferImage = dataSource ? &dataSource->bufferImage() : nullptr;
    keepMainImage(dataSource);
    m_bombColor = SWDrawingSupport::otherColor(m_flags, m_frontColor, m_backColor);
    // The radius grows this many pixels a tick, so Shift makes the explosion slow.
    m_bombSpeed = (m_flags & platform::ModifierFlags::Shift) ? 2 : 50;
    const double w = m_mainImage ? m_mainImage->width() : 0;
    const double h = m_mainImage ? m_mainImage->height() : 0;
    // A disc with the diagonal as its radius, centred inside the image, covers all of it. For
    // example, 640 × 480 gives 800: at speed 50, radii 0 to 750 are drawn, and the 17th tick ends
    // the explosion.
    m_max = int64_t(std::sqrt(w * w + h * h));
    // Runs cached by an earlier explosion must not be used.
    m_filledValid = false;
    if (m_bufferImage)
        m_bufferRecord.clear(*m_bufferImage);
    m_bombTimer.start();
    m_isExploding = true;
}

void SWBombTool::drawNewCircle()
{
    if (m_i >= m_max) {
        endExplosion();
        return;
    }
    const double i = double(m_i);
    m_rect = QRectF(m_p.x() - i, m_p.y() - i, 2 * i, 2 * i);
    if (m_mainImage && !m_mainImage->isNull()) {
        // Only the disc's bounds, one pixel wider for the rim, are opened for writing.
        auto write = writeKeptMainImage(m_rect.adjusted(-1, -1, 1, 1));
        fillCircle(write.image());
    }
    m_redrawRect = m_rect;
    if (document())
        document()->refreshImage(this);
    m_i += m_bombSpeed;
}

const std::vector<SWBombTool::Run>* SWBombTool::filledRuns(const QImage& image) const
{
    // The cached runs count only for an image with the key recorded after the last fill and one
    // run per row.
    if (!m_filledValid || image.cacheKey() != m_filledKey || int(m_filledRuns.size()) != image.height())
        return nullptr;
    return &m_filledRuns;
}

void SWBombTool::fillCircle(QImage& image)
{
    if (m_rect.isEmpty() || !m_bombColor.isValid() || !platform::CanvasBitmap::convert(image))
        return;
    const bool antialias = SWDrawingSupport::antialiasByDefault();
    const uint32_t word = platform::CanvasBitmap::premultipliedPixel(m_bombColor);
    uint8_t colour[4];
    platform::CanvasBitmap::unpack(word, colour);
    const std::vector<Run>* filled = filledRuns(image);
    std::vector<Run> runs(size_t(image.height()));

    const double cx = m_p.x();
    const double cy = m_p.y();
    const double r = m_rect.width() / 2;
    const double rr = r * r;
    const double width = image.width();
    const auto column = [width](double x) { return int(std::clamp(x, 0.0, width)); };
    const int top = int(std::clamp(std::floor(cy - r), 0.0, double(image.height())));
    const int bottom = int(std::clamp(std::ceil(cy + r), 0.0, double(image.height())));
    for (int y = top; y < bottom; ++y) {
        // Pixels the disc touches [left, right), and those it covers in full.
        int left;
        int right;
        Run full;
        if (antialias) {
            // near and far are the least and greatest vertical distances from the centre to the
            // row's strip. The chord at near bounds the touched pixels, and the chord at far
            // bounds the full ones. Example: centre (10, 10), r = 5, row 12 gives near 2 and far
            // 3; outer √21 ≈ 4.58 gives touched [5, 15), and inner 4 gives full [6, 14).
            const double near = (cy >= y && cy <= y + 1) ? 0.0 : std::min(std::fabs(y - cy), std::fabs(y + 1 - cy));
            const double far = std::max(std::fabs(y - cy), std::fabs(y + 1 - cy));
            if (near >= r)
                continue;
            const double outer = std::sqrt(rr - near * near);
            left = column(std::floor(cx - outer));
            right = column(std::ceil(cx + outer));
            if (far < r) {
                const double inner = std::sqrt(rr - far * far);
                full = {column(std::ceil(cx - inner)), column(std::floor(cx + inner))};
            }
        } else {
            // A pixel belongs when its centre lies inside.
            const double dy = y + 0.5 - cy;
            if (std::fabs(dy) >= r)
                continue;
            const double half = std::sqrt(rr - dy * dy);
            // These give the first column whose centre lies right of cx − half and one past the
            // last whose centre lies left of cx + half, so the whole span is full and no rim is
            // sampled.
            left = column(std::floor(cx - half - 0.5) + 1);
            right = column(std::ceil(cx + half - 0.5));
            full = {left, right};
        }
        // With no full pixel the run is made empty at left, so the rim loop samples the whole
        // touched span.
        if (full.right <= full.left)
            full = {left, left};
        runs[size_t(y)] = full;
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        // What the previous disc covered in full holds the colour already.
        Run skip = filled ? (*filled)[size_t(y)] : Run{};
        // Only the overlap with the previous full run is skipped; the rest of this full run is
        // filled in two parts, on either side of it.
        skip.left = std::max(skip.left, full.left);
        skip.right = std::min(skip.right, full.right);
        if (skip.right <= skip.left)
            skip = {full.left, full.left};
        std::fill(row + full.left, row + skip.left, word);
        std::fill(row + skip.right, row + full.right, word);
        // The rim: coverage from 4 x 4 samples a pixel.
        for (int x = left; x < right; ++x) {
            // The full run was filled above, so sampling jumps over it.
            if (x == full.left && full.right > full.left) {
                x = full.right - 1;
                continue;
            }
            int inside = 0;
            for (int j = 0; j < 4; ++j) {
                const double sy = y + (j + 0.5) / 4 - cy;
                for (int i = 0; i < 4; ++i) {
                    const double sx = x + (i + 0.5) / 4 - cx;
                    inside += sx * sx + sy * sy < rr;
                }
            }
            if (inside == 0)
                continue;
            if (inside == 16) {
                row[x] = word;
                continue;
            }
            uint8_t d[4];
            platform::CanvasBitmap::unpack(row[x], d);
            uint8_t out[4];
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t((colour[k] * inside + d[k] * (16 - inside) + 8) / 16);
            row[x] = platform::CanvasBitmap::pack(out[0], out[1], out[2], out[3]);
        }
    }
    m_filledRuns = std::move(runs);
    // The key is taken after the fill, so the next tick can match it.
    m_filledKey = image.cacheKey();
    m_filledValid = true;
}

void SWBombTool::endExplosion()
{
    m_bombTimer.stop();
    if (m_mainImage && !m_mainImage->isNull() && m_bombColor.isValid() &&
        platform::CanvasBitmap::convert(*m_mainImage)) {
        auto write = writeKeptMainImage();
        write.addAll();
        QImage& image = write.image();
        const uint32_t word = platform::CanvasBitmap::premultipliedPixel(m_bombColor);
        const std::vector<Run>* filled = filledRuns(image);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            const Run skip = filled ? (*filled)[size_t(y)] : Run{};
            // Every pixel but the last disc's full run gets the colour, including blended rim
            // pixels; std::max stops a run whose right lies left of its left from overlapping the
            // first fill.
            std::fill(row, row + skip.left, word);
            std::fill(row + std::max(skip.left, skip.right), row + image.width(), word);
        }
    }
    if (m_bufferImage)
        m_bufferRecord.clear(*m_bufferImage);
    if (document())
        document()->refreshImage(nullptr);
    m_isExploding = false;
    m_filledValid = false;
}

void SWBombTool::tieUpLooseEnds()
{
    // An explosion in progress is finished at once, before the base class ties up its own ends.
    if (m_isExploding)
        endExplosion();
    SWTool::tieUpLooseEnds();
}
