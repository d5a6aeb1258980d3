// The hand's zoom as the toolkit delivers it: native gesture events handed
// to the document window, which gives them to the view under the hand, and
// the wheel turned with Ctrl held. The picture stays put under the hand, the
// level pop-up follows, and the levels stay within 25% to 1600%.
#include "KZTexturalPopUpButton.h"
#include "support/DocumentWindowFixture.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

struct GestureFixture : DocumentWindowFixture {
    GestureFixture()
    {
        // Larger than the window, so that the canvas scrolls both ways.
        document->dataSource()->resizeToSize(QSizeF(1600, 1200), false);
        paintView()->setFrame(QRectF(0, 0, 1600, 1200));
        QApplication::processEvents();
    }

    // Where a canvas point shows, in the window's coordinates.
    QPointF inWindow(const QPointF& canvas) const
    {
        return overlay()->mapTo(document->window(), overlayPointForCanvas(canvas));
    }

    // A native gesture event at a place of the window, through the window.
    void gesture(Qt::NativeGestureType type, const QPointF& at, double value = 0.0)
    {
        QWindow* handle = document->window()->windowHandle();
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  handle->mapToGlobal(at.toPoint()), value, QPointF());
        QCoreApplication::sendEvent(handle, &event);
    }
    // The wheel, with modifiers, at a place of the window.
    void wheel(const QPointF& at, int angle, Qt::KeyboardModifiers modifiers)
    {
        QWindow* handle = document->window()->windowHandle();
        QWheelEvent event(at, handle->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(handle, &event);
    }
    QString popUpTitle() const { return scrollView()->scalePopUpButton()->currentText(); }
};

} // namespace

TEST(ZoomGesture, APinchZoomsAboutTheHandAndTheLevelPopUpFollows)
{
    GestureFixture f;
    const QPointF canvasPoint(300, 200);
    const QPointF hand = f.inWindow(canvasPoint);
    f.gesture(Qt::BeginNativeGesture, hand);
    f.gesture(Qt::ZoomNativeGesture, hand, 0.6);
    f.gesture(Qt::ZoomNativeGesture, hand, 0.4); // the magnification so far: 1.0
    f.gesture(Qt::EndNativeGesture, hand);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 2.0);
    EXPECT_EQ(f.popUpTitle(), QStringLiteral("200%"));
    const QPointF after = f.inWindow(canvasPoint);
    EXPECT_NEAR(after.x(), hand.x(), 1.0);
    EXPECT_NEAR(after.y(), hand.y(), 1.0);

    // Pinched far in: the largest level, and the point still under the hand.
    f.gesture(Qt::BeginNativeGesture, hand);
    f.gesture(Qt::ZoomNativeGesture, hand, 40);
    f.gesture(Qt::EndNativeGesture, hand);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 16.0);
    EXPECT_EQ(f.popUpTitle(), QStringLiteral("1600%"));
    EXPECT_NEAR(f.inWindow(canvasPoint).x(), hand.x(), 1.0);

    // The smart zoom (a double tap) goes to 100% about the tap, and back.
    f.gesture(Qt::SmartZoomNativeGesture, hand);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 1.0);
    EXPECT_EQ(f.popUpTitle(), QStringLiteral("100%"));
    EXPECT_NEAR(f.inWindow(canvasPoint).x(), hand.x(), 1.0);
    EXPECT_NEAR(f.inWindow(canvasPoint).y(), hand.y(), 1.0);
    f.gesture(Qt::SmartZoomNativeGesture, hand);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 16.0);

    // Pinched far out: the smallest level.
    f.gesture(Qt::BeginNativeGesture, hand);
    f.gesture(Qt::ZoomNativeGesture, hand, -0.999);
    f.gesture(Qt::EndNativeGesture, hand);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 0.25);
    EXPECT_EQ(f.popUpTitle(), QStringLiteral("25%"));
}

TEST(ZoomGesture, TheWheelWithCtrlZoomsANotchAtATimeAndWithoutItScrolls)
{
    GestureFixture f;
    const QPointF canvasPoint(420, 260);
    const QPointF pointer = f.inWindow(canvasPoint);
    // A fine wheel: half a notch does nothing yet, the other half doubles.
    f.wheel(pointer, 60, Qt::ControlModifier);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 1.0);
    f.wheel(pointer, 60, Qt::ControlModifier);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 2.0);
    EXPECT_EQ(f.popUpTitle(), QStringLiteral("200%"));
    EXPECT_NEAR(f.inWindow(canvasPoint).x(), pointer.x(), 1.0);
    EXPECT_NEAR(f.inWindow(canvasPoint).y(), pointer.y(), 1.0);
    // Two notches down at once: 50%.
    f.wheel(pointer, -240, Qt::ControlModifier);
    EXPECT_EQ(f.scrollView()->scaleFactor(), 0.5);
    EXPECT_EQ(f.popUpTitle(), QStringLiteral("50%"));

    // Without Ctrl the view leaves the wheel to the scroll view behind it
    // (the toolkit hands it on) and the level stays.
    const QPointF local = f.overlayPointForCanvas(canvasPoint);
    QWheelEvent plain(local, f.overlay()->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.overlay(), &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_EQ(f.scrollView()->scaleFactor(), 0.5);
}
