/*
 * Hit-tests, draws and drives a drag on three resize knobs placed just outside a canvas rectangle,
 * all in overlay coordinates. A mouse-down picks the knob under the pointer and saves the canvas
 * frame, and each drag event stores a destination point. calcDraggingRect derives the new
 * rectangle from those two values, and both the dashed outline and the floating HUD's size text
 * read it. Mouse-up hands a rectangle of positive size to the delegate and clears the drag state,
 * so the next paint shows only the knobs. Knob sizes and border widths are divided by the scale
 * factor so that they keep one size on screen.
 */
#include "KZCanvasResizer.h"

#include "KZCanvasResizerDelegate.h"
#include "KZOverlayView.h"

#include "FloatingHUD.h"
#include "FloatingHUDWindowController.h"

#include "platform/foundation/Bundle.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// Knob half-side and hit-area growth in screen points at zoom 1.
constexpr double kKnobOffset = 3.0;
constexpr double kKnobExtension = 4.0;

// Half-open, as the platform tests points against rectangles: a point on
// the right or bottom edge lies outside.
bool pointInRect(const QPointF& p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// A square of side 2 * halfSide centred on centre; halfSide 3 around (103, 25) gives (100, 22, 6,
// 6).
QRectF squareAround(const QPointF& centre, double halfSide)
{
    return QRectF(centre.x() - halfSide, centre.y() - halfSide, 2 * halfSide, 2 * halfSide);
}
} // namespace

KZCanvasResizer::KZCanvasResizer() = default;

KZCanvasResizer::~KZCanvasResizer()
{
    m_delegate = nullptr;
}

bool KZCanvasResizer::isValidRect(const QRectF& r)
{
    return r.x() > kUnset && r.y() > kUnset && r.width() > kUnset && r.height() > kUnset;
}

bool KZCanvasResizer::isValidPoint(const QPointF& p)
{
    return p.x() > kUnset && p.y() > kUnset;
}

double KZCanvasResizer::knobOffset() const
{
    // A scale of zero or below falls back to the unscaled size. At scale 2 the half-side is 1.5
    // canvas pixels, which the zoom shows as 3 screen points.
    return m_scaleFactor > 0 ? kKnobOffset / m_scaleFactor : kKnobOffset;
}

double KZCanvasResizer::knobExtension() const
{
    return m_scaleFactor > 0 ? kKnobExtension / m_scaleFactor : kKnobExtension;
}

QRectF KZCanvasResizer::calcRightMiddleKnobFrameFromRect(const QRectF& frame, bool extends) const
{
    const double k = knobOffset();
    // The centre sits k right of the right edge, so the drawn knob starts exactly on the edge:
    // frame (0, 0, 100, 50) at scale 1 gives (100, 22, 6, 6).
    QRectF knob = squareAround(QPointF(frame.x() + frame.width() + k, frame.y() + frame.height() / 2), k);
    if (extends) {
        const double e = knobExtension();
        // The hit area grows only away from the canvas, e to the right and e up and down: the
        // example becomes (100, 18, 10, 14).
        knob = QRectF(knob.x(), knob.y() - e, knob.width() + e, knob.height() + 2 * e);
    }
    return knob;
}

QRectF KZCanvasResizer::calcBottomMiddleKnobFrameFromRect(const QRectF& frame, bool extends) const
{
    const double k = knobOffset();
    QRectF knob = squareAround(QPointF(frame.x() + frame.width() / 2, frame.y() + frame.height() + k), k);
    if (extends) {
        const double e = knobExtension();
        knob = QRectF(knob.x() - e, knob.y(), knob.width() + 2 * e, knob.height() + e);
    }
    return knob;
}

QRectF KZCanvasResizer::calcBottomRightKnobFrameFromRect(const QRectF& frame, bool extends) const
{
    const double k = knobOffset();
    // Centred k outside both edges, so the knob's top-left corner is the canvas's bottom-right
    // corner.
    QRectF knob = squareAround(QPointF(frame.x() + frame.width() + k, frame.y() + frame.height() + k), k);
    if (extends) {
        const double e = knobExtension();
        // Grows 2e right and down only, never over the canvas: (100, 50, 6, 6) becomes (100, 50,
        // 14, 14) at scale 1.
        knob = QRectF(knob.x(), knob.y(), knob.width() + 2 * e, knob.height() + 2 * e);
    }
    return knob;
}

KZCanvasResizer::ResizeType KZCanvasResizer::knobAtPoint(const QPointF& point, const QRectF& frame) const
{
    // On a narrow canvas the hit areas overlap and this order decides. Frame (0, 0, 10, 10) at
    // scale 1 gives a bottom hit area over x -2 to 12 and a corner area from x 10, so (11, 12) is
    // BottomEdge.
    if (pointInRect(point, calcBottomMiddleKnobFrameFromRect(frame, true)))
        return BottomEdge;
    if (pointInRect(point, calcBottomRightKnobFrameFromRect(frame, true)))
        return BottomRightCorner;
    if (pointInRect(point, calcRightMiddleKnobFrameFromRect(frame, true)))
        return RightEdge;
    return None;
}

