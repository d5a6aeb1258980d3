/*
 * Zooms on a mouse press: out when Option is held, otherwise in, through the document. The cursor
 * is loaded once and reused.
 */
#include "SWZoomTool.h"

#include "SWToolCursor.h"
#include "SWToolEnvironment.h"

#include "platform/foundation/ModifierFlags.h"

SWZoomTool::SWZoomTool(KZToolboxController* controller)
    : SWTool(controller)
{
}

QCursor SWZoomTool::cursor()
{
    if (!m_cursor)
        m_cursor = SWToolCursor::cursorNamed(QStringLiteral("zoom-cursor-2"));
    return *m_cursor;
}

void SWZoomTool::performDrawAtPoint(const QPointF& p, SWImageDataSource*, int phase, QMouseEvent*)
{
    if (phase != MouseDown)
        return;
    // Stored before the document check, so the point is kept even with no document.
    m_savedPoint = p;
    SWToolEnvironment* doc = document();
    if (!doc)
        return;
    if (m_flags & platform::ModifierFlags::Option)
        doc->zoomOut(this);
    else
        doc->zoomIn(this);
}
