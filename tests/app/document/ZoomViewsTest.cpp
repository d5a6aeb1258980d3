/*
 * Tests the zoomable scroll view, the centring clip view around its canvas and the overlay that
 * follows its scale. ZoomWindow builds the stack most tests use: a plain window holding an
 * SWScalingScrollView with an SWCenteringClipView as content view, a DropCanvas as document view
 * sized to the canvas, and a KZOverlayView over the viewport. Scale changes travel as
 * notifications posted by the scroll view. ScaleNotes records them so tests can count posts and
 * check each level and sender. Scale factors count device pixels, so widget sizes and overlay
 * scales are checked against the screen's ratio.
 */
#include "HiResSupport.h"
#include "KZOverlayView.h"
#include "SWCenteringClipView.h"
#include "SWScalingScrollView.h"

#include "platform/foundation/NotificationCenter.h"

#include "KZTexturalPopUpButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Registers with no sender filter, so it hears posts from every scroll view; each post appends to
// both vectors, keeping a level and its sender at the same index.
struct ScaleNotes {
    ScaleNotes()
    {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, SWScalingScrollView::kScaleFactorDidChanged, nullptr, [this](const platform::Notification& n) {
                levels.push_back(n.userInfo.value(SWScalingScrollView::kScaleFactorKey).toDouble());
                senders.push_back(n.sender);
            });
    }
    // Removing the observer before destruction keeps the callback, which captures this, from
    // running on a destroyed object.
    ~ScaleNotes() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    std::vector<double> levels;
    std::vector<const void*> senders;
};

// A transparent canvas that takes every drop and notes where it landed.
class DropCanvas : public QWidget {
public:
    // Its handlers accept every proposed action, so any drag refused in the drop test is refused
    // by the clip view around it, not by the canvas.
    DropCanvas() { setAcceptDrops(true); }
    std::vector<QPointF> drops;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        // The position is in the canvas's own coordinates, which is why the drop test expects the
        // offset inside the sheet, (7, 5).
        drops.push_back(event->position());
        event->acceptProposedAction();
    }
};

// A window with a scroll view around a canvas-sized widget and an overlay.
struct ZoomWindow {
    // The default 300 x 200 canvas fits inside the 400 x 300 window at level 1; tests pass larger
    // canvases to get scrolling.
    ZoomWindow(QSizeF canvas = QSizeF(300, 200))
    {
        window.resize(400, 300);
        scrollView = new SWScalingScrollView(&window);
        scrollView->setGeometry(0, 0, 400, 300);
        scrollView->setContentView(new SWCenteringClipView);
        canvasView = new DropCanvas;
        scrollView->setDocumentView(canvasView);
        scrollView->setDocumentFrameSize(canvas);
        // The overlay is a child of the viewport and is sized once, here, to the viewport's rect.
        overlay = new KZOverlayView(scrollView->viewport());
        overlay->setGeometry(scrollView->viewport()->rect());
        // Showing the window gives the widgets a screen and real geometry, which the device ratio
        // and the window grab depend on.
        window.show();
    }
    QWidget window;
    SWScalingScrollView* scrollView;
    DropCanvas* canvasView;
    KZOverlayView* overlay;
};
} // namespace

// The levels are 0.25, 0.5, 1, 2, 4, 8 and 16, and a value goes to the nearer one, midpoint going
// up: 0.75 lies half way between 0.5 and 1 and becomes 1, while 0.7 becomes 0.5. Values outside
// the range, negative or infinite clamp to the ends, and NaN becomes 1.
TEST(SWScalingScrollView, SnapsToTheSevenLevels)
{
    const struct {
        double in, out;
    } cases[] = {{0.75, 1},  {0.7, 0.5}, {3, 4},     {0.1, 0.25}, {40, 16},   {0.25, 0.25}, {16, 16},
                 {1.5, 2},   {1.49, 1},  {6, 8},     {12, 16},    {11.9, 8},  {0.375, 0.5}, {-3, 0.25},
                 {std::numeric_limits<double>::quiet_NaN(), 1},  {std::numeric_limits<double>::infinity(), 16}};
    for (const auto& c : cases)
        EXPECT_EQ(SWScalingScrollView::snapScaleFactor(c.in), c.out) << c.in;
}