bool KZCanvasResizer::pointInKnobs(const QPointF& point, const QRectF& frame) const
{
    return knobAtPoint(point, frame) != None;
}

QRectF KZCanvasResizer::calcDraggingRect() const
{
    // No knob was grabbed, or the saved frame is unset or empty: no drag is going on.
    if (m_resizeType == None || !isValidRect(m_savedCanvasFrame) || !(m_savedCanvasFrame.width() > 0) ||
        !(m_savedCanvasFrame.height() > 0))
        return unsetRect();
    // Between mouse-down and the first drag event, the outline is the saved frame itself.
    if (!isValidPoint(m_dstPoint))
        return m_savedCanvasFrame;
    // The knob's centre lies k outside the edge: grabbed at its centre, the
    // edge follows the mouse exactly.
    const double k = knobOffset();
    const QRectF& saved = m_savedCanvasFrame;
    double width = saved.width();
    double height = saved.height();
    if (m_resizeType == BottomRightCorner || m_resizeType == RightEdge)
        width = m_dstPoint.x() - saved.x() - k;
    if (m_resizeType == BottomRightCorner || m_resizeType == BottomEdge)
        height = m_dstPoint.y() - saved.y() - k;
    return QRectF(saved.x(), saved.y(), width, height);
}

void KZCanvasResizer::renderToContext(QPainter& painter, const QRectF& frame) const
{
    painter.save();
    // Knobs are drawn only for a non-empty frame. The outline below does not depend on them and
    // shows only while a drag is on.
    if (frame.width() > 0 && frame.height() > 0) {
        drawKnobToContext(painter, calcBottomMiddleKnobFrameFromRect(frame, false));
        drawKnobToContext(painter, calcBottomRightKnobFrameFromRect(frame, false));
        drawKnobToContext(painter, calcRightMiddleKnobFrameFromRect(frame, false));
    }
    const QRectF dragging = calcDraggingRect();
    if (isValidRect(dragging) && dragging.width() > 0 && dragging.height() > 0) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setBrush(Qt::NoBrush);
        // One device pixel wide, dashes of one pixel: black, then white
        // shifted by one dash, so the outline shows on any picture.
        QPen pen(QColor(0, 0, 0, 204), 0);
        pen.setCosmetic(true);
        pen.setDashPattern({1.0, 1.0});
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.drawRect(dragging);
        pen.setColor(QColor(255, 255, 255, 204));
        pen.setDashOffset(1.0);
        painter.setPen(pen);
        painter.drawRect(dragging);
    }
    painter.restore();
}

void KZCanvasResizer::drawKnobToContext(QPainter& painter, const QRectF& knobRect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(knobRect, Qt::white);
    QPen pen(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f));
    // Divided by the same factor as the knobs, so the border stays one unit wide on screen when
    // the painter is scaled by that zoom.
    pen.setWidthF(m_scaleFactor > 0 ? 1.0 / m_scaleFactor : 1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(knobRect);
    painter.restore();
}

QPointF KZCanvasResizer::locationInView(KZOverlayView* view, const QMouseEvent* event)
{
    // Without an event the point is unset and lies in no knob's hit area, so a mouse-down then
    // grabs nothing.
    if (!event)
        return unsetPoint();
    if (!view)
        return event->position();
    QWidget* window = view->window();
    // scenePosition is in the window's coordinates. Mapping it from the window gives the view's
    // widget coordinates, which pointFromWidget turns into overlay coordinates.
    const QPointF inWidget = window == view ? event->scenePosition() : view->mapFrom(window, event->scenePosition());
    return view->pointFromWidget(inWidget);
}

void KZCanvasResizer::noteMouse(const QMouseEvent* event)
{
    if (event)
        m_mouseScreenLocation = event->globalPosition();
}

void KZCanvasResizer::redraw(KZOverlayView* view)
{
    if (view)
        view->update();
}

void KZCanvasResizer::overlayViewMouseDown(KZOverlayView* view, QMouseEvent* event, const QRectF& frame)
{
    noteMouse(event);
    // A press outside every knob still sets up the drag state, with resizeType None. That makes
    // calcDraggingRect unset, so no outline is drawn and the HUD reads "- x - pixels".
    m_resizeType = knobAtPoint(locationInView(view, event), frame);
    m_savedCanvasFrame = frame;
    // Clears any point left from an earlier drag, so the outline starts as the saved frame.
    m_dstPoint = unsetPoint();
    redraw(view);
    FloatingHUD::shared().show();
    updateFloatingHUDInfo();
}

void KZCanvasResizer::overlayViewMouseDragged(KZOverlayView* view, QMouseEvent* event)
{
    noteMouse(event);
    // Only the point changes; the knob and the saved frame stay as chosen at mouse-down.
    m_dstPoint = locationInView(view, event);
    redraw(view);
    updateFloatingHUDInfo();
}

