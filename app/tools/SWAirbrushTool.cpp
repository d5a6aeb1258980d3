/*
 * Sprays random dots of the chosen colour around the pointer on a timer while the mouse is down. A
 * mouse-down copies the kept main image into the buffer image and starts the timer. Each tick,
 * spray() asks pathFromPoint() for a new scatter of dots at the latest pointer position and blends
 * them into the buffer. The mouse-up, a new mouse-down or tieUpLooseEnds() goes through
 * endSpray(), which records an undo step, writes the buffer into the main image and clears the
 * buffer.
 */
#include "SWAirbrushTool.h"

#include "SWDrawingSupport.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWToolCursor.h"
#include "SWToolEnvironment.h"

#include "platform/graphics/CanvasBitmap.h"

#include <algorithm>
#include <cmath>
#include <ctime>

using platform::CanvasBitmap;

SWAirbrushTool::SWAirbrushTool(KZToolboxController* controller)
    : SWTool(controller)
{
    m_airbrushTimer.setInterval(kSprayIntervalMs);
    m_airbrushTimer.setCallback([this] { spray(); });
}

SWAirbrushTool::~SWAirbrushTool()
{
    // Stopped here because the timer's callback holds this object's pointer.
    m_airbrushTimer.stop();
}

QCursor SWAirbrushTool::cursor()
{
    // The cursor is looked up on first use and kept for later calls.
    if (!m_cursor)
        m_cursor = SWToolCursor::cursorNamed(QStringLiteral("airbrush-cursor-2"));
    return *m_cursor;
}

