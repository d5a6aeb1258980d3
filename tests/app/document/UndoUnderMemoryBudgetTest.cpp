// Undo and redo while the history's memory budget is tight: the budget lets
// only the oldest undo steps go; the redo steps, which hold the newest work,
// always stay, and an undo the budget cannot hold is refused with the memory
// message instead of dropping one. Whether the document reads as edited
// follows the saved picture through all of it.
#include "tools/RasterToolFixture.h"

#include "platform/appkit/Alert.h"
#include "platform/foundation/MemoryBudget.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kMemoryMessage = QStringLiteral("Memory ran short: the change was not made.");

// Noise, opaque: no tile of a step can be kept in less than its pixels.
void paintNoise(QImage& image)
{
    QRandomGenerator random(70);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        random.fillRange(row, image.width());
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u; // alpha is the last byte
    }
}

// The alerts shown, by their message; each is answered with its first button.
struct BudgetAlertLog {
    QStringList messages;
    BudgetAlertLog()
    {
        platform::Alert::setTestResponder([this](const platform::Alert& alert) {
            messages << alert.messageText();
            return platform::Alert::FirstButton;
        });
    }
    ~BudgetAlertLog() { platform::Alert::setTestResponder({}); }
};

// The history may hold `bytes`: the machine's share is all that limits it.
struct MemoryLimit {
    std::size_t bytes = 0;
    MemoryLimit()
    {
        SWDocument::setMemoryReadings([this] {
            platform::MemoryBudget::Readings readings;
            readings.physical = std::uint64_t(bytes) * 4;
            return readings;
        });
    }
    ~MemoryLimit() { SWDocument::setMemoryReadings({}); }
};

constexpr QSize kBudgetCanvas(300, 200);

void flip(RasterToolFixture& f, int i)
{
    if (i % 2)
        f.document->flipHorizontal();
    else
        f.document->flipVertical();
    f.endEvent();
}

// What one whole-picture step of the noise keeps.
std::size_t wholeStepBytes()
{
    RasterToolFixture f(kBudgetCanvas);
    paintNoise(f.mainImage());
    f.undo()->removeAllActions();
    flip(f, 1);
    flip(f, 2); // completes the first step
    return f.undo()->byteSize();
}

} // namespace

