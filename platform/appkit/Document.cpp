/*
 * Implements the document base: the constructor registers the five action names, the window is
 * made lazily, and its title carries the [*] marker driven by isDocumentEdited(). Save, Save As,
 * Revert and closing settle pending work and wait for any background write before acting. The
 * edited state compares the undo history's current state with m_savedState, plus a flag for
 * changes made outside the history. Save compares the file's FileStamp on disk with the one
 * remembered at the last read or write, asks the user when they differ, and checks again on the
 * writer's thread just before the replacement.
 */
#include "Document.h"

#include "ActionRouter.h"
#include "Alert.h"
#include "DocumentController.h"
#include "DocumentWindow.h"
#include "MenuItem.h"
#include "SavePanel.h"
#include "UndoManager.h"

#include "platform/foundation/SafeFileWriter.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

Document::Document()
    : m_undoManager(std::make_unique<UndoManager>())
{
    hookUndoManager();
    addAction(QStringLiteral("saveDocument:"), [this](QObject*) { saveDocument(); });
    addAction(QStringLiteral("saveDocumentAs:"), [this](QObject*) { saveDocumentAs(); });
    addAction(QStringLiteral("revertDocumentToSaved:"), [this](QObject*) { revertDocumentToSaved(); });
    addAction(QStringLiteral("printDocument:"), [this](QObject*) { printDocument(); });
    addAction(QStringLiteral("performClose:"), [this](QObject*) { performClose(); });
}

Document::~Document()
{
    if (m_window) {
        ActionRouter::shared().removeWindowResponders(m_window);
        m_window->detachDocument();
        delete m_window;
    }
}

void Document::setFilePath(const QString& path)
{
    // Stored absolute so that DocumentController::documentForPath(), which also compares absolute
    // paths, finds it; an empty path means untitled.
    m_filePath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    updateWindowTitle();
}

QString Document::displayName() const
{
    return m_filePath.isEmpty() ? m_untitledName : QFileInfo(m_filePath).fileName();
}

bool Document::isDocumentEdited() const
{
    // Example: saved at state 5, two undos reach 3 and read as edited; two redos back to 5 read as
    // unchanged, unless a ChangeDone has set the outside flag.
    return m_changedOutsideHistory || m_undoManager->state() != m_savedState;
}

void Document::updateChangeCount(ChangeType change)
{
    switch (change) {
    case ChangeDone:
        m_changedOutsideHistory = true;
        // Also marks the change for a save whose bytes are being written, so that afterwards the
        // content still counts as moved on.
        m_changedWhileWriting = true;
        m_everChanged = true;
        break;
    case ChangeCleared:
        m_changedOutsideHistory = false;
        // Cleared takes the history's current state as the one the file holds.
        m_savedState = m_undoManager->state();
        break;
    }
    editedStateDidChange();
}

void Document::editedStateDidChange()
{
    if (m_window)
        m_window->setWindowModified(isDocumentEdited());
}

DocumentWindow* Document::makeWindow()
{
    return new DocumentWindow(this);
}

void Document::makeWindowControllers()
{
    if (m_window)
        return;
    m_window = makeWindow();
    // Closing the window must not delete it: the document deletes it in close() or in its
    // destructor.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    ActionRouter::shared().setWindowResponders(m_window, {this});
    updateWindowTitle();
    windowControllerDidLoadNib(m_window);
    DocumentController::shared().windowDidLoad(this, m_window);
}