// Only the end point b counts: each call drops the previous dots and scatters a new set in a disc
// of radius 2w around b, where w is the line width.
QPainterPath SWAirbrushTool::pathFromPoint(const QPointF&, const QPointF& b)
{
    const double w = lineWidth();
    m_redrawRect = QRectF(b.x() - 2 * w, b.y() - 2 * w, 4 * w, 4 * w);
    m_path = QPainterPath();
    m_dots.clear();
    const double whole = SWDrawingSupport::wholePart(w);
    // Widths under one whole pixel and non-finite points give no dots, which also keeps the
    // modulus n below from being zero.
    if (!(whole >= 1) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return m_path;
    const auto n = static_cast<unsigned long long>(4 * whole);
    const double radius = 2 * w;
    // Example: w = 5 gives n = 20 offsets, radius 10 and count 12.5, so k runs from 0 to 12 and up
    // to 13 dots are placed.
    const double count = w * w * 0.5;
    for (double k = 0; k < count; ++k) {
        // Whole-pixel offsets 0 ... 4w - 1 from the box's corner, drawn again
        // until they land in the disc (about 4 tries in 5 do).
        for (int tries = 0; tries < 64; ++tries) {
            const double x = SWDrawingSupport::wholePart(double(m_random() % n) + b.x() - radius);
            const double y = SWDrawingSupport::wholePart(double(m_random() % n) + b.y() - radius);
            const double dx = x - b.x();
            const double dy = y - b.y();
            if (dx * dx + dy * dy <= radius * radius) {
                // Clamping keeps the conversion to int defined for very large coordinates.
                m_dots.emplace_back(int(std::clamp(x, -1e9, 1e9)), int(std::clamp(y, -1e9, 1e9)));
                m_path.addRect(QRectF(x, y, 0, 0));
                break;
            }
        }
    }
    return m_path;
}

void SWAirbrushTool::performDrawAtPoint(const QPointF& p, SWImageDataSource* dataSource, int phase, QMouseEvent*)
{
    // Every event stores the pointer, so the timer sprays at its latest position; drags do nothing
    // else.
    m_p = p;
    if (phase == MouseDown) {
        // A spray whose release never came is finished first.
        if (m_isSpraying)
            endSpray();
        // Seeded from the clock, so each spray gets a different scatter.
        m_random.seed(static_cast<unsigned>(std::time(nullptr)));
        m_bufferImage = dataSource ? &dataSource->bufferImage() : nullptr;
        keepMainImage(dataSource);
        if (m_bufferImage && m_mainImage)
            SWImageTools::drawToImage(*m_bufferImage, *m_mainImage, false);
        m_airbrushTimer.start();
        m_isSpraying = true;
    } else if (phase == MouseUp) {
        endSpray();
    }
    m_path = QPainterPath();
}

void SWAirbrushTool::spray()
{
    pathFromPoint(m_savedPoint, m_p);
    if (m_bufferImage && !m_bufferImage->isNull() && CanvasBitmap::convert(*m_bufferImage)) {
        const QColor color = SWDrawingSupport::colorChoice(m_flags, m_frontColor, m_backColor);
        const uint32_t source = CanvasBitmap::premultipliedPixel(color);
        uint8_t bytes[4];
        CanvasBitmap::unpack(source, bytes);
        // Each premultiplied channel becomes source + destination × inverse / 255, rounded, where
        // inverse is 255 minus the colour's fourth byte: a channel of 128 with inverse 127 over
        // 200 gives 128 + (200 × 127 + 127) / 255 = 228.
        const uint32_t inverse = 255u - bytes[3];
        // One fill of all the tick's dots: a pixel two dots hit is painted once.
        std::vector<QPoint> dots = m_dots;
        std::sort(dots.begin(), dots.end(), [](const QPoint& a, const QPoint& b) {
            return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        });
        dots.erase(std::unique(dots.begin(), dots.end()), dots.end());
        const int width = m_bufferImage->width();
        const int height = m_bufferImage->height();
        for (const QPoint& dot : dots) {
            // Dots near the edges can fall off the image and are skipped.
            if (dot.x() < 0 || dot.y() < 0 || dot.x() >= width || dot.y() >= height)
                continue;
            auto* pixel = reinterpret_cast<uint32_t*>(m_bufferImage->scanLine(dot.y())) + dot.x();
            if (inverse == 0) {
                *pixel = source;
                continue;
            }
            uint8_t d[4];
            CanvasBitmap::unpack(*pixel, d);
            uint8_t out[4];
            for (int i = 0; i < 4; ++i)
                out[i] = uint8_t(std::min(255u, bytes[i] + (d[i] * inverse + 127) / 255));
            *pixel = CanvasBitmap::pack(out[0], out[1], out[2], out[3]);
        }
    }
    m_savedPoint = m_p;
    if (document())
        document()->refreshImage(this);
}

void SWAirbrushTool::endSpray()
{
    // Without a spray in progress there is no preview to commit: copying an
    // empty buffer would wipe the picture.
    if (!m_isSpraying && !m_airbrushTimer.isActive())
        return;
    m_airbrushTimer.stop();
    m_isSpraying = false;
    // The undo step is recorded before the main image is written.
    if (document())
        document()->recordUndoStep();
    if (m_bufferImage && m_mainImage) {
        // The buffer holds the whole picture with the spray over it.
        auto write = writeKeptMainImage();
        write.addAll();
        // The whole image is marked changed and replaced by the buffer, which is then emptied.
        SWImageTools::drawToImage(write.image(), *m_bufferImage, false);
        SWImageTools::clearImage(*m_bufferImage);
    }
}

QRectF SWAirbrushTool::draw()
{
    // Outside a spray there is nothing to draw; during one the kept main image is copied into the
    // buffer again and the whole image is reported as changed.
    if (!m_isSpraying || !m_bufferImage || !m_mainImage)
        return {};
    SWImageTools::drawToImage(*m_bufferImage, *m_mainImage, false);
    return QRectF(QPointF(0, 0), QSizeF(m_mainImage->size()));
}

void SWAirbrushTool::tieUpLooseEnds()
{
    // A spray in progress is committed before the base class ties up its own ends.
    if (m_isSpraying)
        endSpray();
    SWTool::tieUpLooseEnds();
}
