// When memory runs short in the middle of an edit: the undo history gives
// memory back and the edit goes on, or the edit is refused and the picture
// stays as it was. Never does the program end.
#include "tools/RasterToolFixture.h"

#include "SWUndoStep.h"

#include "platform/appkit/Alert.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr QSize kCanvas(300, 200); // 5 x 4 tiles, partial ones at the right and bottom

void paintTilePattern(QImage& image)
{
    QPainter painter(&image);
    for (int y = 0; y < image.height(); y += 25)
        for (int x = 0; x < image.width(); x += 30)
            painter.fillRect(x, y, 30, 25, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
}

// Every tile an undo step tries to keep fails while `failures` is above
// zero (counting down), or always when it is negative.
struct FailingTiles {
    int failures = 0;
    FailingTiles()
    {
        SWUndoStep::setAllocationFault([this] {
            if (failures == 0)
                return false;
            if (failures > 0)
                --failures;
            return true;
        });
    }
    ~FailingTiles() { SWUndoStep::setAllocationFault({}); }
};

// The alerts shown, by their message.
struct AlertLog {
    QStringList messages;
    AlertLog()
    {
        platform::Alert::setTestResponder([this](const platform::Alert& alert) {
            messages << alert.messageText();
            return platform::Alert::FirstButton;
        });
    }
    ~AlertLog() { platform::Alert::setTestResponder({}); }
};

// Inverts the picture n times, one event each; returns the pictures before
// each inversion, oldest first.
std::vector<QImage> invertTimes(RasterToolFixture& f, int n)
{
    std::vector<QImage> before;
    for (int i = 0; i < n; ++i) {
        before.push_back(f.mainImage().copy());
        f.document->invertColors();
        f.endEvent();
    }
    return before;
}

} // namespace

TEST(MemoryShortage, AStepThatCannotKeepItsTilesLetsTheOldestStepsGoAndTriesAgain)
{
    // Four steps held: each failure lets the oldest go; a fifth finds none
    // left, and the edit is refused.
    for (const int failures : {1, 3, 4, 5}) {
        SCOPED_TRACE(failures);
        RasterToolFixture f(kCanvas);
        paintTilePattern(f.mainImage());
        f.undo()->removeAllActions();
        AlertLog alerts;
        FailingTiles fault;
        std::vector<QImage> before = invertTimes(f, 4);
        const QImage lastBefore = f.mainImage().copy();

        fault.failures = failures;
        f.document->invertColors();
        f.endEvent();
        EXPECT_EQ(fault.failures, 0);
        if (failures > 4) {
            EXPECT_EQ(alerts.messages, QStringList{QStringLiteral("Memory ran short: the change was not made.")});
            EXPECT_EQ(f.mainImage(), lastBefore);
            EXPECT_FALSE(f.undo()->canUndo());
            continue;
        }
        EXPECT_TRUE(alerts.messages.isEmpty());
        QImage expected = lastBefore.copy();
        expected.invertPixels();
        EXPECT_EQ(f.mainImage(), expected);
        const int kept = 4 - failures + 1;
        EXPECT_EQ(f.undo()->undoCount(), kept);

        // What is left undoes exactly, newest first.
        before.push_back(lastBefore);
        for (int i = 0; i < kept; ++i) {
            f.document->undoOperation();
            EXPECT_EQ(f.mainImage(), before[before.size() - 1 - std::size_t(i)]) << "undo " << i + 1;
        }
        EXPECT_FALSE(f.undo()->canUndo());
    }
}

TEST(MemoryShortage, AnEditThatFindsNoMemoryEvenWithoutHistoryIsRefusedAndThePictureStays)
{
    RasterToolFixture f(kCanvas);
    paintTilePattern(f.mainImage());
    f.undo()->removeAllActions();
    AlertLog alerts;
    FailingTiles fault;
    invertTimes(f, 2);
    const QImage picture = f.mainImage().copy();

    fault.failures = -1;
    for (const auto& command : {&SWDocument::invertColors, &SWDocument::flipHorizontal, &SWDocument::rotate90R}) {
        (f.document->*command)();
        f.endEvent();
        EXPECT_EQ(f.mainImage(), picture);
    }
    EXPECT_EQ(alerts.messages, QStringList(3, QStringLiteral("Memory ran short: the change was not made.")));
    EXPECT_FALSE(f.undo()->canUndo()) << "every step was let go to make room";

    // With memory again, the next edit and its undo are exact.
    fault.failures = 0;
    f.document->invertColors();
    f.endEvent();
    QImage inverted = picture.copy();
    inverted.invertPixels();
    EXPECT_EQ(f.mainImage(), inverted);
    f.document->undoOperation();
    EXPECT_EQ(f.mainImage(), picture);
}

