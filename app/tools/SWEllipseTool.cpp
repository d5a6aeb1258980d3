/*
 * Builds the oval for the ellipse tool in the rectangle from the press point to the pointer. With
 * Shift, that rectangle becomes a square whose side is the smaller whole side. takeColors() adds
 * the colour that the choice does not take, and paintShape() fills and/or outlines the oval by the
 * fill options, without anti-aliasing.
 */
#include "SWEllipseTool.h"

#include "SWDrawingSupport.h"

#include "platform/foundation/ModifierFlags.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

SWEllipseTool::SWEllipseTool(KZToolboxController* controller)
    : SWDraggedShapeTool(controller)
{
}

QPainterPath SWEllipseTool::pathFromPoint(const QPointF& from, const QPointF& to)
{
    const auto [a, b] = startPath(from, to);
    QSizeF size(b.x() - a.x(), b.y() - a.y());
    if (m_flags & platform::ModifierFlags::Shift) {
        const double m = std::min(std::fabs(SWDrawingSupport::wholePart(size.width())),
                                  std::fabs(SWDrawingSupport::wholePart(size.height())));
        // Example: a drag of (7.5, -3.2) has whole parts 7 and -3, so m is 3 and the size becomes
        // (3, -3).
        size = QSizeF(SWDrawingSupport::wholeSign(size.width()) * m, SWDrawingSupport::wholeSign(size.height()) * m);
    }
    // A negative size puts the oval on the other side of the press point.
    m_path.addEllipse(QRectF(a, size).normalized());
    return m_path;
}

void SWEllipseTool::takeColors()
{
    SWDraggedShapeTool::takeColors();
    m_secondaryColor = SWDrawingSupport::otherColor(m_flags, m_frontColor, m_backColor);
}

void SWEllipseTool::paintShape(QImage& image, const QPainterPath& oval)
{
    // With neither fill nor stroke chosen, nothing is painted.
    if (!m_shouldFill && !m_shouldStroke)
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_shouldFill && m_shouldStroke) {
        // When it is both filled and outlined, the fill takes the other colour and the outline the
        // chosen one. Without Option, that is a back-colour fill under a front-colour outline.
        painter.fillPath(oval, m_secondaryColor);
        painter.strokePath(oval, outlinePen());
    } else if (m_shouldFill) {
        painter.fillPath(oval, m_primaryColor);
    } else {
        painter.strokePath(oval, outlinePen());
    }
}
