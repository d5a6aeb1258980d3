/*
 * Exercises view helpers built on Qt widgets: an identifier kept apart from objectName and
 * searched for below a root, a frame-change notifier that posts through the default
 * NotificationCenter, tracking areas that turn pointer moves into entered, moved and exited calls
 * on an owner, a pointer-over check, and a segmented cell's selection and hit testing. Tests that
 * send pointer events or change geometry first show their window, and they stop if it is never
 * exposed. Observers are registered under a token address and are removed with that same token
 * before the test returns.
 */
#include "platform/appkit/FrameChangeNotifier.h"
#include "platform/appkit/SegmentedCell.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/appkit/TrackingAreaOwner.h"
#include "platform/appkit/ViewIdentifier.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ViewIdentifier, NamesAViewApartFromItsObjectNameAndFindsItBelowARoot)
{
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    leaf->setObjectName("leaf");
    platform::ViewIdentifier::setIdentifier(leaf, "77_tab_label_view");
    // Setting the identifier leaves objectName as it was, and findView reaches the leaf two levels
    // below root, so the search goes past direct children.
    EXPECT_EQ(platform::ViewIdentifier::identifier(leaf), "77_tab_label_view");
    EXPECT_EQ(leaf->objectName(), "leaf");
    EXPECT_EQ(platform::ViewIdentifier::findView(&root, "77_tab_label_view"), leaf);
    EXPECT_EQ(platform::ViewIdentifier::findView(&root, "other"), nullptr);
    // A null view reads as an empty string.
    EXPECT_EQ(platform::ViewIdentifier::identifier(nullptr), QString());
}

