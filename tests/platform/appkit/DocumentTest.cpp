#include "platform/appkit/Alert.h"
#include "platform/appkit/Document.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/SavePanel.h"
#include "platform/appkit/UndoManager.h"
#include "platform/foundation/FileStamp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <memory>
#include <stdio.h>
#include <vector>

namespace {
// A document whose content is a line of text.
class TextDocument : public platform::Document {
public:
    bool readFromFile(const QString& path, const QString&, QString* error) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        const QByteArray bytes = file.readAll();
        if (bytes.startsWith("BAD")) {
            *error = QStringLiteral("not a text document");
            return false;
        }
        content = bytes;
        return true;
    }
    QByteArray dataOfType(const QString&, QString* error) override
    {
        if (failWrites) {
            *error = QStringLiteral("the encoder gave up");
            return {};
        }
        return content;
    }
    void edit(const QByteArray& text)
    {
        undoManager()->registerUndo([this, old = content] { restore(old); });
        content = text;
    }
    void restore(const QByteArray& text)
    {
        undoManager()->registerUndo([this, old = content] { restore(old); });
        content = text;
    }
    QByteArray content;
    bool failWrites = false;
};

// A text document that reads on after its window shows, until the test
// lets the read end.
class LateTextDocument : public TextDocument {
public:
    bool beginReadingFromFile(const QString& path, const QString&, QString* error) override
    {
        if (QFileInfo(path).size() == 0) {
            *error = QStringLiteral("nothing to read");
            return false;
        }
        pending = path;
        setReading(true);
        return true;
    }
    void finish()
    {
        QString error;
        const bool ok = readFromFile(pending, QString(), &error);
        didFinishReading(ok, error);
    }
    QString pending;
};

// A text document whose bytes are made on the writing thread only once the
// test opens the gate: whatever the test does before, it does while the
// save is under way.
class GatedTextDocument : public TextDocument {
public:
    DataJob dataJobOfType(const QString&, QString*) override
    {
        return [bytes = content, gate = gate, whileHeld = whileHeld](const platform::ByteSink& sink, QString*) {
            if (whileHeld)
                whileHeld();
            gate.wait();
            return sink(bytes.constData(), std::size_t(bytes.size()));
        };
    }
    std::shared_future<void> gate;
    // Called on the writing thread as the job starts, before the gate.
    std::function<void()> whileHeld;

    // Opened from path as the controller opens a document, with its window.
    static GatedTextDocument* open(const QString& path)
    {
        auto* doc = new GatedTextDocument;
        if (!doc->readFromFile(path, QString(), nullptr)) {
            delete doc;
            return nullptr;
        }
        doc->setFilePath(path);
        doc->rememberFileOnDisk(path);
        platform::DocumentController::shared().addDocument(doc);
        doc->makeWindowControllers();
        return doc;
    }
};

QByteArray savedBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void endOfEvent()
{
    QCoreApplication::processEvents();
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& controller = platform::DocumentController::shared();
        controller.setQuitsWhenLastDocumentCloses(false);
        controller.setDocumentFactory([] { return new TextDocument; });
        platform::Alert::setTestResponder([this](const platform::Alert& alert) {
            alerts << alert.messageText();
            return answer;
        });
    }
    void TearDown() override
    {
        platform::Alert::setTestResponder({});
        platform::SavePanel::setTestChooser({});
        platform::DocumentController::shared().closeAllDocuments();
        flushDeletes();
    }
    QTemporaryDir dir;
    QStringList alerts;
    int answer = platform::Alert::FirstButton;
};
} // namespace

TEST_F(DocumentTest, EditedStateFollowsTheUndoSteps)
{
    TextDocument doc;
    EXPECT_FALSE(doc.isDocumentEdited());
    doc.edit("one");
    endOfEvent();
    EXPECT_TRUE(doc.isDocumentEdited());
    doc.undoManager()->undo();
    EXPECT_FALSE(doc.isDocumentEdited());
    EXPECT_EQ(doc.content, QByteArray());
    doc.undoManager()->redo();
    EXPECT_TRUE(doc.isDocumentEdited());
    EXPECT_EQ(doc.content, QByteArray("one"));

    // Saving marks the saved state; undoing past it is an edit again.
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    doc.setFilePath(path);
    ASSERT_TRUE(doc.saveDocument());
    EXPECT_FALSE(doc.isDocumentEdited());
    doc.undoManager()->undo();
    EXPECT_TRUE(doc.isDocumentEdited());
    doc.undoManager()->redo();
    EXPECT_FALSE(doc.isDocumentEdited());
}

