/*
 * Builds the line's path from the drag's two points and strokes it into an image with the tool's
 * outline pen.
 */
#include "SWLineTool.h"

#include "SWDrawingSupport.h"

#include "platform/foundation/ModifierFlags.h"

#include <QPainter>

SWLineTool::SWLineTool(KZToolboxController* controller)
    : SWDraggedShapeTool(controller)
{
}

QPainterPath SWLineTool::pathFromPoint(const QPointF& from, const QPointF& to)
{
    const auto [a, b] = startPath(from, to);
    m_path.moveTo(from);
    // With Shift, the line ends at from plus the constrained form of the drag's offset b - a, not
    // at b itself.
    if (m_flags & platform::ModifierFlags::Shift)
        m_path.lineTo(from + SWDrawingSupport::constrainedOffset(b.x() - a.x(), b.y() - a.y()));
    else
        m_path.lineTo(b);
    return m_path;
}

void SWLineTool::paintShape(QImage& image, const QPainterPath& line)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, SWDrawingSupport::antialiasByDefault());
    painter.strokePath(line, outlinePen());
}
