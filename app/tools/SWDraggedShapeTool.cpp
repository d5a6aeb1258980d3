/*
 * Drives the dragged-shape subclasses. On each event it snaps both ends to pixels, clears the last
 * preview, asks the subclass's pathFromPoint() for the shape and has paintShape() draw it. While
 * dragging, the target is the buffer image, whose painted area m_bufferRecord notes. At the
 * mouse-up an undo step is taken and the target becomes a write into the main image, limited to
 * the shape's reach. m_drawToMe points at the target only for the length of the call.
 */
#include "SWDraggedShapeTool.h"

#include "SWDrawingSupport.h"
#include "SWImageDataSource.h"
#include "SWToolEnvironment.h"

#include <optional>

void SWDraggedShapeTool::performDrawAtPoint(const QPointF& p, SWImageDataSource* dataSource, int phase, QMouseEvent*)
{
    // Both ends on the pixels under the pointer, at any zoom level.
    const QPointF q = pixelUnder(p);
    if (phase == MouseDown)
        m_savedPoint = pixelUnder(m_savedPoint);
    addRedrawRectFromPoint(m_savedPoint, q);
    if (!dataSource)
        return;
    QImage& buffer = dataSource->bufferImage();
    // Clearing also happens at the mouse-up, so the preview vanishes as the final shape lands in
    // the picture.
    m_bufferRecord.clear(buffer);
    if (phase == MouseDown)
        takeColors();
    const QPainterPath shape = pathFromPoint(m_savedPoint, q);
    // With width 3 the reach grows by 5 pixels on each side of the path's bounds.
    const double grow = m_pathWidth + 2;
    const QRectF reach = shape.boundingRect().adjusted(-grow, -grow, grow, grow);
    std::optional<platform::CanvasWrite> write;
    if (phase == MouseUp) {
        if (document())
            document()->recordUndoStep();
        // Only the reach's whole-pixel rectangle of the main image is opened for writing.
        write.emplace(&dataSource->mainImageMarks(), dataSource->mainImage(), reach.toAlignedRect());
        m_drawToMe = &write->image();
    } else {
        m_drawToMe = &buffer;
    }
    if (!m_drawToMe->isNull())
        paintShape(*m_drawToMe, shape);
    // Only painting into the buffer is recorded; the main-image write is not part of the buffer's
    // record.
    if (m_drawToMe == &buffer)
        m_bufferRecord.add(buffer, reach);
    m_drawToMe = nullptr;
}

void SWDraggedShapeTool::takeColors()
{
    m_primaryColor = SWDrawingSupport::colorChoice(m_flags, m_frontColor, m_backColor);
}

std::pair<QPointF, QPointF> SWDraggedShapeTool::startPath(const QPointF& from, const QPointF& to)
{
    m_pathWidth = lineWidth();
    m_path = QPainterPath();
    // Thin outlines run through pixel centres.
    if (m_pathWidth <= 1)
        return {from + QPointF(0.5, 0.5), to + QPointF(0.5, 0.5)};
    return {from, to};
}

QPen SWDraggedShapeTool::outlinePen() const
{
    QPen pen(m_primaryColor, m_pathWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    return pen;
}
