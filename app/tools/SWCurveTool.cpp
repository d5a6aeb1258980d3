/*
 * A three-click Bézier curve tool. The first press and drag sets the chord from the saved press
 * point to the pointer, the second click places the first control point and the third click places
 * the second. Every event repaints the preview into the buffer image, and m_bufferRecord notes the
 * area each preview covers. At the third mouse-up, tieUpLooseEnds() takes an undo step and
 * composites that area into the main image. m_numberOfClicks carries the gesture from event to
 * event, and resetting it to zero ends the gesture.
 */
#include "SWCurveTool.h"

#include "SWDrawingSupport.h"
#include "SWImageDataSource.h"
#include "SWToolEnvironment.h"

#include "platform/foundation/ModifierFlags.h"

#include <QPainter>

#include <algorithm>

SWCurveTool::SWCurveTool(KZToolboxController* controller)
    : SWTool(controller)
{
}

QPainterPath SWCurveTool::pathFromPoint(const QPointF& from, const QPointF& to)
{
    // The width is read again on every call, so drawPreview()'s pen and bounds follow the current
    // line width.
    m_pathWidth = lineWidth();
    m_path = QPainterPath();
    m_path.moveTo(m_beginPoint);
    QPointF a = from;
    QPointF b = to;
    if (m_pathWidth <= 1) {
        a += QPointF(0.5, 0.5);
        b += QPointF(0.5, 0.5);
    }
    // Shift constrains the chord only, while it is being dragged.
    if (m_numberOfClicks == 1 && (m_flags & platform::ModifierFlags::Shift)) {
        // Example: a drag by (10, 8) gives a truncated angle of 38 degrees, which is diagonal, so
        // the end is the start plus (8, 8). A drag by (10, 3) gives 16 degrees, so the end is the
        // start plus (10, 0).
        m_endPoint = m_beginPoint + SWDrawingSupport::constrainedOffset(b.x() - a.x(), b.y() - a.y());
        m_cp2 = m_endPoint;
    }
    // After the first click cp1 sits on the start and cp2 on the end, so the curve starts out as a
    // straight chord.
    m_path.cubicTo(m_cp1, m_cp2, m_endPoint);
    return m_path;
}

void SWCurveTool::performDrawAtPoint(const QPointF& point, SWImageDataSource* dataSource, int phase, QMouseEvent*)
{
    // Every point of the curve on the pixel under the pointer, at any zoom.
    const QPointF p = pixelUnder(point);
    if (phase == MouseDown) {
        // A third click whose mouse-up never came is still the third.
        m_numberOfClicks = std::min<int64_t>(m_numberOfClicks + 1, 3);
        m_primaryColor = SWDrawingSupport::colorChoice(m_flags, m_frontColor, m_backColor);
    }
    // A null data source leaves no buffer, and drawPreview() then paints nothing.
    m_bufferImage = dataSource ? &dataSource->bufferImage() : nullptr;
    keepMainImage(dataSource);
    switch (m_numberOfClicks) {
    case 1:
        // The start comes from the saved press point, snapped to a pixel like the pointer is.
        m_beginPoint = m_cp1 = pixelUnder(m_savedPoint);
        m_endPoint = m_cp2 = p;
        break;
    case 2:
        m_cp1 = p;
        break;
    case 3:
        m_cp2 = p;
        // The release of the third click commits the curve and returns, so no further preview is
        // drawn.
        if (phase == MouseUp) {
            tieUpLooseEnds();
            return;
        }
        break;
    default:
        break;
    }
    addRectToRedrawRect(drawPreview());
}

QRectF SWCurveTool::drawPreview()
{
    if (!m_bufferImage || m_bufferImage->isNull())
        return {};
    // The previous preview is wiped before the curve is stroked again.
    m_bufferRecord.clear(*m_bufferImage);
    const QPainterPath curve = pathFromPoint(m_beginPoint, m_endPoint);
    {
        QPainter painter(m_bufferImage);
        painter.setRenderHint(QPainter::Antialiasing, SWDrawingSupport::antialiasByDefault());
        QPen pen(m_primaryColor, m_pathWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10.0);
        painter.strokePath(curve, pen);
    }
    // A mitred cusp may reach a few widths out.
    const double grow = 5 * m_pathWidth + 2;
    // With width 4 the recorded area grows by 22 pixels on each side, which covers a long mitre;
    // the redraw rect returned below grows by only 4.
    m_bufferRecord.add(*m_bufferImage, curve.boundingRect().adjusted(-grow, -grow, grow, grow));
    return curve.boundingRect().adjusted(-m_pathWidth, -m_pathWidth, m_pathWidth, m_pathWidth);
}

QRectF SWCurveTool::draw()
{
    // Outside a gesture there is nothing to show.
    if (m_numberOfClicks <= 0)
        return {};
    return drawPreview();
}

void SWCurveTool::tieUpLooseEnds()
{
    if (m_bufferImage) {
        if (m_mainImage && m_numberOfClicks > 0) {
            if (document())
                document()->recordUndoStep();
            // The write covers only what compositing can change: the recorded area, the whole
            // buffer when the record no longer holds, or nothing when the buffer is known to be
            // clear.
            auto write = writeKeptMainImage(m_bufferRecord.compositeArea(*m_bufferImage));
            m_bufferRecord.compositeInto(write.image(), *m_bufferImage);
        }
        // The buffer is cleared whether or not anything was committed.
        m_bufferRecord.clear(*m_bufferImage);
    }
    m_numberOfClicks = 0;
    SWTool::tieUpLooseEnds();
}