namespace {
// What the edited state must be, worked out from the steps alone: the states
// the history passes through, where it stands, and the state the file holds.
// Each new step is a state of its own, with content of its own.
struct SavedStepModel {
    explicit SavedStepModel(std::size_t limit) : limit(limit) {}
    std::size_t limit; // undo levels, 0: no limit
    std::vector<int> states{0};
    std::size_t at = 0;
    std::size_t oldest = 0; // how far back undo still reaches
    int saved = 0;
    std::vector<QByteArray> contents{"v0"}; // by state
    QByteArray fileContent = "v0";

    QByteArray content() const { return contents[std::size_t(states[at])]; }
    bool edited() const { return states[at] != saved; }
    void save()
    {
        saved = states[at];
        fileContent = content();
    }
    void undo()
    {
        if (at > oldest)
            --at;
    }
    void redo()
    {
        if (at + 1 < states.size())
            ++at;
    }
    void newStep()
    {
        states.resize(at + 1);
        states.push_back(int(contents.size()));
        contents.push_back("v" + QByteArray::number(states.back()));
        ++at;
        if (limit && at - oldest > limit)
            oldest = at - limit;
    }
    // The file's content comes back as a state of its own, held by the file.
    void revert()
    {
        states = {int(contents.size())};
        contents.push_back(fileContent);
        at = oldest = 0;
        saved = states[0];
    }
};
} // namespace

