// Writing the file: the bytes are made and written on a thread of their own
// from a snapshot of the content, while the window keeps answering.
#include "Document.h"

#include "UndoManager.h"

#include "platform/foundation/BackgroundPriority.h"
#include "platform/foundation/SafeFileWriter.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace platform {

namespace {

// A save that takes longer than this shows that it is under way.
constexpr int kProgressAfterMs = 500;

const QString kNotEncoded = QStringLiteral("The picture could not be encoded.");
const QString kNoMemory = QStringLiteral("There is not enough memory to write the picture.");

// What the writing thread hands back; the rest is the main thread's.
struct Writing {
    // Dropped on the writing thread once used: the snapshot goes before
    // the main thread hears of the end.
    Document::DataJob job;
    SafeFileWriter::Result result;
    bool noMemory = false;
};

void makeAndWrite(const Document::DataJob& job, const QString& path, const SafeFileWriter::CommitCheck& mayCommit,
                  Writing& writing)
{
    try {
        writing.result = SafeFileWriter::write(
            path,
            [&job](const ByteSink& sink, QString* reason) {
                const bool made = job(sink, reason);
                if (!made && reason->isEmpty())
                    *reason = kNotEncoded;
                return made;
            },
            mayCommit);
    } catch (const std::bad_alloc&) {
        writing.noMemory = true;
        writing.result = {SafeFileWriter::Outcome::Failed, kNoMemory, {}};
    } catch (...) {
        // Nothing may leave the thread; the old file stays as it was.
        writing.result = {SafeFileWriter::Outcome::Failed, kNotEncoded, {}};
    }
}

} // namespace

Document::DataJob Document::dataJobOfType(const QString& type, QString* error)
{
    QString reason;
    QByteArray bytes = dataOfType(type, &reason);
    if (bytes.isEmpty()) {
        if (error)
            *error = reason;
        return {};
    }
    return [bytes = std::move(bytes)](const ByteSink& sink, QString*) {
        return sink(bytes.constData(), std::size_t(bytes.size()));
    };
}

void Document::waitForWriting()
{
    if (!m_writing)
        return;
    QEventLoop loop;
    connect(this, &Document::writingFinished, &loop, &QEventLoop::quit);
    if (m_writing)
        loop.exec();
}

void Document::didWriteContent()
{
    m_savedState = m_writtenState;
    m_changedOutsideHistory = m_changedWhileWriting;
    editedStateDidChange();
}

bool Document::writeToFile(const QString& path, const QString& type, QString* error)
{
    waitForWriting();
    return writeInBackground(path, type, {}, [error](const SafeFileWriter::Result& result) {
        if (result.outcome != SafeFileWriter::Outcome::Written && error)
            *error = result.reason;
    });
}

// One save from its start to its end, over as many attempts as memory asks
// for. Each attempt's worker hands its result back to this thread, which
// starts the next attempt or ends the save there and then, not where
// writeInBackground() waits: whoever waits for the save in an event loop
// nested above that wait (a second save, a close) goes on at once.
struct Document::SaveRun {
    QString path;
    QString type;
    SafeFileWriter::CommitCheck mayCommit;
    std::function<void(const SafeFileWriter::Result& result)> done;
    std::thread worker;
    bool ended = false;
    SafeFileWriter::Result result;
    QPointer<QProgressDialog> progress;
};

bool Document::writeInBackground(const QString& path, const QString& type,
                                 const SafeFileWriter::CommitCheck& mayCommit,
                                 const std::function<void(const SafeFileWriter::Result& result)>& done)
{
    m_writing = true;
    auto run = std::make_shared<SaveRun>();
    run->path = path;
    run->type = type;
    run->mayCommit = mayCommit;
    run->done = done;
    QTimer progressTimer;
    progressTimer.setSingleShot(true);
    connect(&progressTimer, &QTimer::timeout, this, [this, run] {
        if (run->ended || !m_window)
            return;
        auto* progress = new QProgressDialog(m_window);
        progress->setWindowModality(Qt::NonModal); // the user may go on working
        progress->setLabelText(QStringLiteral("Saving “%1”…").arg(displayName()));
        progress->setWindowTitle(progress->labelText());
        progress->setAccessibleName(progress->labelText());
        progress->setCancelButton(nullptr);
        progress->setRange(0, 0);
        progress->setMinimumDuration(0);
        progress->show();
        run->progress = progress;
    });
    progressTimer.start(kProgressAfterMs);
    beginWriteAttempt(run);
    if (!run->ended) {
        QEventLoop loop;
        connect(this, &Document::writingFinished, &loop, [&loop, run] {
            if (run->ended)
                loop.quit();
        });
        loop.exec();
    }
    return run->result.outcome == SafeFileWriter::Outcome::Written;
}

void Document::beginWriteAttempt(const std::shared_ptr<SaveRun>& run)
{
    for (;;) {
        QString reason;
        DataJob job;
        bool noMemory = false;
        try {
            job = dataJobOfType(run->type, &reason);
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
        if (job) {
            m_writtenState = m_undoManager->state();
            m_changedWhileWriting = false;
            startWriteWorker(run, std::move(job));
            return;
        }
        // A save must not be what fails for memory while the history holds
        // some: its oldest steps go first, as for an edit. The redo steps
        // hold the newest work and stay.
        if (noMemory && !m_closing && m_undoManager->dropOldestUndoStep())
            continue;
        endWrite(run, {SafeFileWriter::Outcome::Failed, noMemory ? kNoMemory : reason.isEmpty() ? kNotEncoded : reason,
                       {}});
        return;
    }
}

void Document::startWriteWorker(const std::shared_ptr<SaveRun>& run, DataJob job)
{
    auto writing = std::make_shared<Writing>();
    writing->job = std::move(job);
    // Runs on this thread once the attempt is over.
    const auto attemptEnded = [this, run, writing] {
        if (run->worker.joinable())
            run->worker.join(); // it has nothing left to do but end
        writeAttemptEnded(run, writing->result, writing->noMemory);
    };
    try {
        run->worker = std::thread([run, writing, attemptEnded, this] {
            // Named so that a debugger or a process viewer shows which thread saves.
            pthread_setname_np(pthread_self(), "document-save");
            // The encoders' threads start from this one and share its
            // priority: the window's thread comes first on the processors
            // the save keeps busy, and answers at once all the while.
            BackgroundPriority::lowerThisThread();
            makeAndWrite(writing->job, run->path, run->mayCommit, *writing);
            writing->job = nullptr;
            QMetaObject::invokeMethod(this, attemptEnded, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the bytes are made here, as they always were.
        makeAndWrite(writing->job, run->path, run->mayCommit, *writing);
        writing->job = nullptr;
        writeAttemptEnded(run, writing->result, writing->noMemory);
    }
}

void Document::writeAttemptEnded(const std::shared_ptr<SaveRun>& run, const SafeFileWriter::Result& result,
                                 bool noMemory)
{
    if (noMemory && !m_closing && m_undoManager->dropOldestUndoStep()) {
        beginWriteAttempt(run);
        return;
    }
    endWrite(run, result);
}

void Document::endWrite(const std::shared_ptr<SaveRun>& run, const SafeFileWriter::Result& result)
{
    // The document's state first, then whoever waits.
    run->ended = true;
    run->result = result;
    m_writing = false;
    delete run->progress.data();
    run->done(result);
    emit writingFinished();
}

} // namespace platform