TEST(SWScalingScrollView, LevelsCountDevicePixelsAndEveryChangeIsPostedOnce)
{
    ZoomWindow w;
    const double ratio = HiResSupport::screenScaleFactor(w.scrollView);
    ScaleNotes notes;
    EXPECT_DOUBLE_EQ(w.scrollView->magnification(), 1.0 / ratio * ratio);
    // Setting the level already in force posts nothing, even with the pop-up flag set.
    w.scrollView->setScaleFactor(1.0, true); // already there: nothing posted
    EXPECT_TRUE(notes.levels.empty());

    // 3 snaps to 4 before it is applied, so the single post carries 4. The pop-up lands on index
    // 4, the fifth level. On a ratio-2 screen actualMagnification is 2 and the canvas widget is
    // ceil(300 * 4 / 2) = 600 logical pixels wide.
    w.scrollView->setScaleFactor(3, true);
    ASSERT_EQ(notes.levels.size(), 1u);
    EXPECT_EQ(notes.levels[0], 4.0);
    EXPECT_EQ(notes.senders[0], w.scrollView);
    EXPECT_DOUBLE_EQ(w.scrollView->scaleFactor(), 4.0);
    EXPECT_DOUBLE_EQ(w.scrollView->actualMagnification(), 4.0 / ratio);
    // The canvas widget is the canvas at that scale, in logical pixels.
    EXPECT_EQ(w.canvasView->width(), int(std::ceil(300 * 4.0 / ratio)));
    ASSERT_NE(w.scrollView->scalePopUpButton(), nullptr);
    EXPECT_EQ(w.scrollView->scalePopUpButton()->currentIndex(), 4);

    // With false the level still changes and is posted (0.2 snaps to 0.25), but the pop-up keeps
    // its old index.
    w.scrollView->setScaleFactor(0.2, false);
    EXPECT_EQ(notes.levels.back(), 0.25);
    EXPECT_EQ(w.scrollView->scalePopUpButton()->currentIndex(), 4) << "the pop-up is left alone";
    // Entry 6 of the pop-up is 16; three posts in all, one for each real change.
    w.scrollView->scalePopUpAction(6);
    EXPECT_EQ(notes.levels.back(), 16.0);
    EXPECT_EQ(notes.levels.size(), 3u);
}

TEST(SWScalingScrollView, ZoomKeepsTheVisibleTopLeftCanvasPoint)
{
    ZoomWindow w(QSizeF(2000, 2000));
    w.scrollView->setScaleFactor(2, true);
    auto* h = w.scrollView->horizontalScrollBar();
    // Moving half way across first puts the top-left well inside the 2000 x 2000 canvas. The final
    // check above 100 shows the position was kept, not reset to the origin.
    h->setValue(h->maximum() / 2);
    const QPointF before = w.scrollView->documentVisibleRect().topLeft();
    w.scrollView->setScaleFactor(4, true);
    const QPointF after = w.scrollView->documentVisibleRect().topLeft();
    EXPECT_NEAR(before.x(), after.x(), 1.0);
    EXPECT_NEAR(before.y(), after.y(), 1.0);
    EXPECT_GT(after.x(), 100.0);
}

TEST(SWCenteringClipView, PaintsTheSurroundAndAShadowedWhiteSheetAroundACentredCanvas)
{
    // A 60 x 40 canvas is smaller than the viewport, so the clip view centres it; opposite margins
    // may differ by one pixel when the leftover is odd.
    ZoomWindow w(QSizeF(60, 40));
    QApplication::processEvents();
    QWidget* clip = w.scrollView->viewport();
    const QRect sheet = w.canvasView->geometry();
    // Centred in the clip view, not at its top-left margin.
    EXPECT_EQ(sheet.size(), QSize(60, 40));
    EXPECT_LE(std::abs(sheet.left() - (clip->width() - sheet.right() - 1)), 1);
    EXPECT_LE(std::abs(sheet.top() - (clip->height() - sheet.bottom() - 1)), 1);

    const QImage shown = w.window.grab().toImage();
    const auto at = [&](QPoint inClip) { return QColor(shown.pixel(clip->mapTo(&w.window, inClip))); };
    // The transparent canvas shows the white sheet.
    EXPECT_EQ(at(sheet.center()), QColor(Qt::white));
    // The surround: calibrated white 0.88, far from the sheet.
    EXPECT_EQ(at(QPoint(5, 5)), QColor(224, 224, 224));
    EXPECT_EQ(at(QPoint(sheet.left() - 40, sheet.center().y())), QColor(224, 224, 224));
    // The shadow lies right and below the sheet.
    const QPoint right(sheet.right() + 2, sheet.center().y());
    const QPoint left(sheet.left() - 2, sheet.center().y());
    EXPECT_LT(at(right).red(), at(left).red());
    EXPECT_LT(at(right).red(), 224 - 60);
    // The expected red is the surround scaled by (1 - alpha), with alpha taken at the pixel's
    // centre (hence the half-pixel shift).
    const double alpha = SWCenteringClipView::shadowAlpha(QRectF(sheet), QPointF(right) + QPointF(0.5, 0.5));
    EXPECT_NEAR(at(right).red(), 224 * (1 - alpha), 2);
}