// Save, undo, redo, a new step and revert in every order up to four: the
// document reads as edited (title, Revert to Saved, the question on close)
// exactly when it does not stand at the step its file holds, with and
// without a level limit that drops the oldest steps.
TEST_F(DocumentTest, EditedStateFollowsTheSavedStepInEveryOrder)
{
    enum Op { Save, Undo, Redo, NewStep, Revert };
    static const char* const kNames[] = {"save", "undo", "redo", "new step", "revert"};
    const QString path = dir.filePath(QStringLiteral("steps.txt"));
    platform::MenuItem revertItem(QStringLiteral("Revert"), QStringLiteral("revertDocumentToSaved:"));
    auto& controller = platform::DocumentController::shared();

    const auto check = [&](const TextDocument& doc, const SavedStepModel& model) {
        EXPECT_EQ(doc.isDocumentEdited(), model.edited());
        EXPECT_EQ(doc.window()->isWindowModified(), model.edited());
        EXPECT_EQ(const_cast<TextDocument&>(doc).validateMenuItem(&revertItem), model.edited());
        EXPECT_EQ(doc.content, model.content());
        EXPECT_EQ(savedBytes(path), model.fileContent);
    };
    for (const std::size_t limit : {std::size_t(0), std::size_t(2)}) {
        for (int length = 1; length <= 4; ++length) {
            int sequences = 1;
            for (int i = 0; i < length; ++i)
                sequences *= 5;
            for (int code = 0; code < sequences; ++code) {
                std::vector<Op> ops;
                QString trace = QStringLiteral("limit %1:").arg(limit);
                for (int i = 0, rest = code; i < length; ++i, rest /= 5) {
                    ops.push_back(Op(rest % 5));
                    trace += QLatin1Char(' ') + QLatin1String(kNames[rest % 5]);
                }
                SCOPED_TRACE(trace.toStdString());
                writeFile(path, "v0");
                auto* doc = static_cast<TextDocument*>(controller.openDocument(path, false));
                ASSERT_NE(doc, nullptr);
                doc->undoManager()->setLevelsOfUndo(int(limit));
                SavedStepModel model(limit);
                for (const Op op : ops) {
                    switch (op) {
                    case Save:
                        ASSERT_TRUE(doc->saveDocument());
                        model.save();
                        break;
                    case Undo:
                        doc->undoManager()->undo();
                        model.undo();
                        break;
                    case Redo:
                        doc->undoManager()->redo();
                        model.redo();
                        break;
                    case NewStep:
                        model.newStep();
                        doc->edit(model.content());
                        break;
                    case Revert:
                        // Only where the user can: the command is enabled.
                        if (doc->validateMenuItem(&revertItem)) {
                            answer = platform::Alert::FirstButton;
                            ASSERT_TRUE(doc->revertDocumentToSaved());
                            model.revert();
                        }
                        break;
                    }
                    endOfEvent();
                    check(*doc, model);
                }
                alerts.clear();
                answer = platform::Alert::ThirdButton; // Cancel
                EXPECT_EQ(doc->performClose(), !model.edited());
                EXPECT_EQ(alerts.size(), model.edited() ? 1 : 0);
                doc->close();
                flushDeletes();
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST_F(DocumentTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    writeFile(path, "the old content");
    TextDocument doc;
    doc.setFilePath(path);
    doc.content = "new";
    doc.edit("newer");
    endOfEvent();

    doc.failWrites = true;
    EXPECT_FALSE(doc.saveDocument());
    EXPECT_EQ(savedBytes(path), QByteArray("the old content"));
    EXPECT_TRUE(doc.isDocumentEdited());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(QLatin1String("could not be saved")));

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});

    doc.failWrites = false;
    EXPECT_TRUE(doc.saveDocument());
    EXPECT_EQ(savedBytes(path), QByteArray("newer"));
    EXPECT_FALSE(doc.isDocumentEdited());
}

TEST_F(DocumentTest, ClosingAnEditedDocumentAsksFirst)
{
    auto& controller = platform::DocumentController::shared();
    auto* doc = static_cast<TextDocument*>(controller.openUntitledDocumentAndDisplay(false));
    ASSERT_NE(doc, nullptr);
    QPointer<platform::Document> guard(doc);
    doc->edit("unsaved work");
    endOfEvent();

    answer = platform::Alert::ThirdButton; // Cancel
    EXPECT_FALSE(doc->performClose());
    flushDeletes();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(controller.documents().contains(doc));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QLatin1String("Do you want to save the changes made to the document")));

    // Save: an untitled document asks where; cancelling that keeps it open.
    answer = platform::Alert::FirstButton;
    platform::SavePanel::setTestChooser([](platform::SavePanel&) { return QString(); });
    EXPECT_FALSE(doc->performClose());
    EXPECT_TRUE(controller.documents().contains(doc));

    const QString path = dir.filePath(QStringLiteral("kept"));
    platform::SavePanel::setTestChooser([&path](platform::SavePanel& panel) {
        panel.setAllowedFileTypes({QStringLiteral("txt")});
        return path;
    });
    EXPECT_TRUE(doc->performClose());
    flushDeletes();
    EXPECT_FALSE(guard);
    EXPECT_EQ(savedBytes(path + QStringLiteral(".txt")), QByteArray("unsaved work"));
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(DocumentTest, DontSaveClosesAndAnUneditedDocumentClosesWithoutAQuestion)
{
    auto& controller = platform::DocumentController::shared();
    auto* edited = static_cast<TextDocument*>(controller.openUntitledDocumentAndDisplay(false));
    auto* clean = controller.openUntitledDocumentAndDisplay(false);
    edited->edit("x");
    endOfEvent();
    answer = platform::Alert::SecondButton; // Don't Save
    EXPECT_TRUE(clean->performClose());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(edited->performClose());
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(DocumentTest, QuittingReviewsEveryEditedDocumentAndStopsAtCancel)
{
    auto& controller = platform::DocumentController::shared();
    auto* first = static_cast<TextDocument*>(controller.openUntitledDocumentAndDisplay(false));
    auto* second = static_cast<TextDocument*>(controller.openUntitledDocumentAndDisplay(false));
    first->edit("1");
    second->edit("2");
    endOfEvent();
    answer = platform::Alert::ThirdButton;
    EXPECT_FALSE(controller.reviewUnsavedDocuments());
    EXPECT_EQ(alerts.size(), 1);
    answer = platform::Alert::SecondButton;
    EXPECT_TRUE(controller.reviewUnsavedDocuments());
    EXPECT_EQ(alerts.size(), 3);
}

TEST_F(DocumentTest, OpeningFilesAsDocuments)
{
    auto& controller = platform::DocumentController::shared();
    const QString good = dir.filePath(QStringLiteral("Good.TXT"));
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    writeFile(good, "hello");
    writeFile(bad, "BAD bytes");

    QString error;
    EXPECT_EQ(controller.openDocument(dir.filePath(QStringLiteral("missing.txt")), false, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_EQ(controller.openDocument(bad, false, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("not a text document"));
    EXPECT_TRUE(controller.documents().isEmpty());

    platform::Document* doc = controller.openDocument(good, false, &error);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->displayName(), QStringLiteral("Good.TXT"));
    EXPECT_EQ(doc->fileType(), QStringLiteral("txt"));
    EXPECT_EQ(controller.openDocument(good, false), doc);
    EXPECT_EQ(controller.documents().size(), 1);

    // The window carries the name, marked while edited.
    doc->makeWindowControllers();
    ASSERT_NE(doc->window(), nullptr);
    EXPECT_EQ(doc->window()->windowTitle(), QStringLiteral("Good.TXT[*]"));
}

TEST_F(DocumentTest, TypesComeFromExtensions)
{
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {{"a.PNG", "png"}, {"a.jpeg", "jpg"}, {"a.JPG", "jpg"}, {"a.tiff", "tif"},
                 {"a.tif", "tif"}, {"a.gif", "gif"}, {"noext", "png"}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::DocumentController::typeForPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.type))
            << c.path;
}

TEST_F(DocumentTest, RevertReadsTheFileAgainAndForgetsTheSteps)
{
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    writeFile(path, "saved");
    auto* doc = static_cast<TextDocument*>(platform::DocumentController::shared().openDocument(path, false));
    ASSERT_NE(doc, nullptr);
    platform::MenuItem revert(QStringLiteral("Revert"), QStringLiteral("revertDocumentToSaved:"));
    EXPECT_FALSE(doc->validateMenuItem(&revert)); // nothing to throw away yet
    doc->edit("changed");
    endOfEvent();
    EXPECT_TRUE(doc->validateMenuItem(&revert));
    TextDocument untitled;
    untitled.edit("x");
    endOfEvent();
    EXPECT_FALSE(untitled.validateMenuItem(&revert));
    answer = platform::Alert::SecondButton; // Cancel
    EXPECT_FALSE(doc->revertDocumentToSaved());
    EXPECT_EQ(doc->content, QByteArray("changed"));
    answer = platform::Alert::FirstButton; // Revert
    EXPECT_TRUE(doc->revertDocumentToSaved());
    EXPECT_EQ(doc->content, QByteArray("saved"));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->undoManager()->canUndo());
}

namespace {
// Another program writes the file: to a file beside it that it renames over
// the old one, or straight into it.
void replaceByAnotherProgram(const QString& path, const QByteArray& bytes)
{
    const QString beside = path + QStringLiteral(".other");
    writeFile(beside, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()), 0);
}
// The file system's clock may not have moved since the read: the other
// program writes until the file's times show its write, as a write that
// comes a moment later would.
void writeInPlaceByAnotherProgram(const QString& path, const QByteArray& bytes)
{
    const platform::FileStamp read = platform::FileStamp::of(path);
    QDeadlineTimer deadline(60000);
    do {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // no truncation: the same inode
        file.write(bytes);
    } while (platform::FileStamp::of(path) == read && !deadline.hasExpired());
    ASSERT_NE(platform::FileStamp::of(path), read);
}
} // namespace

