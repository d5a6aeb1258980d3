// Writing the file: the bytes are made and written on a thread of their own
// from a snapshot of the content, while the window keeps answering.
#include "Document.h"

#include "UndoManager.h"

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
    SafeFileWriter::Result result;
    bool noMemory = false;
    bool finished = false;
    QPointer<QProgressDialog> progress;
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

bool Document::writeInBackground(const QString& path, const QString& type,
                                 const SafeFileWriter::CommitCheck& mayCommit,
                                 const std::function<void(const SafeFileWriter::Result& result)>& done)
{
    m_writing = true;
    SafeFileWriter::Result result;
    for (;;) {
        bool noMemory = false;
        result = writeOnce(path, type, mayCommit, &noMemory);
        // A save must not be what fails for memory while the history holds
        // some: its oldest steps go first, as for an edit. The redo steps
        // hold the newest work and stay.
        if (!noMemory || m_closing || !m_undoManager->dropOldestUndoStep())
            break;
    }
    m_writing = false;
    done(result);
    emit writingFinished();
    return result.outcome == SafeFileWriter::Outcome::Written;
}

SafeFileWriter::Result Document::writeOnce(const QString& path, const QString& type,
                                           const SafeFileWriter::CommitCheck& mayCommit, bool* noMemory)
{
    QString reason;
    DataJob job;
    try {
        job = dataJobOfType(type, &reason);
    } catch (const std::bad_alloc&) {
        *noMemory = true;
        return {SafeFileWriter::Outcome::Failed, kNoMemory, {}};
    }
    if (!job)
        return {SafeFileWriter::Outcome::Failed, reason.isEmpty() ? kNotEncoded : reason, {}};
    m_writtenState = m_undoManager->state();
    m_changedWhileWriting = false;
    auto writing = std::make_shared<Writing>();
    QEventLoop loop;
    // Runs on this thread once the file is written.
    const auto finish = [writing, &loop] {
        writing->finished = true;
        delete writing->progress.data();
        loop.quit();
    };
    std::thread worker;
    try {
        worker = std::thread([job = std::move(job), path, mayCommit, writing, finish, this] {
            // Named so that a debugger or a process viewer shows which thread saves.
            pthread_setname_np(pthread_self(), "document-save");
            makeAndWrite(job, path, mayCommit, *writing);
            QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the bytes are made here, as they always were.
        makeAndWrite(job, path, mayCommit, *writing);
        *noMemory = writing->noMemory;
        return writing->result;
    }
    QTimer progressTimer;
    progressTimer.setSingleShot(true);
    connect(&progressTimer, &QTimer::timeout, this, [this, writing] {
        if (writing->finished || !m_window)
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
        writing->progress = progress;
    });
    progressTimer.start(kProgressAfterMs);
    if (!writing->finished)
        loop.exec();
    worker.join();
    *noMemory = writing->noMemory;
    return writing->result;
}

} // namespace platform