TEST(SWCenteringClipView, DragsOverTheCanvasReachItAndDragsOverTheSurroundAreRefused)
{
    ZoomWindow w(QSizeF(60, 40));
    QApplication::processEvents();
    QWidget* clip = w.scrollView->viewport();
    const QRect sheet = w.canvasView->geometry();
    QMimeData data;
    data.setData(QStringLiteral("image/png"), QByteArray("bytes"));
    // Events go straight to the viewport, as a drag over the clip view would arrive; a drag counts
    // only if enter, move and drop are all accepted.
    const auto drag = [&](QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(clip, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(clip, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(clip, &drop);
        return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
    };
    EXPECT_TRUE(drag(sheet.topLeft() + QPoint(7, 5)));
    ASSERT_EQ(w.canvasView->drops.size(), 1u);
    EXPECT_EQ(w.canvasView->drops.front(), QPointF(7, 5));
    // (3, 3) lies in the surround, so it is refused and no drop reaches the canvas.
    EXPECT_FALSE(drag(QPoint(3, 3)));
    EXPECT_EQ(w.canvasView->drops.size(), 1u);
}

TEST(KZOverlayView, FollowsOnlyItsOwnWindowsScaleChanges)
{
    ZoomWindow a;
    ZoomWindow b;
    const double ratio = HiResSupport::screenScaleFactor(a.overlay);
    // b's change posts with b's scroll view as sender, and a's overlay keeps scale 1; boundsScale
    // is the level divided by the device ratio.
    b.scrollView->setScaleFactor(8, true);
    EXPECT_DOUBLE_EQ(a.overlay->boundsScale(), 1.0) << "another window's scroll view";
    EXPECT_DOUBLE_EQ(b.overlay->boundsScale(), 8.0 / ratio);

    // A notification without the level changes nothing.
    platform::NotificationCenter::defaultCenter().post(SWScalingScrollView::kScaleFactorDidChanged, a.scrollView);
    EXPECT_DOUBLE_EQ(a.overlay->boundsScale(), 1.0);

    a.scrollView->setScaleFactor(2, true);
    EXPECT_DOUBLE_EQ(a.overlay->boundsScale(), 2.0 / ratio);
    // Overlay units stay canvas pixels: widget and overlay points convert both ways.
    const QPointF p(37.5, 12.25);
    EXPECT_NEAR(a.overlay->pointFromWidget(a.overlay->widgetPointFromPoint(p)).x(), p.x(), 1e-9);
}

TEST(KZOverlayView, ScaleToCentresTheBoundsOnAWholePixel)
{
    KZOverlayView view;
    view.resize(400, 300);
    view.scaleTo(2.0);
    // Bounds 200 x 150, centred: origin (100, 75), cut to whole multiples of 2.
    EXPECT_EQ(view.bounds(), QRectF(100, 74, 200, 150));
    // The centre of (100, 74, 200, 150), (200, 149), is kept: minus half of 800 x 600 gives (-200,
    // -151).
    view.scaleTo(0.5);
    // From (100, 74) 200 x 150 to 800 x 600 centred: no snapping below 1.
    EXPECT_EQ(view.bounds(), QRectF(-200, -151, 800, 600));
}
