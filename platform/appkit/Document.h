#pragma once

#include "DocumentWindow.h"
#include "PrintInfo.h"
#include "Responder.h"
#include "UndoManager.h"

#include "platform/foundation/FileStamp.h"
#include "platform/foundation/SafeFileWriter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

class SavePanel;

// One open file (or an untitled one) in its own window. Subclasses read and
// write their content; this class does the rest: the window and its title,
// the edited state, Save, Save As, Revert, the save-changes question on
// close, printing settings.
//
// The edited state: the document remembers the state of its undo history
// that the file holds (when it was read, saved or reverted) and is unchanged
// exactly while the history stands at that state. Undoing and redoing back
// to it reads as unchanged; once a new step after an undo has dropped it
// from the redo side, only a save or a revert makes the document unchanged
// again.
//
// Other programs and memory: Save asks before it writes over a file that
// another program changed since the document read or wrote it, and looks
// again just before its new file takes the old one's place, so that a
// change made while the save encodes is asked about too and never written
// over unasked. A save that runs short of memory lets go of the oldest undo
// steps (never the redo steps, which hold the newest work) and tries again
// before it gives up.
//
// Answers the actions "saveDocument:", "saveDocumentAs:",
// "revertDocumentToSaved:", "printDocument:" and "performClose:".
class Document : public QObject, public Responder {
    Q_OBJECT
public:
    // ChangeDone: a change that the undo history does not hold (it stays
    // until the next save or revert). ChangeCleared: the content as it
    // stands now is what the file holds.
    enum ChangeType { ChangeDone, ChangeCleared };

    Document();
    ~Document() override;

    // -- identity
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    // "Untitled", "Untitled 2", ... or the file's name.
    QString displayName() const;
    // The name it has while it has no file; the document controller numbers
    // its untitled documents ("Untitled" until then).
    void setUntitledName(const QString& name)
    {
        m_untitledName = name;
        updateWindowTitle();
    }

    // Remembers the file at path as it is now, before it is read: a later
    // Save asks before writing over it once another program has changed it.
    void rememberFileOnDisk(const QString& path) { m_fileStamp = FileStamp::of(path); }

    // -- edited state
    UndoManager* undoManager() const { return m_undoManager.get(); }
    bool isDocumentEdited() const;
    void updateChangeCount(ChangeType change);
    // An untitled document that was never changed (not even changed and
    // undone): the next document opened from a file takes its place.
    bool isUntouchedUntitled() const { return m_filePath.isEmpty() && !m_everChanged; }

    // -- window
    // Makes the window (once) and lets the subclass fill it.
    void makeWindowControllers();
    void showWindows();
    // The document's window, or null before it is made and after closing.
    DocumentWindow* window() const { return m_window; }

    // -- reading and writing, by the subclass
    virtual bool readFromFile(const QString& path, const QString& type, QString* error) = 0;
    // Reads a file for a document that is about to be shown. The default
    // reads it all with readFromFile(). A subclass may instead check what it
    // can at once, return true with isReading() set and the content still
    // coming, and end with didFinishReading() (the window shows meanwhile).
    // False, with an error text, for a file that will not open.
    virtual bool beginReadingFromFile(const QString& path, const QString& type, QString* error)
    {
        return readFromFile(path, type, error);
    }
    // Whether a read begun with beginReadingFromFile() is still under way.
    bool isReading() const { return m_reading; }
    // The file's bytes; empty with an error text on failure.
    virtual QByteArray dataOfType(const QString& type, QString* error) = 0;
    // Called before the save panel runs; false cancels the save.
    virtual bool prepareSavePanel(SavePanel& panel);
    // The type chosen in the last save panel; empty: take the extension.
    virtual QString fileTypeFromLastRunSavePanel() const { return {}; }

    // Makes the file's bytes on another thread: the subclass takes what it
    // needs of the content as it is now (a snapshot that later changes do
    // not reach) and returns a job that encodes it into the sink as it goes,
    // on any thread, so that the file is never whole in memory; the job
    // returns false with an error text when it cannot. Null, with an error
    // text, when there is nothing to write. Both the taking and the job
    // throw std::bad_alloc when memory runs short: the save then lets go of
    // the oldest undo step and tries again, as an edit does. The default
    // makes the bytes with dataOfType() at once and hands them over.
    using DataJob = std::function<bool(const ByteSink& sink, QString* error)>;
    virtual DataJob dataJobOfType(const QString& type, QString* error);
    // Writes the document's bytes to the path without ever leaving a
    // half-written file: the bytes go to a file beside it, which then
    // replaces the old one. A failure leaves the old file as it was. The
    // window keeps answering meanwhile (as for a save); the document's
    // saved state does not change.
    bool writeToFile(const QString& path, const QString& type, QString* error);
    // Whether a save is writing the file; a save, revert or close waits
    // for it to end first.
    bool isWriting() const { return m_writing; }

