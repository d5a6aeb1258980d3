// What the document gives its tools (SWToolEnvironment) beyond the services
// it already offers under their own names.
#include "SWDocument.h"

#include "SWImageDataSource.h"
#include "SWPaintView.h"
#include "SWUndoRecorder.h"

#include "platform/foundation/DeferredPerform.h"

#include <QCursor>
#include <QPointer>

void SWDocument::recordUndoStep()
{
    handleUndoWithImageData();
}

bool SWDocument::writeLargeChange(const QRect& area,
                                  const std::function<void(uchar* rows, std::size_t rowBytes, int top, int count)>& change)
{
    if (!m_dataSource)
        return false;
    // The history keeps the tiles the change reaches before it writes
    // anything: without memory for them, the oldest steps make room, and
    // once none is left the tool writes the picture itself (the step then
    // finds what changed as for any edit).
    bool written = false;
    withMemory([&] {
        written = m_undoRecorder->writeThrough(m_dataSource->mainImage(), area, change, &m_dataSource->mainImageMarks());
        return true;
    });
    return written;
}

void SWDocument::scheduleRefreshDisplay()
{
    // Every tool of the document sees the same change; the last request
    // replaces the others, so the document redraws once.
    static const QString key = QStringLiteral("refreshDisplay");
    auto& deferred = platform::DeferredPerform::shared();
    deferred.cancel(this, key);
    QPointer<SWDocument> document(this);
    deferred.perform(this, key, [document] {
        if (document)
            document->refreshDisplay();
    });
}

void SWDocument::redrawCanvas()
{
    if (m_paintView)
        m_paintView->update();
}

bool SWDocument::gestureAbandoned() const
{
    return m_paintView && !m_paintView->isPayingAttention();
}

std::optional<QPointF> SWDocument::pointerInCanvas() const
{
    if (!m_paintView || !m_paintView->window())
        return std::nullopt;
    return m_paintView->canvasPointFromWindow(m_paintView->window()->mapFromGlobal(QCursor::pos()).toPointF());
}
