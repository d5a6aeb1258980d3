/*
 * A transparent widget over the canvas that maps between its widget pixels and overlay coordinates
 * through a scale and a bounds origin, and hands painting and input to its delegate. paintEvent
 * gives the delegate a painter already transformed into overlay coordinates. Mouse, key, wheel and
 * gesture events are forwarded by button and phase, and Ctrl-wheel is turned into the same begin,
 * change, end sequence (1, 2, 3) that a pinch gives. The scale follows scale-factor notifications
 * from scroll views in the same window, divided by the screen's scale factor. Without a delegate
 * it paints nothing but still accepts mouse, key and gesture events.
 */
#include "KZOverlayView.h"

#include "HiResSupport.h"
#include "KZOverlayViewDelegate.h"
#include "SWScalingScrollView.h"

#include "platform/appkit/TrackingArea.h"
#include "platform/foundation/ExceptionGuard.h"
#include "platform/foundation/NotificationCenter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

#include <cmath>

KZOverlayView::KZOverlayView(QWidget* parent)
    : QWidget(parent)
{
    postInit();
}

KZOverlayView::~KZOverlayView()
{
    // Needed because the observer's callback captures this.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_delegate = nullptr;
}

void KZOverlayView::postInit()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // A stop of the keyboard: keys typed here go to the current tool.
    setAccessibleName(tr("Drawing Area"));
    setAccessibleDescription(tr("The picture; keys typed here go to the current tool"));
    // Moves with no button held reach mouseMoveEvent, and through it the delegate's
    // overlayViewMouseMoved.
    setMouseTracking(true);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, SWScalingScrollView::kScaleFactorDidChanged, nullptr,
        [this](const platform::Notification& n) { handleScaleFactorDidChanged(n.sender, n.userInfo); });
    m_mouseEnteredTrackingArea.set(false);
    myAddTrackingArea();
}

void KZOverlayView::clear()
{
    update();
}

QRectF KZOverlayView::bounds() const
{
    // An 800-pixel-wide view at scale 2 covers 400 overlay units.
    return QRectF(m_boundsOrigin, QSizeF(width() / m_scale, height() / m_scale));
}

void KZOverlayView::scaleTo(double scale)
{
    // Rejects zero, negative, NaN and infinite scales, which would break the divisions below.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    // Read before m_scale changes, since bounds() divides by it.
    const QRectF old = bounds();
    const double newWidth = width() / scale;
    const double newHeight = height() / scale;
    // Keeps the centre of the visible area: old bounds (0, 0, 400, 300) on an 800 by 600 view
    // going to scale 4 become 200 by 150 at origin (100, 75).
    double x = (old.width() - newWidth) * 0.5 + old.x();
    double y = (old.height() - newHeight) * 0.5 + old.y();
    if (scale >= 1.0) {
        // Keep the origin on a whole screen pixel.
        const long long step = (long long)scale;
        // With a whole-number scale this rounds down to a multiple of that scale: x 101 at scale 4
        // becomes 100.
        x = double((long long)x / step) * scale;
        y = double((long long)y / step) * scale;
    }
    m_scale = scale;
    m_boundsOrigin = QPointF(x, y);
    update();
    platform::BoundsView::boundsDidChange(this);
}

QPointF KZOverlayView::pointFromWidget(const QPointF& widgetPoint) const
{
    // With origin (100, 75) and scale 4, widget point (40, 20) becomes overlay point (110, 80);
    // widgetPointFromPoint is the inverse.
    return m_boundsOrigin + widgetPoint / m_scale;
}

QPointF KZOverlayView::widgetPointFromPoint(const QPointF& overlayPoint) const
{
    return (overlayPoint - m_boundsOrigin) * m_scale;
}

QRectF KZOverlayView::widgetRectFromRect(const QRectF& overlayRect) const
{
    return QRectF(widgetPointFromPoint(overlayRect.topLeft()), overlayRect.size() * m_scale);
}

QRectF KZOverlayView::rectFromWidgetRect(const QRectF& widgetRect) const
{
    return QRectF(pointFromWidget(widgetRect.topLeft()), widgetRect.size() / m_scale);
}

void KZOverlayView::setOverlayNeedsDisplayInRect(const QRectF& overlayRect)
{
    // Aligned outward and grown by one pixel on each side, so partly covered edge pixels are
    // repainted too.
    update(widgetRectFromRect(overlayRect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void KZOverlayView::paintEvent(QPaintEvent* event)
{
    // Without a delegate nothing is painted, and the translucent view shows what lies behind it.
    if (!m_delegate)
        return;
    platform::exceptionGuard([&] {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        // The same mapping as widgetPointFromPoint, so the delegate draws in overlay coordinates
        // and also receives the dirty area in them.
        painter.setTransform(QTransform(m_scale, 0, 0, m_scale, -m_boundsOrigin.x() * m_scale,
                                        -m_boundsOrigin.y() * m_scale));
        m_delegate->overlayViewDrawRect(this, &painter, rectFromWidgetRect(event->rect()));
    });
}

void KZOverlayView::mousePressEvent(QMouseEvent* event)
{
    // Accepted even without a delegate or for other buttons, so the press does not travel on to
    // the parent.
    event->accept();
    if (!m_delegate)
        return;
    if (event->button() == Qt::LeftButton)
        m_delegate->overlayViewMouseDown(this, event);
    else if (event->button() == Qt::RightButton)
        m_delegate->overlayViewRightMouseDown(this, event);
}

void KZOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_delegate)
        return;
    // Left wins when both buttons are held; a move with only some other button held reaches no
    // handler.
    if (event->buttons() & Qt::LeftButton)
        m_delegate->overlayViewMouseDragged(this, event);
    else if (event->buttons() & Qt::RightButton)
        m_delegate->overlayViewRightMouseDragged(this, event);
    else if (event->buttons() == Qt::NoButton)
        m_delegate->overlayViewMouseMoved(this, event);
}

void KZOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_delegate)
        return;
    if (event->button() == Qt::LeftButton)
        m_delegate->overlayViewMouseUp(this, event);
    else if (event->button() == Qt::RightButton)
        m_delegate->overlayViewRightMouseUp(this, event);
}