void Document::showWindows()
{
    if (!m_window)
        makeWindowControllers();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Document::updateWindowTitle()
{
    if (!m_window)
        return;
    m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    m_window->setWindowFilePath(m_filePath);
    m_window->setWindowModified(isDocumentEdited());
}

bool Document::prepareSavePanel(SavePanel&)
{
    return true;
}

void Document::settlePendingWork()
{
    commitPendingWork();
    // Closing the open undo group turns the pending step into a finished one, so
    // isDocumentEdited() sees it.
    m_undoManager->closeOpenGroup();
}

bool Document::saveDocument()
{
    settlePendingWork();
    waitForWriting();
    // An untitled document falls through to Save As, which asks for a path.
    if (m_filePath.isEmpty())
        return saveDocumentAs();
    const QString path = m_filePath;
    // Another program may write the file while ours is made: the question
    // comes again for what it wrote, and the save starts over if the user
    // still wants it.
    for (;;) {
        FileStamp accepted;
        if (!mayWriteOverFileOnDisk(&accepted))
            return false;
        bool declined = false;
        // The stamps are copied into the check, because that check runs on the writer's thread.
        const FileStamp known = m_fileStamp;
        const bool written = writeInBackground(
            path, m_fileType, [known, accepted, path] { return mayStillWriteOver(known, accepted, path); },
            [this, &declined](const SafeFileWriter::Result& result) {
                switch (result.outcome) {
                case SafeFileWriter::Outcome::Written:
                    m_fileStamp = result.written;
                    didWriteContent();
                    break;
                case SafeFileWriter::Outcome::Declined: declined = true; break;
                case SafeFileWriter::Outcome::Failed:
                    presentError(m_window, QStringLiteral("The document “%1” could not be saved.").arg(displayName()),
                                 result.reason);
                    break;
                }
            });
        // Only a decline from the last-moment check repeats the loop, and only while the document
        // is not closing; the next pass asks about what the other program wrote.
        if (!declined || m_closing)
            return written;
    }
}

bool Document::mayStillWriteOver(const FileStamp& known, const FileStamp& accepted, const QString& path)
{
    // Without a stamp from an earlier read or write, there is no version on disk the user must be
    // asked about.
    if (!known.isValid())
        return true;
    const FileStamp now = FileStamp::of(path);
    // A file deleted meanwhile is simply written again.
    return !now.isValid() || now == accepted;
}

bool Document::mayWriteOverFileOnDisk(FileStamp* accepted)
{
    const FileStamp now = FileStamp::of(m_filePath);
    *accepted = now;
    if (!m_fileStamp.isValid())
        return true;
    // A file deleted meanwhile is simply written again.
    if (!now.isValid() || now == m_fileStamp)
        return true;
    Alert alert;
    alert.setMessageText(QStringLiteral("The file has been changed by another application."));
    alert.setInformativeText(
        QStringLiteral("The file of the document “%1” changed since it was opened or last saved. Saving replaces "
                       "that version with yours; reverting shows that version and discards your changes.")
            .arg(displayName()));
    alert.addButton(QStringLiteral("Save Anyway"));
    alert.addButton(QStringLiteral("Revert"));
    alert.addButton(QStringLiteral("Cancel"));
    switch (alert.runSheetModal(m_window)) {
    // What the user agreed to write over is the version the question was
    // about: a change made while it was asked is asked about in turn.
    case Alert::FirstButton: return true;
    // Revert loads the other program's version and ends this save without writing.
    case Alert::SecondButton:
        documentWillRevert();
        readFileAgain();
        return false;
    default: return false;
    }
}

bool Document::saveDocumentAs()
{
    settlePendingWork();
    waitForWriting();
    SavePanel panel;
    if (!m_filePath.isEmpty()) {
        panel.setDirectory(QFileInfo(m_filePath).absolutePath());
        // completeBaseName keeps everything before the last dot, e.g. "a.b.png" gives "a.b".
        panel.setNameFieldStringValue(QFileInfo(m_filePath).completeBaseName());
    } else {
        panel.setDirectory(QDir::currentPath());
        panel.setNameFieldStringValue(displayName());
    }
    if (!prepareSavePanel(panel))
        return false;
    if (!panel.runModal(m_window))
        return false;
    const QString path = panel.filePath();
    QString type = fileTypeFromLastRunSavePanel();
    // Without a type from the panel, the extension decides, e.g. "x.jpeg" gives "jpg".
    if (type.isEmpty())
        type = DocumentController::typeForPath(path);
    // No commit check: the new path has no earlier version the user accepted.
    return writeInBackground(path, type, {}, [this, path, type](const SafeFileWriter::Result& result) {
        if (result.outcome != SafeFileWriter::Outcome::Written) {
            presentError(m_window, QStringLiteral("The document “%1” could not be saved as “%2”.")
                                       .arg(displayName(), QFileInfo(path).fileName()),
                         result.reason);
            return;
        }
        // Type, path and stamp change only once the bytes are on disk, so a failed Save As leaves
        // the document on its old file.
        m_fileType = type;
        setFilePath(path);
        m_fileStamp = result.written;
        didWriteContent();
    });
}

bool Document::revertDocumentToSaved()
{
    waitForWriting();
    if (m_filePath.isEmpty())
        return false;
    Alert alert;
    alert.setMessageText(QStringLiteral("Do you want to revert to the most recently saved version of the document “%1”?")
                             .arg(displayName()));
    alert.setInformativeText(QStringLiteral("Your current changes will be lost."));
    alert.addButton(QStringLiteral("Revert"));
    alert.addButton(QStringLiteral("Cancel"));
    if (alert.runSheetModal(m_window) != Alert::FirstButton)
        return false;
    documentWillRevert();
    return readFileAgain();
}

bool Document::readFileAgain()
{
    // Taken before the read: a change while it reads shows at the next save.
    const FileStamp stamp = FileStamp::of(m_filePath);
    QString error;
    if (!readFromFile(m_filePath, m_fileType, &error)) {
        presentError(m_window, QStringLiteral("The document “%1” could not be reverted.").arg(displayName()), error);
        return false;
    }
    // Stamp and history change only after a successful read; on failure the document keeps both.
    m_fileStamp = stamp;
    // The old steps belong to the content the read replaced, so they go before the state is marked
    // clean.
    m_undoManager->removeAllActions();
    updateChangeCount(ChangeCleared);
    documentDidRevert();
    return true;
}

bool Document::validateMenuItem(MenuItem* item)
{
    if (item->actionName() == QLatin1String("revertDocumentToSaved:"))
        return !m_filePath.isEmpty() && isDocumentEdited();
    return true;
}

bool Document::canClose()
{
    settlePendingWork();
    waitForWriting();
    if (!isDocumentEdited())
        return true;
    if (m_window) {
        m_window->show();
        m_window->raise();
    }
    Alert alert;
    alert.setMessageText(QStringLiteral("Do you want to save the changes made to the document “%1”?").arg(displayName()));
    alert.setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
    alert.addButton(QStringLiteral("Save"));
    alert.addButton(QStringLiteral("Don't Save"));
    alert.addButton(QStringLiteral("Cancel"));
    switch (alert.runSheetModal(m_window)) {
    // Save counts as closing only if it wrote; a cancelled panel or a failed write keeps the
    // document open.
    case Alert::FirstButton: return saveDocument();
    case Alert::SecondButton: return true;
    default: return false;
    }
}

bool Document::performClose()
{
    if (m_closing)
        return true;
    if (!canClose())
        return false;
    close();
    return true;
}

void Document::close()
{
    if (m_closing)
        return;
    waitForWriting();
    // Checked again because waitForWriting() lets events run, and one of them may have closed this
    // document meanwhile.
    if (m_closing)
        return;
    m_closing = true;
    if (m_window) {
        ActionRouter::shared().removeWindowResponders(m_window);
        m_window->detachDocument();
        m_window->hide();
        m_window->deleteLater();
        m_window = nullptr;
    }
    DocumentController::shared().removeDocument(this);
    // Deferred, so that callers still inside this object's methods, such as performClose(), return
    // before it goes.
    deleteLater();
}

void Document::didFinishReading(bool ok, const QString& error)
{
    m_reading = false;
    emit readingFinished(ok, error);
}

void Document::presentError(QWidget* window, const QString& message, const QString& information)
{
    Alert alert;
    alert.setStyle(Alert::Style::Critical);
    alert.setMessageText(message);
    alert.setInformativeText(information);
    if (window)
        alert.beginSheetModal(window, nullptr);
    else
        alert.beginSheetModal(nullptr, nullptr);
}

void Document::hookUndoManager()
{
    // Emptying the history (a revert, the document going) says nothing about
    // whether the content differs from the file: a revert says so itself.
    connect(m_undoManager.get(), &UndoManager::changed, this, [this](UndoManager::Change change) {
        // Any step other than Cleared, undo included, counts as a change ever made, so an untitled
        // document that was changed and undone is no longer untouched.
        if (change != UndoManager::Change::Cleared)
            m_everChanged = true;
        editedStateDidChange();
    });
}

} // namespace platform
