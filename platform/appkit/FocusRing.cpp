/*
 * Decides whether a widget shows its focus ring now, and strokes that ring as a square-cornered,
 * unfilled rectangle in the ring colour.
 */
#include "FocusRing.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace platform {

bool FocusRing::shows(const QWidget* widget)
{
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void FocusRing::draw(QPainter& painter, const QRectF& rect)
{
    // Half the pen width in, because the stroke is centred on the path, so the whole ring stays
    // inside the rectangle.
    const qreal inset = kWidth / 2;
    const QRectF ring = rect.adjusted(inset, inset, -inset, -inset);
    if (ring.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color(), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(ring);
    painter.restore();
}

} // namespace platform