    // -- commands (also reachable as actions)
    virtual bool saveDocument();
    bool saveDocumentAs();
    bool revertDocumentToSaved();
    virtual void printDocument() {}
    // Asks about unsaved changes, then closes. False when the user kept
    // the document open.
    bool performClose();
    // The save-changes question alone: true when closing may go on (the
    // changes were saved or the user chose not to save them).
    bool canClose();
    // Closes without asking: the window goes, the controller forgets the
    // document, and the document is deleted once control returns to the
    // event loop.
    virtual void close();
    bool isClosing() const { return m_closing; }

    PrintInfo& printInfo() { return m_printInfo; }

    // Revert needs a file and changes to throw away; the rest is enabled.
    bool validateMenuItem(MenuItem* item) override;

    // Tells the user about a failure, as a sheet on the window if there is one.
    static void presentError(QWidget* window, const QString& message, const QString& information);

signals:
    // A read that went on after beginReadingFromFile() has ended; on failure
    // error says why, for the user.
    void readingFinished(bool ok, const QString& error);
    // A save has written the file (or failed), and the document's state
    // says so.
    void writingFinished();

protected:
    // The window is made: place the document's views in it.
    virtual void windowControllerDidLoadNib(DocumentWindow* window) { (void)window; }
    // The window the document shows in; a subclass may make its own kind.
    virtual DocumentWindow* makeWindow();
    // A revert has read the file again: show the new content.
    virtual void documentDidRevert() {}
    // Work in progress that is not part of the content yet (an unfinished
    // stroke, a floating piece) goes in now: a save or a close is about to
    // look at the edited state and the content.
    virtual void commitPendingWork() {}
    // The revert was confirmed and the file is about to be read again: the
    // work in progress ends (the reading replaces whatever it left).
    virtual void documentWillRevert() {}
    void updateWindowTitle();
    // For subclasses that read on after beginReadingFromFile().
    void setReading(bool reading) { m_reading = reading; }
    void didFinishReading(bool ok, const QString& error);

private:
    void hookUndoManager();
    // Before Save writes over the file: false when the user kept the file
    // another program changed since it was read or written (and maybe
    // reverted to it) instead of writing over it. accepted: the file the
    // user agreed to write over, as it was then.
    bool mayWriteOverFileOnDisk(FileStamp* accepted);
    // The same rule where the new file is about to replace the old one, on
    // any thread: true when the file at path is still what was accepted.
    static bool mayStillWriteOver(const FileStamp& known, const FileStamp& accepted, const QString& path);
    // Reads the file again and forgets the steps; false (after telling the
    // user) when it cannot be read.
    bool readFileAgain();
    // The window's "*" and anything else showing the edited state.
    void editedStateDidChange();
    // commitPendingWork(), and the step it took counts as a change at once.
    void settlePendingWork();

private:
    // Writes the document's bytes to the path without ever leaving a
    // half-written file (see SafeFileWriter), encoding them on another
    // thread while the window keeps answering; the user may go on working
    // meanwhile. mayCommit (when given) is asked on that thread once the
    // bytes are written, just before the new file replaces the old one.
    // Memory short: the oldest undo step goes and the save starts again,
    // until it is written or no undo step is left. done runs on this thread
    // as soon as the file is written, failed or declined, before anything
    // waiting for the write goes on. A failure leaves the old file as it
    // was. True when written.
    bool writeInBackground(const QString& path, const QString& type, const SafeFileWriter::CommitCheck& mayCommit,
                           const std::function<void(const SafeFileWriter::Result& result)>& done);
    // The steps of a save (see Document_Writing.cpp): take the content and
    // start a worker that writes it (again after a shortage of memory made
    // room), then, on this thread, try again or end the save.
    struct SaveRun;
    void beginWriteAttempt(const std::shared_ptr<SaveRun>& run);
    void startWriteWorker(const std::shared_ptr<SaveRun>& run, DataJob job);
    void writeAttemptEnded(const std::shared_ptr<SaveRun>& run, const SafeFileWriter::Result& result, bool noMemory);
    // The save is over: the document's state, done, then writingFinished.
    void endWrite(const std::shared_ptr<SaveRun>& run, const SafeFileWriter::Result& result);
    // Lets the handling of events go on until no save is writing.
    void waitForWriting();
    // The file holds the content as it was when its bytes were taken: the
    // history's state then, and the changes outside the history made since
    // still count.
    void didWriteContent();

protected:
    std::unique_ptr<UndoManager> m_undoManager;
    QPointer<DocumentWindow> m_window;
    QString m_filePath;
    QString m_fileType;
    QString m_untitledName = QStringLiteral("Untitled");
    // The state of the undo history that the file holds.
    UndoManager::State m_savedState = 0;
    bool m_changedOutsideHistory = false;
    // The file as it was when last read or written.
    FileStamp m_fileStamp;
    bool m_everChanged = false;
    bool m_closing = false;
    bool m_reading = false;
    // A save's bytes are being made and written; the history's state they
    // hold, and whether the content changed outside the history since.
    bool m_writing = false;
    UndoManager::State m_writtenState = 0;
    bool m_changedWhileWriting = false;
    PrintInfo m_printInfo;
};

} // namespace platform