void KZOverlayView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (m_delegate)
        m_delegate->overlayViewKeyDown(this, event);
}

void KZOverlayView::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (m_delegate)
        m_delegate->overlayViewKeyUp(this, event);
}

void KZOverlayView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_mouseEnteredTrackingArea.set(true);
}

void KZOverlayView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_mouseEnteredTrackingArea.set(false);
    // Drops any resize cursor set while the pointer was over a knob.
    setCursor(Qt::ArrowCursor);
}

void KZOverlayView::wheelEvent(QWheelEvent* event)
{
    // The wheel with Ctrl held is how a mouse zooms on Linux: it makes a
    // magnification gesture about the pointer, each notch doubling or
    // halving the scale. Without Ctrl the wheel scrolls (the scroll view
    // behind takes the event).
    if (!(event->modifiers() & Qt::ControlModifier) || !m_delegate) {
        m_wheelZoomDelta = 0;
        event->ignore();
        return;
    }
    event->accept();
    const QPoint angle = event->angleDelta();
    // A wheel that moves only horizontally counts too.
    const int step = angle.y() != 0 ? angle.y() : angle.x();
    if (step == 0)
        return;
    // A turn the other way starts afresh.
    if ((step > 0) != (m_wheelZoomDelta > 0))
        m_wheelZoomDelta = 0;
    m_wheelZoomDelta += step;
    // Two events of 60 add up to one notch of 120 and leave 0. A total of -130 gives -1 notch and
    // keeps -10 for the next turn.
    const int notches = m_wheelZoomDelta / QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0)
        return;
    m_wheelZoomDelta -= notches * QWheelEvent::DefaultDeltasPerStep;
    // 2^n - 1: one notch up gives 1, one notch down gives -0.5, two up give 3.
    const double magnification = std::exp2(double(notches)) - 1.0;
    const QPointF at = event->position();
    // Each batch of notches is sent as a whole gesture: begin at 0, then change and end with the
    // same value.
    m_delegate->overlayViewMagnificationGesture(this, 1, 0.0, at);
    m_delegate->overlayViewMagnificationGesture(this, 2, magnification, at);
    m_delegate->overlayViewMagnificationGesture(this, 3, magnification, at);
}

bool KZOverlayView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        event->accept();
        if (!m_delegate)
            return true;
        // The window hands a gesture on without making its place the
        // view's own: the place on the screen tells it.
        const QPointF at = mapFromGlobal(gesture->globalPosition());
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            // The sum restarts with each gesture; zoom values are added, so 0.1 then 0.05 reports
            // 0.15.
            m_gestureMagnification = 0.0;
            m_delegate->overlayViewMagnificationGesture(this, 1, 0.0, at);
            break;
        case Qt::ZoomNativeGesture:
            m_delegate->overlayViewMagnifyWithEvent(this, gesture);
            m_gestureMagnification += gesture->value();
            m_delegate->overlayViewMagnificationGesture(this, 2, m_gestureMagnification, at);
            break;
        case Qt::EndNativeGesture:
            m_delegate->overlayViewMagnificationGesture(this, 3, m_gestureMagnification, at);
            break;
        case Qt::SmartZoomNativeGesture:
            m_delegate->overlayViewSmartMagnifyWithEvent(this, gesture);
            break;
        default:
            break;
        }
        // Gesture events never reach QWidget::event.
        return true;
    }
    return QWidget::event(event);
}

void KZOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    myAddTrackingArea();
}

void KZOverlayView::myAddTrackingArea()
{
    // A pointer that is already inside counts as entered.
    if (platform::TrackingArea::pointerIsOver(this))
        m_mouseEnteredTrackingArea.set(true);
}

void KZOverlayView::handleScaleFactorDidChanged(const void* sender, const QVariantMap& userInfo)
{
    // Only a scroll view of this window counts.
    bool ours = false;
    // Matched by address because the sender arrives untyped; a scroll view in another window
    // leaves this view's scale alone.
    for (SWScalingScrollView* scrollView : window()->findChildren<SWScalingScrollView*>())
        ours = ours || static_cast<const void*>(scrollView) == sender;
    if (!ours)
        return;
    platform::exceptionGuard([&] {
        const auto entry = userInfo.find(SWScalingScrollView::kScaleFactorKey);
        // A notification without the key changes nothing.
        if (entry == userInfo.end())
            return;
        // 2.0 reported on a screen whose scale factor is 2 gives scale 1.
        scaleTo(entry->toDouble() / HiResSupport::screenScaleFactor(this));
        myAddTrackingArea();
    });
}
