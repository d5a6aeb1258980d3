// Undo: the steps recorded around each edit of the picture and what undo
// and redo put back.
#include "SWDocument.h"

#include "SWImageDataSource.h"
#include "SWUndoRecorder.h"
#include "SWUndoStep.h"

#include "platform/appkit/UndoManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <QTimer>

void SWDocument::handleUndoWithImageData(const QImage&, const QRectF&)
{
    registerUndoStep(beginUndoStep());
}

std::shared_ptr<SWUndoStep> SWDocument::beginUndoStep()
{
    // The history starts from the picture read, never from the empty canvas.
    completeReading();
    if (!m_dataSource)
        return std::make_shared<SWUndoStep>();
    return m_undoRecorder->beginStep(m_dataSource->mainImage(), &m_dataSource->mainImageMarks());
}

void SWDocument::registerUndoStep(const std::shared_ptr<SWUndoStep>& step)
{
    undoManager()->registerUndo([this, step] { restoreImageData(step); }, [step] { return step->byteSize(); });
    // Opening this step completed the one before, which now has its size.
    undoManager()->trimToBudget();
    if (m_undoRecorder->hasUncompressed() && !m_compressScheduled) {
        // Deflated once the event is handled: the user does not wait for it.
        m_compressScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_compressScheduled = false;
            m_undoRecorder->compressCompleted();
            undoManager()->trimToBudget();
        });
    }
}

void SWDocument::restoreImageData(const std::shared_ptr<SWUndoStep>& step)
{
    completeReading();
    // Undo of the change since the last step: the history still holds that
    // step's picture and takes the changed tiles back from it alone.
    if (m_dataSource && step) {
        if (auto back = m_undoRecorder->revertOpenStep(*step, m_dataSource->mainImage(),
                                                       &m_dataSource->mainImageMarks())) {
            registerUndoStep(back);
            paintViewFrameDidChange();
            return;
        }
    }
    handleUndoWithImageData();
    if (!m_dataSource || !step || !step->isComplete() || step->size().isEmpty())
        return;
    m_dataSource->resizeToSize(QSizeF(step->size()), false);
    m_undoRecorder->apply(*step, m_dataSource->mainImage(), &m_dataSource->mainImageMarks());
    paintViewFrameDidChange();
}

void SWDocument::undoOperation()
{
    tieUpLooseEnds();
    undoManager()->undo();
}

void SWDocument::redoOperation()
{
    tieUpLooseEnds();
    undoManager()->redo();
}

void SWDocument::undoLevelChanged(const platform::Notification& notification)
{
    undoManager()->setLevelsOfUndo(notification.object.toInt());
}