TEST(MemoryShortage, AnUndoWithoutMemoryForItsWayBackIsRefusedAndTheRedoStepsStay)
{
    RasterToolFixture f(kCanvas);
    paintTilePattern(f.mainImage());
    f.undo()->removeAllActions();
    AlertLog alerts;
    FailingTiles fault;
    std::vector<QImage> pictures = invertTimes(f, 3);
    pictures.push_back(f.mainImage().copy());
    f.document->undoOperation();
    f.endEvent();
    ASSERT_EQ(f.mainImage(), pictures[2]);

    // No tile of the way back can be kept: the oldest undo steps go, and
    // then the undo is refused; the newest picture stays one redo away.
    fault.failures = -1;
    f.document->undoOperation();
    f.endEvent();
    EXPECT_EQ(alerts.messages, QStringList{QStringLiteral("Memory ran short: the change was not made.")});
    EXPECT_EQ(f.mainImage(), pictures[2]);
    EXPECT_EQ(f.undo()->redoCount(), 1);
    EXPECT_TRUE(f.undo()->canUndo()) << "the step refused is still there";

    // With memory again: that undo, then both redos to the newest picture.
    fault.failures = 0;
    f.document->undoOperation();
    EXPECT_EQ(f.mainImage(), pictures[1]);
    f.document->redoOperation();
    EXPECT_EQ(f.mainImage(), pictures[2]);
    f.document->redoOperation();
    EXPECT_EQ(f.mainImage(), pictures[3]);
    EXPECT_EQ(alerts.messages.size(), 1);
}

// A stroke's step needs memory at its start only to keep what the edit
// before it changed, where the history has not kept it yet (a save's
// snapshot keeps it, and so does an undo): a stroke right after an undo
// has its step however short memory is, and nothing is said. Where the
// step gets no memory, the user is told and the change counts as unsaved
// until a save, whatever the history does.
TEST(MemoryShortage, AToolsChangeWithoutMemoryForItsStepCountsAsUnsavedUntilASave)
{
    const struct {
        const char* name;
        bool undoFirst; // a redo step waits when the stroke starts
        bool editAfterSave; // an edit whose change is not kept yet
        bool stepKept;
    } cases[] = {
        {"after an undo: nothing to keep, the stroke has its step", true, false, true},
        {"after an edit not yet kept: no step, and the user hears it", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RasterToolFixture f(kCanvas);
        paintTilePattern(f.mainImage());
        f.undo()->removeAllActions();
        const QTemporaryDir folder;
        f.document->setFilePath(folder.filePath(QStringLiteral("unsaved.png")));
        f.document->setFileType(QStringLiteral("png"));
        AlertLog alerts;
        FailingTiles fault;
        invertTimes(f, 2);
        if (c.undoFirst)
            f.document->undoOperation();
        ASSERT_TRUE(f.document->saveDocument());
        ASSERT_FALSE(f.document->isDocumentEdited());
        const QImage saved = f.mainImage().copy();
        if (c.editAfterSave)
            invertTimes(f, 1);
        ASSERT_NE(f.choose(QStringLiteral("Brush")), nullptr);

        fault.failures = -1;
        f.check.enabled = false; // its undo is looked at below, with memory again
        f.gesture({{10, 10}, {200, 150}});
        f.check.enabled = true;
        f.endEvent();
        ASSERT_NE(f.mainImage(), saved) << "the stroke is drawn";
        ASSERT_EQ(alerts.messages.isEmpty(), c.stepKept) << alerts.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(f.document->isDocumentEdited());
        EXPECT_TRUE(f.document->window()->isWindowModified());
        EXPECT_FALSE(f.undo()->canRedo()) << "the redo step led on from the picture before the stroke";
        fault.failures = 0;
        if (c.stepKept) {
            EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(QLatin1Char('|')).toStdString();
            // The step is whole: undo takes the stroke back to the file.
            f.document->undoOperation();
            EXPECT_EQ(f.mainImage(), saved);
            EXPECT_FALSE(f.document->isDocumentEdited());
            continue;
        }
        EXPECT_EQ(alerts.messages, QStringList{QStringLiteral("Memory ran short: this change cannot be undone.")});
        // Nothing the history does makes it unchanged: Close asks.
        const QImage drawn = f.mainImage().copy();
        f.gesture({{20, 190}, {290, 10}});
        f.endEvent();
        f.document->undoOperation();
        EXPECT_EQ(f.mainImage(), drawn) << "the next change undoes exactly";
        EXPECT_TRUE(f.document->isDocumentEdited());
        alerts.messages.clear();
        platform::Alert::setTestResponder([&](const platform::Alert& alert) {
            alerts.messages << alert.messageText();
            return platform::Alert::ThirdButton; // Cancel
        });
        EXPECT_FALSE(f.document->canClose());
        ASSERT_EQ(alerts.messages.size(), 1);
        EXPECT_TRUE(alerts.messages[0].startsWith(QStringLiteral("Do you want to save the changes")))
            << alerts.messages[0].toStdString();

        // A save makes it unchanged.
        ASSERT_TRUE(f.document->saveDocument());
        EXPECT_FALSE(f.document->isDocumentEdited());
        EXPECT_FALSE(f.document->window()->isWindowModified());
    }
}
