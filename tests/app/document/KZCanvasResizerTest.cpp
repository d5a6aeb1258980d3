/*
 * Checks KZCanvasResizer from its knob geometry at each zoom up to the rectangle it reports once a
 * drag ends. The fixture drives the resizer's overlay callbacks in the order press, drag, release.
 * Only the press carries the canvas frame, so the resizer has to keep that frame for the later
 * calls. A recording delegate collects every rectangle reported. The size HUD is the process-wide
 * FloatingHUD, read back through its controller's label and window.
 */
#include "KZCanvasResizer.h"
#include "KZCanvasResizerDelegate.h"
#include "KZOverlayView.h"

#include "FloatingHUD.h"
#include "FloatingHUDWindowController.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// Keeps each reported rectangle in order, so a test can tell no report from exactly one.
struct RecordingResizerDelegate : KZCanvasResizerDelegate {
    void canvasResizerDidResizeTo(KZCanvasResizer*, const QRectF& rect) override { rects.push_back(rect); }
    std::vector<QRectF> rects;
};

// A bare overlay at scale 1 with its origin at 0: overlay coordinates are
// its widget coordinates.
struct ResizerFixture {
    ResizerFixture()
    {
        overlay.resize(400, 300);
        resizer.setDelegate(&delegate);
    }
    // The HUD is shared by every test in the process; hiding it here keeps one case's HUD from
    // still showing in the next.
    ~ResizerFixture() { FloatingHUD::shared().hide(); }

    QMouseEvent event(QEvent::Type type, const QPointF& p)
    {
        // On a release the button is no longer held, so the held set is empty; a press or a move
        // reports the left button held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // The global position comes from the real overlay, so the HUD placement test can compare
        // the HUD's frame with the mouse in screen coordinates.
        return QMouseEvent(type, p, p, overlay.mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    }
    void press(const QPointF& p, const QRectF& frame)
    {
        QMouseEvent e = event(QEvent::MouseButtonPress, p);
        // Only the press passes the frame; drag and release must work from what the resizer saved
        // here.
        resizer.overlayViewMouseDown(&overlay, &e, frame);
    }
    void drag(const QPointF& p)
    {
        QMouseEvent e = event(QEvent::MouseMove, p);
        resizer.overlayViewMouseDragged(&overlay, &e);
    }
    void release(const QPointF& p)
    {
        QMouseEvent e = event(QEvent::MouseButtonRelease, p);
        resizer.overlayViewMouseUp(&overlay, &e);
    }

    KZOverlayView overlay;
    KZCanvasResizer resizer;
    RecordingResizerDelegate delegate;
};

// Compares each component with a tolerance, because the zoom-2 knobs land on half pixels such as
// 23.5.
void expectSameRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Gives an empty string when the controller has no label yet, so the comparison fails instead of
// dereferencing null.
QString hudText()
{
    QLabel* label = FloatingHUD::shared().controller().textLabel();
    return label ? label->text() : QString();
}
} // namespace