// Save asks before it writes over a file another program changed since it
// was read or written; Save As to a new name and a deleted file do not.
TEST_F(DocumentTest, SavingOverAFileAnotherProgramChangedAsksFirst)
{
    enum class Change { Replaced, WrittenInPlace, Deleted, None };
    const struct {
        const char* name;
        Change change;
        int answer;
        bool asks;
        QByteArray file;    // the file afterwards
        QByteArray content; // the document's afterwards
        bool edited;
    } cases[] = {
        {"replaced, Cancel", Change::Replaced, platform::Alert::ThirdButton, true, "theirs", "mine", true},
        {"replaced, Save Anyway", Change::Replaced, platform::Alert::FirstButton, true, "mine", "mine", false},
        {"replaced, Revert", Change::Replaced, platform::Alert::SecondButton, true, "theirs", "theirs", false},
        // The same size as what was read: only the times tell.
        {"written in place, Cancel", Change::WrittenInPlace, platform::Alert::ThirdButton, true, "THEIRS", "mine", true},
        {"deleted", Change::Deleted, platform::Alert::ThirdButton, false, "mine", "mine", false},
        {"unchanged", Change::None, platform::Alert::ThirdButton, false, "mine", "mine", false},
    };
    auto& controller = platform::DocumentController::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("shared.txt"));
        writeFile(path, "theirs");
        auto* doc = static_cast<TextDocument*>(controller.openDocument(path, false));
        ASSERT_NE(doc, nullptr);
        switch (c.change) {
        case Change::Replaced: replaceByAnotherProgram(path, "theirs"); break;
        case Change::WrittenInPlace: writeInPlaceByAnotherProgram(path, "THEIRS"); break;
        case Change::Deleted: ASSERT_TRUE(QFile::remove(path)); break;
        case Change::None: break;
        }
        doc->edit("mine");
        endOfEvent();
        alerts.clear();
        answer = c.answer;
        EXPECT_EQ(doc->saveDocument(), !c.asks || c.answer == platform::Alert::FirstButton);
        EXPECT_EQ(alerts, c.asks ? QStringList{QStringLiteral("The file has been changed by another application.")}
                                 : QStringList());
        EXPECT_EQ(savedBytes(path), c.file);
        EXPECT_EQ(doc->content, c.content);
        EXPECT_EQ(doc->isDocumentEdited(), c.edited);

        // What the document wrote or read last is what it compares with now.
        alerts.clear();
        doc->edit("mine again");
        endOfEvent();
        answer = platform::Alert::ThirdButton;
        EXPECT_EQ(doc->saveDocument(), c.file == c.content);
        EXPECT_EQ(alerts.size(), c.file == c.content ? 0 : 1);
        doc->close();
        flushDeletes();
        QFile::remove(path);
    }

    // Save As to a new name asks nothing, even when the old file changed.
    const QString old = dir.filePath(QStringLiteral("old.txt"));
    writeFile(old, "theirs");
    auto* doc = static_cast<TextDocument*>(controller.openDocument(old, false));
    ASSERT_NE(doc, nullptr);
    replaceByAnotherProgram(old, "changed");
    doc->edit("mine");
    endOfEvent();
    const QString renamed = dir.filePath(QStringLiteral("new.txt"));
    platform::SavePanel::setTestChooser([&renamed](platform::SavePanel&) { return renamed; });
    alerts.clear();
    EXPECT_TRUE(doc->saveDocumentAs());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(savedBytes(renamed), QByteArray("mine"));
    EXPECT_EQ(savedBytes(old), QByteArray("changed"));
}

