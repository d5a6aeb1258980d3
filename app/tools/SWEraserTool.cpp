/*
 * Holds each mouse move of the eraser as a line between pixel centres in m_segments, next to a
 * copy of the main image from the press. drawStroke() restores the clip region from that copy and
 * then fills the affected segments as one outline with Source composition. performDrawAtPoint()
 * adds a segment per event and draws it into the main image, and endStroke() drops the stroke.
 * m_drawnColor and m_drawnAntialiased remember how the bitmap was last drawn, so a change forces a
 * full redraw.
 */
#include "SWEraserTool.h"

#include "SWDrawingSupport.h"
#include "SWImageDataSource.h"
#include "SWToolCursor.h"
#include "SWToolEnvironment.h"

#include <QPainter>

SWEraserTool::SWEraserTool(KZToolboxController* controller)
    : SWTool(controller)
{
}

QCursor SWEraserTool::cursor()
{
    // The cursor is loaded the first time it is asked for and kept after that.
    if (!m_cursor)
        m_cursor = SWToolCursor::cursorNamed(QStringLiteral("eraser-cursor"));
    return *m_cursor;
}

QRectF SWEraserTool::reach(const QLineF& segment) const
{
    // With width 6 each segment's bounds grow by 5, which is half the width plus a 2-pixel margin.
    const double grow = m_width / 2 + 2;
    return QRectF(segment.p1(), segment.p2()).normalized().adjusted(-grow, -grow, grow, grow);
}

QRect SWEraserTool::drawStroke(QImage& bitmap, const QRectF& area, bool everything)
{
    if (bitmap.isNull() || m_segments.empty())
        return {};
    const QColor color = SWDrawingSupport::otherColor(m_flags, m_frontColor, m_backColor);
    const bool antialiased = SWDrawingSupport::antialiasByDefault();
    // A change of colour or smoothing applies to the whole stroke, as when
    // it is drawn afresh.
    if (color != m_drawnColor || antialiased != m_drawnAntialiased)
        everything = true;
    QRect clip = bitmap.rect();
    QPainterPath part;
    // Starting at -2 makes segment 0 begin a run. If segments 0 and 1 are taken, 2 is skipped and
    // 3 is taken, then 3 begins a new run with its own move.
    qsizetype previous = -2;
    QRectF drawn;
    const QRect limit = area.toAlignedRect();
    for (qsizetype i = 0; i < qsizetype(m_segments.size()); ++i) {
        const QLineF& segment = m_segments[size_t(i)];
        const QRectF r = reach(segment);
        if (!everything && !r.intersects(QRectF(limit)))
            continue;
        SWDrawingSupport::appendStrokeSegment(part, segment, previous != i - 1);
        previous = i;
        drawn = drawn.united(r);
    }
    // A partial draw stays within the area it was given; a full draw covers the union of the taken
    // segments' reaches.
    if (!everything)
        clip = clip.intersected(limit);
    else
        clip = clip.intersected(drawn.toAlignedRect());
    if (part.isEmpty() || clip.isEmpty())
        return {};
    QPainter painter(&bitmap);
    // Source replaces pixels, alpha included, so a transparent colour erases to transparency.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRect(clip);
    // Back to the picture of the press, then the stroke once over it.
    if (m_before.size() == bitmap.size())
        painter.drawImage(clip.topLeft(), m_before, clip);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    // The stroke's first and last points decide which end pixels are painted whole at thin widths.
    SWDrawingSupport::fillFreehand(painter, part, m_width, Qt::BevelJoin, color, m_segments.front().p1(),
                                   m_segments.back().p2());
    m_drawnColor = color;
    m_drawnAntialiased = antialiased;
    return clip;
}

QRectF SWEraserTool::draw(QImage* bitmap)
{
    if (bitmap && !m_segments.empty())
        drawStroke(*bitmap, QRectF(bitmap->rect()), true);
    // The returned rect is the path's bounds grown by the width, whether or not a bitmap was
    // given.
    return path().boundingRect().adjusted(-m_width, -m_width, m_width, m_width);
}

void SWEraserTool::performDrawAtPoint(const QPointF& p, SWImageDataSource* dataSource, int phase, QMouseEvent*)
{
    // The pixel under the pointer at any zoom level.
    const QPointF q = pixelUnder(p);
    QRectF r;
    QImage* main = dataSource ? &dataSource->mainImage() : nullptr;
    const auto drawOnMain = [&](const QRectF& area) {
        if (!dataSource)
            return;
        auto write = dataSource->writeMainImage();
        // The write is told the rectangle that drawStroke() actually changed.
        write.add(drawStroke(write.image(), area, false));
    };
    // The eraser draws nothing there; the buffer is cleared once and then
    // known to stay clear.
    if (dataSource)
        m_bufferRecord.clear(dataSource->bufferImage());
    switch (phase) {
    case MouseDown: {
        // The undo step is taken before the first pixel changes.
        if (document())
            document()->recordUndoStep();
        // Any unfinished stroke is dropped before the new one starts.
        endStroke();
        m_width = lineWidth();
        m_before = main ? main->copy() : QImage();
        // An invalid colour never matches, so the first draw of a stroke is a full one.
        m_drawnColor = QColor();
        // The press is a zero-length line, which appendStrokeSegment() turns into a sliver that
        // leaves a dot.
        const QLineF dot(SWDrawingSupport::pixelCentre(q), SWDrawingSupport::pixelCentre(q));
        SWDrawingSupport::appendStrokeSegment(m_path, dot, true);
        m_segments.push_back(dot);
        m_savedPoint = q;
        if (main)
            drawOnMain(reach(dot));
        r = reach(dot);
        break;
    }
    case MouseDragged: {
        // A drag that arrives without a press adds nothing.
        if (m_segments.empty())
            break;
        const QLineF segment(m_segments.back().p2(), SWDrawingSupport::pixelCentre(q));
        SWDrawingSupport::appendStrokeSegment(m_path, segment, false);
        m_segments.push_back(segment);
        if (main)
            drawOnMain(reach(segment));
        r = reach(segment);
        m_savedPoint = q;
        break;
    }
    case MouseUp:
        // The release point adds nothing; a change of colour still shows.
        if (main && !m_segments.empty())
            drawOnMain(QRectF());
        // The redraw rect is taken before endStroke() empties the path.
        r = path().boundingRect().adjusted(-m_width, -m_width, m_width, m_width);
        endStroke();
        break;
    default:
        break;
    }
    addRectToRedrawRect(r);
}

void SWEraserTool::tieUpLooseEnds()
{
    endStroke();
    SWTool::tieUpLooseEnds();
}

void SWEraserTool::endStroke()
{
    m_path = QPainterPath();
    m_segments.clear();
    m_before = QImage();
}