TEST(FrameChangeNotifier, PostsOncePerMoveOrResizeOnlyWhileAsked)
{
    QWidget window;
    auto* view = new QWidget(&window);
    view->setGeometry(0, 0, 50, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int posts = 0;
    auto& centre = platform::NotificationCenter::defaultCenter();
    // The observer hears only notifications whose sender is view; &posts is the token later passed
    // to removeObserver.
    centre.addObserver(&posts, platform::FrameChangeNotifier::notificationName(), view,
                       [&](const platform::Notification&) { ++posts; });

    view->resize(60, 50);
    EXPECT_EQ(posts, 0); // not asked yet
    platform::FrameChangeNotifier::setPostsFrameChangedNotifications(view, true);
    // Enabling twice must still give one post per change, as the count of 1 below shows.
    platform::FrameChangeNotifier::setPostsFrameChangedNotifications(view, true);
    EXPECT_TRUE(platform::FrameChangeNotifier::postsFrameChangedNotifications(view));
    view->resize(70, 50);
    EXPECT_EQ(posts, 1);
    view->move(5, 0);
    EXPECT_EQ(posts, 2);
    // Setting the same geometry again is not a change, so nothing is posted.
    view->setGeometry(view->geometry()); // no change, no post
    EXPECT_EQ(posts, 2);
    platform::FrameChangeNotifier::setPostsFrameChangedNotifications(view, false);
    view->resize(80, 50);
    EXPECT_EQ(posts, 2);
    centre.removeObserver(&posts);
}

namespace {
struct RecordingOwner : platform::TrackingAreaOwner {
    QStringList calls;
    void mouseEntered(QEvent*) override { calls << "entered"; }
    void mouseExited(QEvent*) override { calls << "exited"; }
    // The moved entry carries the x position in view coordinates, so the recorded sequence shows
    // where each move landed.
    void mouseMoved(QMouseEvent* e) override { calls << QString("moved %1").arg(e->position().x()); }
};
} // namespace

TEST(TrackingArea, AnAreaSmallerThanItsViewFindsEntriesAndExitsFromMoves)
{
    QWidget window;
    window.resize(200, 100);
    auto* view = new QWidget(&window);
    view->setGeometry(0, 0, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The pointer starts far outside the area, so the first move into it counts as an entry.
    QTest::mouseMove(view, QPoint(190, 90));

    RecordingOwner owner;
    // The area starts at x 50, is 50 wide and spans the view's full height.
    auto* area = new platform::TrackingArea(QRectF(50, 0, 50, 100),
                                            platform::TrackingArea::MouseEnteredAndExited
                                                | platform::TrackingArea::MouseMoved,
                                            &owner);
    platform::TrackingArea::addToView(view, area);
    EXPECT_EQ(platform::TrackingArea::areasOf(view), QList<platform::TrackingArea*>({area}));
    // At x 10 nothing is recorded; at 60 the pointer enters and only "entered" is recorded, not a
    // move; at 70 a move is recorded; at 100 the pointer has left.
    QTest::mouseMove(view, QPoint(10, 50));
    QTest::mouseMove(view, QPoint(60, 50));
    QTest::mouseMove(view, QPoint(70, 50));
    QTest::mouseMove(view, QPoint(100, 50)); // the right edge is outside
    EXPECT_EQ(owner.calls, QStringList({"entered", "moved 70", "exited"}));

    // Without the moved option, moves say nothing.
    RecordingOwner quiet;
    // This area spans x 0 to 40 and asks only for entry and exit, so the move to x 20 below adds
    // nothing to quiet.
    auto* second = new platform::TrackingArea(QRectF(0, 0, 40, 100), platform::TrackingArea::MouseEnteredAndExited,
                                              &quiet);
    platform::TrackingArea::addToView(view, second);
    QTest::mouseMove(view, QPoint(10, 50));
    QTest::mouseMove(view, QPoint(20, 50));
    EXPECT_EQ(quiet.calls, QStringList({"entered"}));

    // Removing one area leaves the other registered on the view.
    platform::TrackingArea::removeFromView(view, area);
    EXPECT_EQ(platform::TrackingArea::areasOf(view), QList<platform::TrackingArea*>({second}));
}

// Asking the display where the pointer is waits for its answer; a view in a
// window not yet on screen is never under the pointer and is not asked about.
TEST(TrackingArea, ThePointerIsOverAViewOnlyWhileItShowsOnScreen)
{
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    auto* view = new QWidget(&window);
    view->setGeometry(50, 0, 100, 100);
    QCursor::setPos(window.mapToGlobal(QPoint(100, 50)));
    // The window is not shown yet, so the answer is false even with the pointer inside the view's
    // would-be bounds.
    EXPECT_FALSE(platform::TrackingArea::pointerIsOver(view));

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCursor::setPos(view->mapToGlobal(QPoint(10, 50)));
    EXPECT_TRUE(platform::TrackingArea::pointerIsOver(view));
    QCursor::setPos(window.mapToGlobal(QPoint(10, 50)));
    // This point lies in the window but left of the view, which starts at x 50.
    EXPECT_FALSE(platform::TrackingArea::pointerIsOver(view));

    QCursor::setPos(view->mapToGlobal(QPoint(10, 50)));
    // Hiding the view makes the answer false although the pointer still rests over its place.
    view->hide();
    EXPECT_FALSE(platform::TrackingArea::pointerIsOver(view));
    EXPECT_FALSE(platform::TrackingArea::pointerIsOver(nullptr));
}

TEST(SegmentedCell, SelectionPerTrackingModeAndHitsOnBoundariesGoLeft)
{
    platform::SegmentedCell cell;
    cell.setSegmentCount(3);
    cell.setSelected(true, 0);
    cell.setSelected(true, 2);
    // In the default mode, selecting segment 2 deselects segment 0, and setting -1 clears the
    // selection.
    EXPECT_FALSE(cell.isSelectedForSegment(0)); // select one
    EXPECT_EQ(cell.selectedSegment(), 2);
    cell.setSelectedSegment(-1);
    EXPECT_EQ(cell.selectedSegment(), -1);
    EXPECT_FALSE(cell.isSelectedForSegment(2));

    cell.setTrackingMode(platform::SegmentedCell::SelectAny);
    cell.setSelected(true, 0);
    cell.setSelected(true, 1);
    EXPECT_TRUE(cell.isSelectedForSegment(0));
    // In SelectAny both segments stay selected and selectedSegment reports 1, the later one; once
    // 1 is deselected it falls back to 0.
    EXPECT_EQ(cell.selectedSegment(), 1);
    cell.setSelected(false, 1);
    EXPECT_EQ(cell.selectedSegment(), 0);
    cell.setSegmentCount(1);
    EXPECT_EQ(cell.selectedSegment(), 0);
    cell.setSegmentCount(3);
    cell.setSelectedSegment(2);
    // Shrinking the count to 2 drops segment 2, so selectedSegment becomes -1; shrinking to 1
    // earlier kept segment 0.
    cell.setSegmentCount(2); // the selected segment went away
    EXPECT_EQ(cell.selectedSegment(), -1);

    // Widths 30 and automatic in a 100-wide control: 30 and 70.
    cell.setWidth(30, 0);
    // Segment 0 is fixed at 30, and the automatic segment 1 takes the remaining 100 - 30 = 70.
    EXPECT_EQ(cell.layoutWidths(100), QVector<double>({30, 70}));
    const struct {
        double x;
        int segment;
    } hits[] = {{-1, -1}, {0, 0}, {30, 0}, {30.5, 1}, {100, 1}, {100.5, -1}};
    for (const auto& hit : hits)
        EXPECT_EQ(cell.segmentAt(hit.x, 100), hit.segment) << hit.x;
}
