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
    bool ok = false;
    QString error;
    bool finished = false;
    QPointer<QProgressDialog> progress;
};

void makeAndWrite(const Document::DataJob& job, const QString& path, Writing& writing)
{
    try {
        QString reason;
        const QByteArray bytes = job(&reason);
        if (bytes.isEmpty())
            writing.error = reason.isEmpty() ? kNotEncoded : reason;
        else
            writing.ok = SafeFileWriter::write(path, bytes, &writing.error);
    } catch (...) {
        // Nothing may leave the thread; the old file stays as it was.
        writing.ok = false;
        writing.error = kNoMemory;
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
    return [bytes = std::move(bytes)](QString*) { return bytes; };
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
    return writeInBackground(path, type, [error](bool ok, const QString& reason) {
        if (!ok && error)
            *error = reason;
    });
}

bool Document::writeInBackground(const QString& path, const QString& type,
                                 const std::function<void(bool ok, const QString& error)>& done)
{
    QString reason;
    DataJob job = dataJobOfType(type, &reason);
    if (!job) {
        done(false, reason.isEmpty() ? kNotEncoded : reason);
        return false;
    }
    m_writing = true;
    m_writtenState = m_undoManager->state();
    m_changedWhileWriting = false;
    auto writing = std::make_shared<Writing>();
    // Runs on this thread once the file is written: the document's state
    // first, then whoever waits.
    const auto finish = [this, writing, done] {
        writing->finished = true;
        m_writing = false;
        delete writing->progress.data();
        done(writing->ok, writing->error);
        emit writingFinished();
    };
    std::thread worker;
    try {
        worker = std::thread([job = std::move(job), path, writing, finish, this] {
            // Named so that a debugger or a process viewer shows which thread saves.
            pthread_setname_np(pthread_self(), "document-save");
            makeAndWrite(job, path, *writing);
            QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the bytes are made here, as they always were.
        makeAndWrite(job, path, *writing);
        finish();
        return writing->ok;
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
    QEventLoop loop;
    connect(this, &Document::writingFinished, &loop, &QEventLoop::quit);
    if (!writing->finished)
        loop.exec();
    worker.join();
    return writing->ok;
}

} // namespace platform