// The untitled window the program opens at start gives way to the first
// file the user opens, unless it was used or is not alone.
TEST_F(DocumentTest, AnUntouchedUntitledDocumentIsReplacedByTheDocumentOpenedNext)
{
    auto& controller = platform::DocumentController::shared();
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    writeFile(a, "a");
    writeFile(b, "b");
    writeFile(bad, "BAD");
    const auto names = [&] {
        QStringList list;
        for (platform::Document* d : controller.documents())
            list << (d->filePath().isEmpty() ? QStringLiteral("untitled") : QFileInfo(d->filePath()).fileName());
        return list;
    };
    struct Case {
        const char* name;
        std::function<void(platform::Document* untitled)> use;
        QString opened;
        QStringList expected;
    };
    const Case cases[] = {
        {"untouched", [](platform::Document*) {}, a, {"a.txt"}},
        {"a file that cannot be read leaves it", [](platform::Document*) {}, bad, {"untitled"}},
        {"edited", [](platform::Document* d) { static_cast<TextDocument*>(d)->edit("x"); }, a, {"untitled", "a.txt"}},
        {"edited and undone: it was used all the same",
         [](platform::Document* d) {
             static_cast<TextDocument*>(d)->edit("x");
             endOfEvent();
             d->undoManager()->undo();
         },
         a, {"untitled", "a.txt"}},
        {"not alone (a document opened without its window replaces nothing)",
         [&](platform::Document*) { controller.openDocument(b, false); }, a, {"untitled", "b.txt", "a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Document* untitled = controller.openUntitledDocumentAndDisplay(true);
        ASSERT_NE(untitled, nullptr);
        c.use(untitled);
        endOfEvent();
        controller.openDocument(c.opened, true);
        flushDeletes();
        EXPECT_EQ(names(), c.expected);
        controller.closeAllDocuments();
        flushDeletes();
        ASSERT_TRUE(controller.documents().isEmpty());
    }
}

// A document may show its window before its content is in. The untitled
// window it replaces goes only once the content is; a read that fails then
// is reported, and the program keeps a window to work in.
TEST_F(DocumentTest, ADocumentReadAfterItsWindowShowsReplacesTheUntitledOneOnlyOnceRead)
{
    auto& controller = platform::DocumentController::shared();
    controller.setDocumentFactory([] { return new LateTextDocument; });
    const QString good = dir.filePath(QStringLiteral("good.txt"));
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    writeFile(good, "hello");
    writeFile(bad, "BAD bytes");
    writeFile(empty, "");
    const auto names = [&] {
        QStringList list;
        for (platform::Document* d : controller.documents())
            list << (d->filePath().isEmpty() ? QStringLiteral("untitled") : QFileInfo(d->filePath()).fileName());
        return list;
    };
    struct Case {
        const char* name;
        bool withUntitled;
        QString opened;
        QStringList whileReading;
        QStringList after;
        QStringList alerts;
    };
    const Case cases[] = {
        {"read", true, good, {"untitled", "good.txt"}, {"good.txt"}, {}},
        {"read alone", false, good, {"good.txt"}, {"good.txt"}, {}},
        {"failed: the untitled window stays", true, bad, {"untitled", "bad.txt"}, {"untitled"},
         {"The file “bad.txt” couldn’t be opened."}},
        {"failed alone: an untitled window takes its place", false, bad, {"bad.txt"}, {"untitled"},
         {"The file “bad.txt” couldn’t be opened."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        if (c.withUntitled) {
            ASSERT_NE(controller.openUntitledDocumentAndDisplay(true), nullptr);
        }
        auto* doc = static_cast<LateTextDocument*>(controller.openDocument(c.opened, true));
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->isReading());
        ASSERT_NE(doc->window(), nullptr);
        EXPECT_TRUE(doc->window()->isVisible());
        EXPECT_EQ(doc->window()->windowTitle(), QFileInfo(c.opened).fileName() + QStringLiteral("[*]"));
        EXPECT_EQ(names(), c.whileReading);
        doc->finish();
        EXPECT_FALSE(doc->isReading());
        flushDeletes();
        EXPECT_EQ(names(), c.after);
        EXPECT_EQ(alerts, c.alerts);
        controller.closeAllDocuments();
        flushDeletes();
        ASSERT_TRUE(controller.documents().isEmpty());
    }

    // What fails before any window shows fails as a plain read does.
    QString error;
    EXPECT_EQ(controller.openDocument(empty, true, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("nothing to read"));
    EXPECT_TRUE(controller.documents().isEmpty());
}

// Undo, redo and new steps while a save writes in the background and after
// it: the file holds the content of the moment the save began, and the
// document reads as edited exactly when it does not stand at that step.
TEST_F(DocumentTest, StepsTakenWhileASaveWritesLeaveTheSavedStateRight)
{
    enum Op { Undo, Redo, NewStep };
    static const char* const kNames[] = {"undo", "redo", "new step"};
    const QString path = dir.filePath(QStringLiteral("background.txt"));
    std::vector<std::vector<Op>> sequences{{}};
    for (int a = 0; a < 3; ++a) {
        sequences.push_back({Op(a)});
        for (int b = 0; b < 3; ++b)
            sequences.push_back({Op(a), Op(b)});
    }
    const auto apply = [](GatedTextDocument& doc, SavedStepModel& model, Op op) {
        switch (op) {
        case Undo:
            doc.undoManager()->undo();
            model.undo();
            break;
        case Redo:
            doc.undoManager()->redo();
            model.redo();
            break;
        case NewStep:
            model.newStep();
            doc.edit(model.content());
            break;
        }
        endOfEvent();
    };
    const auto name = [](const std::vector<Op>& ops) {
        std::string text;
        for (const Op op : ops)
            text += std::string(" ") + kNames[op];
        return text.empty() ? std::string(" nothing") : text;
    };
    for (const auto& during : sequences) {
        for (const auto& after : sequences) {
            SCOPED_TRACE("during the save:" + name(during) + "; after it:" + name(after));
            writeFile(path, "v0");
            auto* doc = GatedTextDocument::open(path);
            ASSERT_NE(doc, nullptr);
            SavedStepModel model(0);
            // A history with a step on each side.
            for (const Op op : {NewStep, NewStep, Undo})
                apply(*doc, model, op);

            std::promise<void> gate;
            doc->gate = gate.get_future().share();
            bool wasWriting = false;
            QTimer::singleShot(0, doc, [&] {
                wasWriting = doc->isWriting();
                for (const Op op : during)
                    apply(*doc, model, op);
                gate.set_value();
            });
            model.save();
            ASSERT_TRUE(doc->saveDocument());
            EXPECT_TRUE(wasWriting) << "the steps were taken while the save wrote";
            EXPECT_EQ(savedBytes(path), model.fileContent);
            EXPECT_EQ(doc->isDocumentEdited(), model.edited());
            EXPECT_EQ(doc->window()->isWindowModified(), model.edited());
            for (const Op op : after) {
                apply(*doc, model, op);
                EXPECT_EQ(doc->isDocumentEdited(), model.edited());
                EXPECT_EQ(doc->content, model.content());
            }
            doc->close();
            flushDeletes();
            if (HasFailure())
                return;
        }
    }
}

// A second save and a close asked for while a save writes wait for it.
TEST_F(DocumentTest, ASaveOrCloseDuringASaveWaitsForIt)
{
    const QString path = dir.filePath(QStringLiteral("twice.txt"));
    writeFile(path, "v0");
    auto* doc = GatedTextDocument::open(path);
    ASSERT_NE(doc, nullptr);
    doc->edit("first");

    std::promise<void> first;
    doc->gate = first.get_future().share();
    bool secondSaved = false;
    QPointer<GatedTextDocument> alive(doc);
    QTimer::singleShot(0, doc, [&] {
        doc->edit("second");
        std::promise<void> open;
        open.set_value();
        std::shared_future<void> opened = open.get_future().share();
        first.set_value();
        // The second save takes its bytes only once the first is written:
        // it neither sees the first's file as changed by another program
        // nor writes before it.
        doc->gate = opened;
        secondSaved = doc->saveDocument();
        EXPECT_EQ(savedBytes(path), QByteArray("second"));
        EXPECT_FALSE(doc->isDocumentEdited());
    });
    ASSERT_TRUE(doc->saveDocument());
    EXPECT_TRUE(secondSaved);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('|')).toStdString();

    // A close while a save writes: the save ends first, then nothing is
    // left to ask about.
    doc->edit("third");
    std::promise<void> last;
    doc->gate = last.get_future().share();
    QTimer::singleShot(0, doc, [&] {
        QTimer::singleShot(0, doc, [&] { last.set_value(); });
        EXPECT_TRUE(doc->performClose());
    });
    ASSERT_TRUE(doc->saveDocument());
    EXPECT_EQ(savedBytes(path), QByteArray("third"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('|')).toStdString();
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
}

namespace {
// A text document whose save finds no memory while its history holds more
// undo steps than `fits`, either as it takes the content or as it encodes.
class HungryTextDocument : public TextDocument {
public:
    DataJob dataJobOfType(const QString& type, QString* error) override
    {
        const bool shortOfMemory = fits < 0 || undoManager()->undoCount() > fits;
        if (shortOfMemory && !whileEncoding)
            throw std::bad_alloc();
        DataJob job = TextDocument::dataJobOfType(type, error);
        return [job, shortOfMemory](const platform::ByteSink& sink, QString* error) {
            if (shortOfMemory)
                throw std::bad_alloc();
            return job(sink, error);
        };
    }
    int fits = 0; // -1: never
    bool whileEncoding = false;
};
} // namespace

// Another program writes the file while a save is encoding: the save does
// not write over it but asks, and the answer counts as for any save.
TEST_F(DocumentTest, AFileAnotherProgramWritesWhileASaveEncodesIsNotWrittenOver)
{
    const struct {
        const char* name;
        int answer;
        bool saved;
        QByteArray file;
        QByteArray content;
        bool edited;
    } cases[] = {
        {"Cancel", platform::Alert::ThirdButton, false, "theirs", "mine", true},
        {"Save Anyway", platform::Alert::FirstButton, true, "mine", "mine", false},
        {"Revert", platform::Alert::SecondButton, false, "theirs", "theirs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("raced.txt"));
        writeFile(path, "v0");
        auto* doc = GatedTextDocument::open(path);
        ASSERT_NE(doc, nullptr);
        doc->edit("mine");
        endOfEvent();

        // The other program replaces the file while the encode is held, and
        // only then lets it go on.
        std::promise<void> held;
        std::promise<void> gate;
        doc->gate = gate.get_future().share();
        auto firstTime = std::make_shared<std::once_flag>();
        doc->whileHeld = [&held, firstTime] { std::call_once(*firstTime, [&held] { held.set_value(); }); };
        std::thread otherProgram([&] {
            held.get_future().wait();
            replaceByAnotherProgram(path, "theirs");
            gate.set_value();
        });
        alerts.clear();
        answer = c.answer;
        EXPECT_EQ(doc->saveDocument(), c.saved);
        otherProgram.join();
        EXPECT_EQ(alerts, QStringList{QStringLiteral("The file has been changed by another application.")});
        EXPECT_EQ(savedBytes(path), c.file);
        EXPECT_EQ(doc->content, c.content);
        EXPECT_EQ(doc->isDocumentEdited(), c.edited);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("raced.txt")})
            << "no temporary file is left";
        doc->close();
        flushDeletes();
        QFile::remove(path);
    }
}

// What the save wrote is what later saves compare with, not what the path
// holds by the time the save is done: another program replacing the file
// right after our save put it there is noticed at the next Save.
TEST_F(DocumentTest, AFileReplacedRightAfterASaveIsNoticedAtTheNextSave)
{
    const QString path = dir.filePath(QStringLiteral("after.txt"));
    writeFile(path, "v0");
    auto* doc = GatedTextDocument::open(path);
    ASSERT_NE(doc, nullptr);
    doc->edit("mine");
    endOfEvent();
    std::promise<void> open;
    open.set_value();
    doc->gate = open.get_future().share();
    const platform::FileStamp before = platform::FileStamp::of(path);
    // Posted from the writing thread, this runs on the document's thread
    // before the save's end is handled there: it waits for our file to take
    // the path, then puts the other program's in its place.
    doc->whileHeld = [&] {
        QMetaObject::invokeMethod(
            doc,
            [&] {
                QDeadlineTimer deadline(60000);
                while (platform::FileStamp::of(path) == before && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
                replaceByAnotherProgram(path, "theirs");
            },
            Qt::QueuedConnection);
    };
    alerts.clear();
    ASSERT_TRUE(doc->saveDocument());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_FALSE(doc->isDocumentEdited());
    ASSERT_EQ(savedBytes(path), QByteArray("theirs"));

    doc->whileHeld = {};
    doc->edit("mine again");
    endOfEvent();
    answer = platform::Alert::ThirdButton;
    EXPECT_FALSE(doc->saveDocument());
    EXPECT_EQ(alerts, QStringList{QStringLiteral("The file has been changed by another application.")});
    EXPECT_EQ(savedBytes(path), QByteArray("theirs"));
    EXPECT_TRUE(doc->isDocumentEdited());
}

// A save short of memory lets go of the oldest undo steps, as an edit
// does, and tries again; the redo steps, the newest work, always stay.
TEST_F(DocumentTest, ASaveShortOfMemoryLetsGoOfTheOldestUndoStepsOnly)
{
    const struct {
        const char* name;
        bool whileEncoding;
        int fits;
        bool saved;
        int undoLeft;
    } cases[] = {
        {"taking the content, fits with one undo step", false, 1, true, 1},
        {"encoding, fits with one undo step", true, 1, true, 1},
        {"encoding, fits with none", true, 0, true, 0},
        {"taking the content, never fits", false, -1, false, 0},
        {"encoding, never fits", true, -1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("hungry.txt"));
        writeFile(path, "v0");
        HungryTextDocument doc;
        ASSERT_TRUE(doc.readFromFile(path, QString(), nullptr));
        doc.setFilePath(path);
        doc.rememberFileOnDisk(path);
        for (const char* text : {"a", "b", "c", "d"}) {
            doc.edit(text);
            endOfEvent();
        }
        doc.undoManager()->undo();
        ASSERT_EQ(doc.undoManager()->undoCount(), 3);
        doc.fits = c.fits;
        doc.whileEncoding = c.whileEncoding;
        alerts.clear();
        EXPECT_EQ(doc.saveDocument(), c.saved);
        EXPECT_EQ(doc.undoManager()->undoCount(), c.undoLeft);
        EXPECT_EQ(doc.undoManager()->redoCount(), 1) << "the redo step stays";
        EXPECT_EQ(savedBytes(path), c.saved ? QByteArray("c") : QByteArray("v0"));
        EXPECT_EQ(doc.isDocumentEdited(), !c.saved);
        EXPECT_EQ(alerts, c.saved ? QStringList() : QStringList{QStringLiteral("The document “hungry.txt” could not be saved.")});
        // The newest work is still there.
        doc.undoManager()->redo();
        EXPECT_EQ(doc.content, QByteArray("d"));
        QFile::remove(path);
    }
}

namespace {
// The calling thread's nice value as the kernel reports it.
int niceOfThisThread()
{
    QFile stat(QStringLiteral("/proc/thread-self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray text = stat.readAll();
    // The fields after the name, which may hold spaces, in brackets: the
    // nineteenth field of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields[16].toInt() : -100;
}
} // namespace

// The save makes its bytes on threads that give way to the window's: the
// writing thread and the threads an encoder starts from it run at a lower
// priority than the thread that asked for the save, which keeps its own.
TEST_F(DocumentTest, ASaveEncodesAtALowerPriorityThanTheWindowsThread)
{
    const QString path = dir.filePath(QStringLiteral("low.txt"));
    writeFile(path, "v0");
    auto* doc = GatedTextDocument::open(path);
    ASSERT_NE(doc, nullptr);
    doc->edit("v1");
    std::promise<void> open;
    open.set_value();
    doc->gate = open.get_future().share();
    int writing = -100;
    int started = -100;
    doc->whileHeld = [&] {
        writing = niceOfThisThread();
        std::thread encoder([&] { started = niceOfThisThread(); });
        encoder.join();
    };
    const int window = niceOfThisThread();
    ASSERT_GE(window, -20);
    ASSERT_TRUE(doc->saveDocument());
    EXPECT_EQ(savedBytes(path), QByteArray("v1"));
    EXPECT_EQ(niceOfThisThread(), window) << "the window's thread keeps its priority";
    // Lower means a greater nice value; at the lowest (19) there is none
    // lower to take.
    if (window < 19) {
        EXPECT_GT(writing, window);
        EXPECT_GT(started, window);
    } else {
        EXPECT_EQ(writing, 19);
        EXPECT_EQ(started, 19);
    }
    doc->close();
    flushDeletes();
}