TEST(KZCanvasResizer, KnobsKeepTheirScreenSizeAtEveryZoom)
{
    const QRectF frame(0, 0, 100, 50);
    struct Case {
        double scale;
        QRectF right, rightHit, bottom, bottomHit, corner, cornerHit;
    } cases[] = {
        // Zoom 1: knobs of 6 centred 3 outside; hit areas grow by 4 and 8.
        {1, {100, 22, 6, 6}, {100, 18, 10, 14}, {47, 50, 6, 6}, {43, 50, 14, 10}, {100, 50, 6, 6}, {100, 50, 14, 14}},
        // Zoom 2: 3 canvas pixels (6 on screen); hit areas reach 2 and 4 further.
        {2, {100, 23.5, 3, 3}, {100, 21.5, 5, 7}, {48.5, 50, 3, 3}, {46.5, 50, 7, 5}, {100, 50, 3, 3}, {100, 50, 7, 7}},
        // No zoom known: the sizes of zoom 1.
        {0, {100, 22, 6, 6}, {100, 18, 10, 14}, {47, 50, 6, 6}, {43, 50, 14, 10}, {100, 50, 6, 6}, {100, 50, 14, 14}},
        {-1, {100, 22, 6, 6}, {100, 18, 10, 14}, {47, 50, 6, 6}, {43, 50, 14, 10}, {100, 50, 6, 6}, {100, 50, 14, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        KZCanvasResizer resizer;
        // Worked case at zoom 2: the knob is 6 / 2 = 3 wide, and centred on the right edge's
        // middle (y 25) it starts at 25 - 1.5 = 23.5. Scales 0 and -1 are expected to fall back to
        // zoom 1.
        resizer.setScaleFactor(c.scale);
        expectSameRect(resizer.calcRightMiddleKnobFrameFromRect(frame, false), c.right);
        expectSameRect(resizer.calcRightMiddleKnobFrameFromRect(frame, true), c.rightHit);
        expectSameRect(resizer.calcBottomMiddleKnobFrameFromRect(frame, false), c.bottom);
        expectSameRect(resizer.calcBottomMiddleKnobFrameFromRect(frame, true), c.bottomHit);
        expectSameRect(resizer.calcBottomRightKnobFrameFromRect(frame, false), c.corner);
        expectSameRect(resizer.calcBottomRightKnobFrameFromRect(frame, true), c.cornerHit);
    }
}

TEST(KZCanvasResizer, HitsGoToTheBottomEdgeFirstThenTheCornerThenTheRightEdge)
{
    KZCanvasResizer resizer;
    // So narrow that the bottom edge's hit area (x -2 to 12) reaches into
    // the corner's (x 10 to 24).
    const QRectF narrow(0, 0, 10, 50);
    // The corner's hit area ends at x 24 and y 64 with those bounds excluded: 23.9,63.9 still
    // hits, 24,52 does not. The bottom hit area starts at x -2, so -3 misses.
    struct Case {
        QPointF point;
        KZCanvasResizer::ResizeType type;
    } cases[] = {
        {{11, 52}, KZCanvasResizer::BottomEdge}, // in both: the bottom edge wins
        {{15, 52}, KZCanvasResizer::BottomRightCorner},
        {{12, 25}, KZCanvasResizer::RightEdge},
        {{23.9, 63.9}, KZCanvasResizer::BottomRightCorner},
        {{24, 52}, KZCanvasResizer::None}, // right and bottom edges lie outside
        {{5, 25}, KZCanvasResizer::None},  // on the canvas
        {{-3, 52}, KZCanvasResizer::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(resizer.knobAtPoint(c.point, narrow), c.type);
        // pointInKnobs must agree with knobAtPoint for every point, including where hit areas
        // overlap.
        EXPECT_EQ(resizer.pointInKnobs(c.point, narrow), c.type != KZCanvasResizer::None);
    }
}

TEST(KZCanvasResizer, EachKnobDragsItsOwnSidesAndTheDelegateGetsTheRectangle)
{
    const QRectF frame(10, 20, 100, 50);
    struct Case {
        const char* name;
        QPointF press;
        QPointF dragTo;
        int type;
        QRectF dragging;
        const char* hud;
    } cases[] = {
        // The knob's centre is 3 outside the edge: the edge lands 3 short of the mouse.
        {"corner", {113, 73}, {153.4, 103.6}, 3, {10, 20, 140.4, 80.6}, "140 x 81 pixels"},
        {"right edge", {113, 45}, {63, 200}, 1, {10, 20, 50, 50}, "50 x 50 pixels"},
        {"bottom edge", {60, 73}, {300, 43}, 2, {10, 20, 100, 20}, "100 x 20 pixels"},
    };
    // Corner case traced: the knob centre is 110 + 3 = 113, 70 + 3 = 73. Dragging to 153.4 puts
    // the right edge at 150.4, a width of 140.4. Dragging to 103.6 puts the bottom at 100.6, a
    // height of 80.6. The HUD rounds these to 140 x 81. An edge knob ignores the other axis, as in
    // the right edge's drag to y 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResizerFixture f;
        f.press(c.press, frame);
        // The expected types are plain numbers: 1 for the right edge, 2 for the bottom, 3 for the
        // corner.
        EXPECT_EQ(f.resizer.resizeType(), c.type);
        expectSameRect(f.resizer.calcDraggingRect(), frame); // no drag yet: the frame as it is
        // The HUD already shows the frame's own size on the press, before any move.
        EXPECT_EQ(hudText(), "100 x 50 pixels");
        f.drag(c.dragTo);
        expectSameRect(f.resizer.calcDraggingRect(), c.dragging);
        EXPECT_EQ(hudText(), QString::fromLatin1(c.hud));
        f.release(c.dragTo);
        ASSERT_EQ(f.delegate.rects.size(), 1u);
        expectSameRect(f.delegate.rects[0], c.dragging); // fractions are the document's business
        // After the release every piece of drag state is reset, so the next press starts from
        // nothing.
        EXPECT_EQ(f.resizer.resizeType(), KZCanvasResizer::None);
        EXPECT_FALSE(KZCanvasResizer::isValidRect(f.resizer.savedCanvasFrame()));
        EXPECT_FALSE(KZCanvasResizer::isValidPoint(f.resizer.dstPoint()));
        EXPECT_FALSE(KZCanvasResizer::isValidRect(f.resizer.calcDraggingRect()));
    }
}

TEST(KZCanvasResizer, DragsThatGiveNoAreaOrStartOffTheKnobsReportNothing)
{
    const QRectF frame(0, 0, 100, 50);
    {
        // Past the opposite edge: negative width, shown as 0.
        ResizerFixture f;
        // Traced: width is -20 - 3 = -23, shown as 0, and height is 40 - 3 = 37. A rectangle
        // without area is never sent to the delegate.
        f.press({103, 53}, frame);
        f.drag({-20, 40});
        EXPECT_EQ(hudText(), "0 x 37 pixels");
        f.release({-20, 40});
        EXPECT_TRUE(f.delegate.rects.empty());
    }
    {
        // A press beside the knobs keeps the frame but starts no drag.
        ResizerFixture f;
        f.press({50, 25}, frame);
        EXPECT_EQ(f.resizer.resizeType(), KZCanvasResizer::None);
        expectSameRect(f.resizer.savedCanvasFrame(), frame);
        // With no knob under the press, the HUD shows dashes in place of numbers.
        EXPECT_EQ(hudText(), "- x - pixels");
        f.drag({200, 200});
        f.release({200, 200});
        EXPECT_TRUE(f.delegate.rects.empty());
    }
    {
        // Releasing without moving reports the frame unchanged.
        ResizerFixture f;
        f.press({103, 53}, frame);
        f.release({103, 53});
        ASSERT_EQ(f.delegate.rects.size(), 1u);
        expectSameRect(f.delegate.rects[0], frame);
    }
    {
        // No delegate: nothing to tell, and nothing breaks.
        ResizerFixture f;
        // The whole press, drag, release sequence must run with no delegate set, and the type must
        // still return to None.
        f.resizer.setDelegate(nullptr);
        f.press({103, 53}, frame);
        f.drag({150, 90});
        f.release({150, 90});
        EXPECT_EQ(f.resizer.resizeType(), KZCanvasResizer::None);
    }
}

TEST(KZCanvasResizer, TheHudFollowsTheMouseDuringTheDragOnly)
{
    ResizerFixture f;
    FloatingHUD& hud = FloatingHUD::shared();
    const QRectF frame(0, 0, 100, 50);
    f.press({103, 53}, frame);
    QWidget* window = hud.controller().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    f.drag({140, 80});
    // 140 - 3 = 137 wide and 80 - 3 = 77 high; the HUD's window title carries the same text as its
    // label.
    EXPECT_EQ(window->windowTitle(), "137 x 77 pixels");
    // Its bottom-left corner sits 20 right of and 35 below the mouse.
    const QPointF mouse = f.overlay.mapToGlobal(QPointF(140, 80));
    const QRectF shown = hud.frame();
    // The one-pixel tolerance allows for the window geometry being whole pixels.
    EXPECT_NEAR(shown.left(), mouse.x() + 20, 1.0);
    EXPECT_NEAR(shown.top() + shown.height(), mouse.y() + 35, 1.0);
    f.release({140, 80});
    EXPECT_FALSE(window->isVisible());
}

// The HUD's bottom-left corner for a 150 x 30 HUD: 20 right of and 35 below
// the mouse, on the pointer's other side where that leaves the area.
TEST(KZCanvasResizer, TheHudStaysBesideTheMouseAndInsideTheVisibleArea)
{
    const QSizeF hud(150, 30);
    const QRectF screen(0, 0, 1920, 1080);
    struct Case {
        const char* where;
        QPointF mouse;
        QRectF visible;
        QPointF origin;
    };
    // Horizontal cases traced: 1750 + 20 + 150 = 1920 just fits, so it stays to the right. 1850 +
    // 170 = 2020 does not fit, so the HUD goes to 1850 - 20 - 150 = 1680. With an empty area the
    // plain offsets are used unchanged.
    const Case cases[] = {
        {"middle", {500, 500}, screen, {520, 535}},
        {"fits to the last pixel", {1750, 500}, screen, {1770, 535}},
        {"near the right edge", {1850, 500}, screen, {1680, 535}},
        {"near the bottom edge", {500, 1070}, screen, {520, 1065}},
        {"in the bottom-right corner", {1900, 1075}, screen, {1730, 1070}},
        {"on a second screen, near its right edge", {3800, 100}, {1920, 0, 1920, 1080}, {3630, 135}},
        {"an area smaller than the HUD", {50, 10}, {0, 0, 100, 20}, {0, 20}},
        {"no area known", {1900, 1075}, QRectF(), {1920, 1110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QPointF origin = KZCanvasResizer::hudOrigin(c.mouse, hud, c.visible);
        EXPECT_DOUBLE_EQ(origin.x(), c.origin.x());
        EXPECT_DOUBLE_EQ(origin.y(), c.origin.y());
    }
}

TEST(KZCanvasResizer, DrawsWhiteKnobsWithAGreyBorderAndABlackAndWhiteOutline)
{
    ResizerFixture f;
    const QRectF frame(10, 10, 100, 50);
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    // A mid-grey background differs from the white knobs, the dark border and both colours of the
    // outline.
    image.fill(QColor(128, 128, 128));
    {
        QPainter painter(&image);
        f.resizer.renderToContext(painter, frame);
    }
    // Right-edge knob: {110, 32, 6, 6}.
    EXPECT_EQ(image.pixelColor(112, 34), QColor(Qt::white));
    // The knob's corner pixel is its border, not its white fill.
    EXPECT_EQ(image.pixelColor(110, 32), QColor(77, 77, 77));
    // Corner knob {110, 60, 6, 6}, bottom knob {57, 60, 6, 6}.
    EXPECT_EQ(image.pixelColor(113, 63), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(60, 63), QColor(Qt::white));
    // No outline while idle.
    EXPECT_EQ(image.pixelColor(40, 10), QColor(128, 128, 128));

    f.press({113, 63}, frame);
    // The drag gives the outline 10, 10, 120, 80: 133 - 3 - 10 = 120 and 93 - 3 - 10 = 80.
    f.drag({133, 93});
    image.fill(QColor(128, 128, 128));
    {
        QPainter painter(&image);
        f.resizer.renderToContext(painter, frame);
    }
    // Along the top edge of the outline (10, 10, 120, 80) the pixels
    // alternate dark and light, none left grey.
    int dark = 0;
    int light = 0;
    // Forty pixels that alternate one by one must split 20 dark and 20 light.
    for (int x = 20; x < 60; ++x) {
        const int grey = qGray(image.pixel(x, 10));
        EXPECT_TRUE(grey < 60 || grey > 200) << x << ": " << grey;
        dark += grey < 60;
        light += grey > 200;
        if (x > 20) {
            EXPECT_NE(qGray(image.pixel(x - 1, 10)) < 60, grey < 60) << x;
        }
    }
    EXPECT_EQ(dark, 20);
    EXPECT_EQ(light, 20);
    f.release({133, 93});
}

TEST(KZCanvasResizer, ShowsAResizeCursorOverEachKnobOnly)
{
    KZCanvasResizer resizer;
    QWidget view;
    const QRectF frame(0, 0, 100, 50);
    // The three points are the centres of the right, bottom and corner knobs.
    for (const QPointF& p : {QPointF(103, 25), QPointF(50, 53), QPointF(103, 53)}) {
        const std::optional<QCursor> cursor = resizer.cursorForPoint(p, frame);
        ASSERT_TRUE(cursor.has_value());
        // The bundle's images, with the hot spot at the centre.
        ASSERT_EQ(cursor->shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor->hotSpot(), QPoint(cursor->pixmap().width() / 2, cursor->pixmap().height() / 2));
    }
    EXPECT_FALSE(resizer.cursorForPoint({50, 25}, frame).has_value());
    view.setCursor(Qt::CrossCursor);
    // Where no knob is hit, cursorUpdate leaves the view's cursor as it was; over a knob it puts
    // the bitmap cursor in its place.
    resizer.cursorUpdate({50, 25}, frame, &view);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    resizer.cursorUpdate({103, 53}, frame, &view);
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
}