void KZCanvasResizer::overlayViewMouseUp(KZOverlayView* view, QMouseEvent* event)
{
    noteMouse(event);
    // Read before the state is cleared below, because clearing it would make the rectangle unset.
    const QRectF result = calcDraggingRect();
    if (isValidRect(result) && result.width() > 0 && result.height() > 0 && m_delegate)
        m_delegate->canvasResizerDidResizeTo(this, result);
    m_resizeType = None;
    m_savedCanvasFrame = unsetRect();
    m_dstPoint = unsetPoint();
    // Cleared so that a later HUD update falls back to the cursor's current position.
    m_mouseScreenLocation.reset();
    redraw(view);
    FloatingHUD::shared().hide();
}

QCursor KZCanvasResizer::cursorForKnob(ResizeType type)
{
    // Indexed by the enum value, 0 to 3, which matches the array's four slots.
    std::optional<QCursor>& cached = m_cursors[std::size_t(type)];
    if (cached)
        return *cached;
    QString name;
    Qt::CursorShape fallback = Qt::ArrowCursor;
    switch (type) {
    case RightEdge:
        name = QStringLiteral("Resize0");
        fallback = Qt::SizeHorCursor;
        break;
    case BottomEdge:
        name = QStringLiteral("Resize2");
        fallback = Qt::SizeVerCursor;
        break;
    case BottomRightCorner:
        name = QStringLiteral("Resize3");
        fallback = Qt::SizeFDiagCursor;
        break;
    case None:
        break;
    }
    const QString path = platform::Bundle::pathForResource(name, QStringLiteral("png"), QStringLiteral("cursors"));
    const QPixmap image = path.isEmpty() ? QPixmap() : QPixmap(path);
    // A missing or unreadable image gives the system cursor of the same direction. Either result
    // is cached, so the file is looked up once per knob type.
    if (image.isNull())
        cached = QCursor(fallback);
    else
        cached = QCursor(image, image.width() / 2, image.height() / 2);
    return *cached;
}

std::optional<QCursor> KZCanvasResizer::cursorForPoint(const QPointF& point, const QRectF& frame)
{
    const ResizeType type = knobAtPoint(point, frame);
    if (type == None)
        return std::nullopt;
    return cursorForKnob(type);
}

void KZCanvasResizer::cursorUpdate(const QPointF& point, const QRectF& frame, QWidget* view)
{
    if (!view)
        return;
    // Off the knobs the cursor is left as it is; KZOverlayView sets the arrow again when the mouse
    // leaves it.
    if (const std::optional<QCursor> cursor = cursorForPoint(point, frame))
        view->setCursor(*cursor);
}

QString KZCanvasResizer::floatingHUDText() const
{
    const QRectF dragging = calcDraggingRect();
    // Only the unset rectangle shows dashes; a rectangle with negative size still counts as valid
    // here.
    if (!isValidRect(dragging))
        return QStringLiteral("- x - pixels");
    // Rounded to whole pixels and floored at zero: a width of 146.6 shows 147, and a width of -3
    // shows 0.
    const long width = std::max(0L, std::lround(dragging.width()));
    const long height = std::max(0L, std::lround(dragging.height()));
    return QStringLiteral("%1 x %2 pixels").arg(width).arg(height);
}

void KZCanvasResizer::updateFloatingHUDInfo()
{
    FloatingHUD& hud = FloatingHUD::shared();
    const QString text = floatingHUDText();
    hud.updateText(text);
    // The title carries the text too, so window lists and assistive tools
    // can read what the HUD shows.
    if (hud.controller().isWindowLoaded())
        hud.controller().window()->setWindowTitle(text);
    // Once the drag has ended, the cursor's current position stands in.
    const QPointF mouse = m_mouseScreenLocation ? *m_mouseScreenLocation : QPointF(QCursor::pos());
    const QScreen* screen = QGuiApplication::screenAt(mouse.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the area is empty, and hudOrigin skips its adjustments.
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF();
    hud.updateOrigin(hudOrigin(mouse, hud.frame().size(), visible));
}

QPointF KZCanvasResizer::hudOrigin(const QPointF& mouse, const QSizeF& hudSize, const QRectF& visible)
{
    QPointF origin = mouse + QPointF(20, 35);
    if (visible.isEmpty())
        return origin;
    // A drag towards the screen's edge would carry the size off the screen
    // just where the user reads it: it flips to the pointer's other side,
    // as far from the pointer as it was.
    if (origin.x() + hudSize.width() > visible.right())
        origin.setX(mouse.x() - 20 - hudSize.width());
    if (origin.y() > visible.bottom())
        origin.setY(mouse.y() - 35 + hudSize.height());
    // The origin is the bottom-left corner, so x may reach at most right - width and y must be at
    // least top + height. A HUD larger than the area is held at the left edge or at the bottom.
    origin.setX(std::clamp(origin.x(), visible.left(), std::max(visible.left(), visible.right() - hudSize.width())));
    origin.setY(std::clamp(origin.y(), std::min(visible.bottom(), visible.top() + hudSize.height()), visible.bottom()));
    return origin;
}