TEST(UndoUnderMemoryBudget, TheNewestPictureStaysReachableByRedoOrTheUndoIsRefused)
{
    struct Row {
        double budget;       // in whole steps, while editing and for the first undos
        int edits;           // alternate flips
        int undos;           // at that budget
        double laterBudget;  // then the budget becomes this (memory grew short)
        int laterUndos;      // and these undos follow
        int redos;
        int savedAt;         // the position saved: 0 before the edits ... edits after them
        bool saveAfterUndos; // or saved where the undos arrive instead
        int refused;         // undos refused with the memory message
    };
    const Row rows[] = {
        {100, 6, 4, 100, 0, 4, 6, false, 0}, // ample memory
        {3.5, 8, 3, 3.5, 0, 3, 8, false, 0}, // three steps and a half: the redo steps outgrow the undo side
        {2.5, 6, 4, 2.5, 0, 4, 6, false, 0}, // fewer undo steps than undos: the rest do nothing
        {5, 6, 3, 1.5, 2, 5, 6, false, 2},   // memory shrinks with three redo steps held: two undos refused
        {4, 5, 2, 4, 0, 2, 0, true, 0},      // saved where the undos arrive: redo leads away from it
        {2.5, 6, 6, 2.5, 0, 6, 0, false, 0}, // the saved picture's step is let go: never unchanged again
        {100, 6, 4, 100, 0, 4, 3, false, 0}, // saved half way: undo and redo pass it
        {4, 6, 2, 0.5, 3, 2, 5, false, 3},   // less than a step left with two redo steps held: every undo refused
    };
    const std::size_t step = wholeStepBytes();
    ASSERT_GT(step, std::size_t(kBudgetCanvas.width()) * kBudgetCanvas.height() * 4 * 3 / 4) << "steps of noise keep nearly every pixel";
    const QTemporaryDir folder;
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << ++rowNumber);
        MemoryLimit limit;
        limit.bytes = std::size_t(row.budget * double(step));
        RasterToolFixture f(kBudgetCanvas);
        BudgetAlertLog alerts;
        paintNoise(f.mainImage());
        f.undo()->removeAllActions();
        f.document->setFilePath(folder.filePath(QStringLiteral("row%1.png").arg(rowNumber)));
        f.document->setFileType(QStringLiteral("png"));
        int savedPosition = -1;
        const auto save = [&](int at) {
            ASSERT_TRUE(f.document->saveDocument());
            EXPECT_FALSE(f.document->isWriting());
            savedPosition = at;
        };
        int position = 0;
        const auto expectEditedState = [&](const char* when) {
            EXPECT_EQ(f.document->isDocumentEdited(), position != savedPosition) << when << " at " << position;
            EXPECT_EQ(f.document->window()->isWindowModified(), f.document->isDocumentEdited()) << when;
        };

        std::vector<QImage> pictures{f.mainImage().copy()};
        if (row.savedAt == 0 && !row.saveAfterUndos)
            save(0);
        for (int i = 1; i <= row.edits; ++i) {
            flip(f, i);
            pictures.push_back(f.mainImage().copy());
            ASSERT_NE(pictures[i], pictures[i - 1]);
            position = i;
            if (row.savedAt == i && !row.saveAfterUndos)
                save(i);
            expectEditedState("edit");
        }

        int refused = 0;
        int undone = 0;
        const auto undoTimes = [&](int n) {
            for (int u = 0; u < n; ++u) {
                const int redoSteps = f.undo()->redoCount();
                const bool couldUndo = f.undo()->canUndo();
                const qsizetype shown = alerts.messages.size();
                f.document->undoOperation();
                f.endEvent();
                const bool wentBack = couldUndo && position > 0 && alerts.messages.size() == shown
                                      && f.mainImage() == pictures[std::size_t(position) - 1];
                if (wentBack) {
                    --position;
                    ++undone;
                    EXPECT_EQ(f.undo()->redoCount(), redoSteps + 1);
                } else {
                    // Refused, or nothing left to undo: the picture and
                    // every redo step stay.
                    EXPECT_EQ(f.mainImage(), pictures[std::size_t(position)]) << "undo " << u + 1;
                    EXPECT_EQ(f.undo()->redoCount(), redoSteps) << "undo " << u + 1;
                    if (couldUndo) {
                        ++refused;
                        EXPECT_EQ(alerts.messages.mid(shown), QStringList{kMemoryMessage});
                    } else {
                        EXPECT_EQ(alerts.messages.size(), shown);
                    }
                }
                expectEditedState("undo");
            }
        };
        undoTimes(row.undos);
        limit.bytes = std::size_t(row.laterBudget * double(step));
        undoTimes(row.laterUndos);
        EXPECT_EQ(refused, row.refused);
        if (row.saveAfterUndos) {
            save(position);
            expectEditedState("save");
        }

        // Every redo step is there: each redo goes one picture on, up to
        // the newest.
        const qsizetype shown = alerts.messages.size();
        for (int r = 0; r < row.redos; ++r) {
            const bool couldRedo = f.undo()->canRedo();
            EXPECT_EQ(couldRedo, position < row.edits) << "redo " << r + 1;
            f.document->redoOperation();
            f.endEvent();
            if (couldRedo)
                ++position;
            EXPECT_EQ(f.mainImage(), pictures[std::size_t(position)]) << "redo " << r + 1;
            expectEditedState("redo");
        }
        EXPECT_EQ(alerts.messages.size(), shown) << "no redo is refused";
        if (row.redos >= undone) {
            EXPECT_EQ(position, row.edits);
            EXPECT_EQ(f.mainImage(), pictures.back()) << "the newest picture";
        }
    }
}
