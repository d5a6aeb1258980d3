/*
 * Cursor handling for click tools: the tool's named cursor is loaded on first use and cached. Each
 * mouse event that is not a drag records whether the pointer is in the document's paint view, and
 * cursor() reads that record to choose between this cursor and the arrow.
 */
#include "SWInstantTool.h"

#include "SWToolCursor.h"
#include "SWToolEnvironment.h"

#include <QMouseEvent>

SWInstantTool::SWInstantTool(KZToolboxController* controller, const QString& cursorName)
    : SWTool(controller)
    , m_cursorName(cursorName)
{
}

const QCursor& SWInstantTool::customCursor() const
{
    // Made on the first request and kept; later calls return the same cursor.
    if (!m_customCursor)
        m_customCursor = SWToolCursor::cursorNamed(m_cursorName);
    return *m_customCursor;
}

void SWInstantTool::mouseHasMoved(const QPointF&, QMouseEvent* event)
{
    updateCurrentCursorIfNeeded(event);
}

void SWInstantTool::updateCurrentCursorIfNeeded(QMouseEvent* event)
{
    if (!event)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        break;
    case QEvent::MouseMove:
        if (event->buttons() != Qt::NoButton)
            return; // a drag
        break;
    default:
        return;
    }
    // Without a document, the pointer counts as off the canvas.
    m_overCanvas = document() && document()->mouseInPaintView(event);
}

QCursor SWInstantTool::cursor()
{
    return m_overCanvas ? customCursor() : QCursor(Qt::ArrowCursor);
}
