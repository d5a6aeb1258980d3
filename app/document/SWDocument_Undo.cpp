// Undo: the steps recorded around each edit of the picture and what undo
// and redo put back.
#include "SWDocument.h"

#include "SWImageDataSource.h"
#include "SWUndoRecorder.h"
#include "SWUndoStep.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/UndoManager.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <new>

bool SWDocument::handleUndoWithImageData(const QImage&, const QRectF&)
{
    if (const std::shared_ptr<SWUndoStep> step = beginUndoStep()) {
        registerUndoStep(step);
        return true;
    }
    // The tool changes the picture next whatever this answers: the change
    // counts until a save or revert, the redo steps (which lead on from
    // the picture before it) go as for any change, and the user hears
    // what it costs.
    updateChangeCount(ChangeDone);
    undoManager()->removeRedoActions();
    platform::Beep::play();
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("Memory ran short: this change cannot be undone."));
    alert.setInformativeText(QStringLiteral("There was no memory left to keep the picture as it was before it, "
                                            "even after the oldest undo steps were let go."));
    alert.beginSheetModal(window(), nullptr);
    return false;
}

std::shared_ptr<SWUndoStep> SWDocument::beginUndoStep()
{
    // The history starts from the picture read, never from the empty canvas.
    completeReading();
    if (!m_dataSource)
        return std::make_shared<SWUndoStep>();
    // Completing the open step takes memory: the history makes room first.
    followMemoryBudget();
    undoManager()->trimToBudget();
    // A step that could not keep every tile is begun again: the tiles it
    // kept stay, the rest are found once more.
    std::shared_ptr<SWUndoStep> step;
    const auto begin = [this, &step] {
        step = m_undoRecorder->beginStep(m_dataSource->mainImage(), &m_dataSource->mainImageMarks());
        return true;
    };
    platform::UndoManager* undo = undoManager();
    if (!withMemory(begin) && !undo->isUndoing() && !undo->isRedoing() && undo->canRedo()) {
        // A new change lets the redo steps go whatever comes of it; their
        // memory may make room for its step. An undo or redo never does.
        undo->removeRedoActions();
        withMemory(begin);
    }
    return step;
}

void SWDocument::registerUndoStep(const std::shared_ptr<SWUndoStep>& step)
{
    undoManager()->registerUndo([this, step] { restoreImageData(step); }, [step] { return step->byteSize(); });
    // Opening this step completed the one before, which now has its size.
    followMemoryBudget();
    undoManager()->trimToBudget();
    if (m_undoRecorder->hasUncompressed() && !m_compressScheduled) {
        // Deflated once the event is handled: the user does not wait for it.
        m_compressScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_compressScheduled = false;
            // Deflating needs room of its own; without it steps stay as
            // they are, and the oldest make room for the next try.
            try {
                m_undoRecorder->compressCompleted();
            } catch (const std::bad_alloc&) {
                undoManager()->dropOldestUndoStep();
            }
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
        std::shared_ptr<SWUndoStep> back;
        withMemory([&] {
            back = m_undoRecorder->revertOpenStep(*step, m_dataSource->mainImage(), &m_dataSource->mainImageMarks());
            return true;
        });
        if (back) {
            registerUndoStep(back);
            paintViewFrameDidChange();
            // What the steps keep is found, and the pages the undo read go,
            // once the window shows the undo: after its repaint, which
            // waits in the queue at low priority.
            if (!m_undoCompletionPosted) {
                m_undoCompletionPosted = true;
                QCoreApplication::postEvent(this, new QEvent(undoCompletionEvent()), Qt::LowEventPriority - 1);
            }
            return;
        }
    }
    // Without memory for the way back the undo (or redo) is refused, the
    // picture as it is: made anyway, it would leave the steps on the other
    // side, the newest work among them, leading on from a picture that is
    // no longer there.
    const std::shared_ptr<SWUndoStep> back = beginUndoStep();
    if (!back) {
        undoManager()->refuse();
        return;
    }
    registerUndoStep(back);
    if (!m_dataSource || !step || !step->isComplete() || step->size().isEmpty())
        return;
    const bool restored = withMemory([&] {
        if (!m_dataSource->resizeToSize(QSizeF(step->size()), false))
            return false;
        m_undoRecorder->apply(*step, m_dataSource->mainImage(), &m_dataSource->mainImageMarks());
        return true;
    });
    if (!restored) {
        undoManager()->refuse();
        return;
    }
    paintViewFrameDidChange();
}

QEvent::Type SWDocument::undoCompletionEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void SWDocument::customEvent(QEvent* event)
{
    if (event->type() != undoCompletionEvent()) {
        platform::Document::customEvent(event);
        return;
    }
    m_undoCompletionPosted = false;
    // Keeping the tiles takes memory: the history makes room as for a new
    // step (what is pending stays so until it fits).
    withMemory([this] {
        m_undoRecorder->completeRevert();
        return true;
    });
    m_undoRecorder->releaseView();
    followMemoryBudget();
    undoManager()->trimToBudget();
}

void SWDocument::undoOperation()
{
    tieUpLooseEnds();
    // Whether the undo has room is judged by memory as it is now.
    followMemoryBudget();
    using Outcome = platform::UndoManager::Outcome;
    if (undoManager()->undo() == Outcome::Refused
        && !retrySettled([this] { return undoManager()->undo() != Outcome::Refused; }))
        refuseForMemory();
}

void SWDocument::redoOperation()
{
    tieUpLooseEnds();
    followMemoryBudget();
    using Outcome = platform::UndoManager::Outcome;
    if (undoManager()->redo() == Outcome::Refused
        && !retrySettled([this] { return undoManager()->redo() != Outcome::Refused; }))
        refuseForMemory();
}

bool SWDocument::retrySettled(const std::function<bool()>& again)
{
    // The refusal may have been judged while the history was still settling
    // from the changes just before: their steps not deflated yet (the way
    // back of the undo before is still the open step, deflated only once
    // the next step completes it), an undo's revert waiting to be
    // completed, steps let go of still counted by the system as memory in
    // use (the allocator hands freed memory back in its own time). Settled
    // now, the memory is read again and the history judged again: a
    // refusal that still stands is a true shortage. This waits for nothing
    // but this thread's own work, and drops no step: memory that runs out
    // on the way leaves the rest as it is.
    try {
        m_undoRecorder->completeRevert();
    } catch (const std::bad_alloc&) {
    }
    m_undoRecorder->releaseView();
    try {
        m_undoRecorder->compressAll();
    } catch (const std::bad_alloc&) {
    }
    SWUndoStep::releaseSpareBlocks();
    platform::FreedMemory::giveBack();
    followMemoryBudget();
    return again();
}

void SWDocument::undoLevelChanged(const platform::Notification& notification)
{
    undoManager()->setLevelsOfUndo(notification.object.toInt());
}
