/*
 * Checks SWToolbox, which builds one tool per registered class and follows the controller's
 * current-tool setting. It posts kCurrentToolDidChangedNotification with itself as sender when the
 * tool is chosen. Tests count those notifications with a NotificationCounter. Whether the counter
 * is made before or after the toolbox decides whether the construction's own notification is
 * counted. recordingToolClasses supplies RecordingTool classes labelled by the given strings, so
 * each tool's tie-ups, activations and deactivations can be read back.
 */
#include "KZToolboxController.h"
#include "SWToolbox.h"
#include "support/RecordingTool.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {
// Records the sender of each current-tool notification while it lives. The destructor unregisters
// it, so the lambda, which captures this, is not called after the counter is gone.
struct NotificationCounter {
    NotificationCounter()
    {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, SWToolbox::kCurrentToolDidChangedNotification, nullptr,
            [this](const platform::Notification& n) { senders.push_back(n.sender); });
    }
    ~NotificationCounter() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    std::vector<const void*> senders;
};

// Gives null for a tool that is not a RecordingTool.
RecordingTool* recording(SWTool* tool)
{
    return dynamic_cast<RecordingTool*>(tool);
}
} // namespace

TEST(SWToolbox, ClassListKeepsItsFixedOrder)
{
    const auto& list = SWToolbox::toolClassList();
    // The length and the positions checked here are fixed, so any change to the class list's order
    // or count fails this test.
    ASSERT_EQ(list.size(), 39u);
    EXPECT_STREQ(list[0].className, "DabBrushTool");
    EXPECT_STREQ(list[1].className, "SWBrushTool");
    EXPECT_STREQ(list[14].className, "SWLineTool");
    EXPECT_STREQ(list[15].className, "SWCurveTool");
    EXPECT_STREQ(list[38].className, "KZroundedRectangleToolE");
}

TEST(SWToolbox, BuildsEveryToolAndStartsWithBrush)
{
    KZToolboxController c;
    // Made before the box, so the notification posted during the box's construction is counted.
    NotificationCounter notes;
    SWToolbox box(nullptr, &c,
                  recordingToolClasses({"Brushes", "Brush", "Rectangle Selection", "rectangle selection"}));
    // Labels keep registration order, and two labels differing only in case stay separate tools.
    // The start tool is the one labelled exactly "Brush", not the first one.
    EXPECT_EQ(box.toolCount(), 4u);
    EXPECT_EQ(box.labels(), QStringList({"Brushes", "Brush", "Rectangle Selection", "rectangle selection"}));
    ASSERT_NE(box.currentTool(), nullptr);
    EXPECT_EQ(box.currentTool()->description(), "Brush");
    // Every tool got its colours from the controller's updateInfo.
    for (const QString& label : box.labels())
        EXPECT_EQ(box.toolForLabel(label)->frontColor(), QColor(Qt::black)) << label.toStdString();
    // updateInfo re-selected "Brush" through the controller: one notification.
    EXPECT_EQ(notes.senders.size(), 1u);
    EXPECT_EQ(notes.senders.front(), &box);
}

TEST(SWToolbox, FollowsTheControllerCaseSensitively)
{
    KZToolboxController c;
    SWToolbox box(nullptr, &c,
                  recordingToolClasses({"Brush", "Rectangle Selection", "rectangle selection"}));
    // Made after the box, so the construction's notification is not counted here.
    NotificationCounter notes;
    // An unknown name leaves the current tool as it was and posts nothing.
    c.setCurrentTool("no such tool");
    EXPECT_EQ(box.currentTool()->description(), "Brush");
    EXPECT_TRUE(notes.senders.empty());

    c.setCurrentTool("rectangle selection");
    // The label is matched case sensitively, so only the lower-case tool is chosen.
    EXPECT_EQ(box.currentTool(), box.toolForLabel("rectangle selection"));
    EXPECT_NE(box.currentTool(), box.toolForLabel("Rectangle Selection"));
    EXPECT_EQ(notes.senders.size(), 1u);
}

TEST(SWToolbox, ChoosingTheSameToolAgainTiesUpAndActivatesAgain)
{
    KZToolboxController c;
    SWToolbox box(nullptr, &c, recordingToolClasses({"Brush", "Line"}));
    RecordingTool* line = recording(box.toolForLabel("Line"));
    RecordingTool* brush = recording(box.toolForLabel("Brush"));
    // Taken after construction, so only the tie-ups caused by the switch below are compared.
    const int brushTieUps = brush->tieUps;
    NotificationCounter notes;
    c.setCurrentTool("Line");
    EXPECT_EQ(brush->tieUps, brushTieUps + 1);
    EXPECT_EQ(line->activations, 1);
    // Choosing the current tool again still ties it up, activates it again and posts another
    // notification.
    c.setCurrentTool("Line");
    EXPECT_EQ(line->tieUps, 1);
    EXPECT_EQ(line->activations, 2);
    EXPECT_EQ(notes.senders.size(), 2u);
    EXPECT_EQ(line->deactivations + brush->deactivations, 0) << "the registry never deactivates";
    // Ties up whichever tool is current, here "Line", once more.
    box.tieUpLooseEndsForCurrentTool();
    EXPECT_EQ(line->tieUps, 2);
}

TEST(SWToolbox, WithoutBrushTheFirstToolIsCurrentAndEmptyRegistriesAreHarmless)
{
    KZToolboxController c;
    // The controller has a shape tool chosen. A registry with no "Brush" still starts on its first
    // tool, here "Eraser".
    c.changeShapeTool("heart");
    SWToolbox box(nullptr, &c, recordingToolClasses({"Eraser", "Line"}));
    ASSERT_NE(box.currentTool(), nullptr);
    EXPECT_EQ(box.currentTool()->description(), "Eraser");

    // With no tool classes there is no current tool, and tying up or switching tools has nothing
    // to act on.
    SWToolbox empty(nullptr, &c, {});
    EXPECT_EQ(empty.currentTool(), nullptr);
    empty.tieUpLooseEndsForCurrentTool();
    c.setCurrentTool("Brush");
    EXPECT_EQ(empty.currentTool(), nullptr);

    // A default-constructed toolbox has no controller and no tools, so label lookups give null.
    SWToolbox plain;
    EXPECT_EQ(plain.currentTool(), nullptr);
    EXPECT_EQ(plain.toolForLabel("Brush"), nullptr);
}

TEST(SWToolbox, StopsFollowingTheControllerWhenDestroyedUnderSanitizers)
{
    KZToolboxController c;
    {
        SWToolbox box(nullptr, &c, recordingToolClasses({"Brush", "Line"}));
    }
    // Under a sanitizer, a box still following the controller would be reached here after its
    // destruction.
    c.setCurrentTool("Line");
    c.setLineWidth(3);
    SUCCEED();
}
