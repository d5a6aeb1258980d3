// Mouse, key and gesture events over the canvas, handed to the current tool.
#include "SWDocument.h"

#include "KZCanvasResizer.h"
#include "KZGraphicTool.h"
#include "KZOverlayView.h"
#include "SWImageDataSource.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <cmath>

// Draws the overlay in two layers. The current tool's accessory is drawn first; it gets only the
// canvas's top-left corner as an origin, with an empty size. The resizer's knobs are drawn on top
// of it.
void SWDocument::overlayViewDrawRect(KZOverlayView*, QPainter* painter, const QRectF&)
{
    if (!painter)
        return;
    // The element's border, handles and builder; the knobs rest while an
    // element is placed.
    if (KZGraphicTool* tool = currentGraphicTool())
        tool->renderAccessoryToContext(*painter, QRectF(canvasRectInOverlay().topLeft(), QSizeF()));
    if (hasPlacedElement() || !m_canvasResizer)
        return;
    m_canvasResizer->renderToContext(*painter, canvasRectInOverlay());
}

void SWDocument::overlayViewMouseDown(KZOverlayView* view, QMouseEvent* event)
{
    // Whether the press began on the knobs holds for the whole gesture. Drags and the release go
    // to the resizer by this flag, even after the pointer has left the knobs.
    m_mouseDownInCanvasResizer = mouseInCanvasResizerKnobs(event);
    if (m_mouseDownInCanvasResizer) {
        m_canvasResizer->overlayViewMouseDown(view, event, canvasRectInOverlay());
        return;
    }
    // The preview layer is made for the first gesture that may draw in it;
    // without memory for it no tool sees the gesture.
    m_gestureRefused = m_dataSource && !m_dataSource->prepareBufferImage();
    // A gesture is refused only when a picture store exists and cannot make its layer. With no
    // store, the press still goes on to the paint view.
    if (m_gestureRefused) {
        refuseForMemory();
        return;
    }
    // The paint view sees the press only once the preview layer is ready.
    if (m_paintView)
        m_paintView->mouseDown(event);
    handleCursorUpdate(event);
}

void SWDocument::overlayViewMouseDragged(KZOverlayView* view, QMouseEvent* event)
{
    if (m_mouseDownInCanvasResizer) {
        m_canvasResizer->overlayViewMouseDragged(view, event);
        return;
    }
    // A refused press also swallows its drags. The flag is cleared only at mouse up.
    if (m_gestureRefused)
        return;
    if (m_paintView)
        m_paintView->mouseDragged(event);
    handleCursorUpdate(event);
}

void SWDocument::overlayViewMouseUp(KZOverlayView* view, QMouseEvent* event)
{
    if (m_mouseDownInCanvasResizer) {
        m_canvasResizer->overlayViewMouseUp(view, event);
        m_mouseDownInCanvasResizer = false;
        // While the pointer is over the knobs, the resizer's cursor stays. Anywhere else, the
        // tool's cursor comes back.
        if (!mouseInCanvasResizerKnobs(event))
            handleCursorUpdate(event);
        return;
    }
    if (m_gestureRefused) {
        m_gestureRefused = false;
        return;
    }
    if (m_paintView)
        m_paintView->mouseUp(event);
    handleCursorUpdate(event);
}

void SWDocument::overlayViewMouseMoved(KZOverlayView*, QMouseEvent* event)
{
    // Hovering over the knobs sets the resizer's cursor, and the tool never sees that move.
    if (mouseInCanvasResizerKnobs(event)) {
        m_canvasResizer->cursorUpdate(overlayPointFromEvent(event), canvasRectInOverlay(), m_overlayView);
        return;
    }
    if (m_paintView)
        m_paintView->mouseMoved(event);
    handleCursorUpdate(event);
}

void SWDocument::overlayViewRightMouseDown(KZOverlayView*, QMouseEvent* event)
{
    // Right-button events go straight to the paint view. Neither the knobs nor a refused left
    // press stop them.
    if (m_paintView)
        m_paintView->rightMouseDown(event);
    handleCursorUpdate(event);
}

void SWDocument::overlayViewRightMouseDragged(KZOverlayView*, QMouseEvent* event)
{
    if (m_paintView)
        m_paintView->rightMouseDragged(event);
    handleCursorUpdate(event);
}

void SWDocument::overlayViewRightMouseUp(KZOverlayView*, QMouseEvent* event)
{
    if (m_paintView)
        m_paintView->rightMouseUp(event);
    handleCursorUpdate(event);
}

void SWDocument::overlayViewKeyDown(KZOverlayView*, QKeyEvent* event)
{
    if (m_paintView)
        m_paintView->keyDown(event);
}

void SWDocument::overlayViewKeyUp(KZOverlayView*, QKeyEvent*)
{
}

std::optional<QPointF> SWDocument::canvasPointUnder(KZOverlayView* view, const QPointF& location) const
{
    // Without a scroll view or a view there is no point, and callers then zoom without keeping
    // one.
    if (!m_scrollView || !view)
        return std::nullopt;
    QWidget* viewport = m_scrollView->viewport();
    // A view inside the viewport is placed by its offset within it. Any other view is mapped
    // through global coordinates.
    const QPointF inViewport = viewport->isAncestorOf(view) ? QPointF(view->mapTo(viewport, QPointF(0, 0))) + location
                                                             : viewport->mapFromGlobal(view->mapToGlobal(location));
    return m_scrollView->documentPointFromViewport(inViewport);
}

void SWDocument::overlayViewMagnificationGesture(KZOverlayView* view, int state, double magnification,
                                                 const QPointF& location)
{
    if (!m_scrollView)
        return;
    // State 1 records the starting scale, states 2 and 3 scale relative to it, and state 4 resets
    // it. Any other state is ignored. For example, starting at 2.0, a magnification of 0.5 gives
    // (0.5 + 1) × 2.0 = 3.0, and -0.5 gives 1.0.
    switch (state) {
    case 1:
        m_magnificationInGesture = m_scrollView->scaleFactor();
        break;
    case 2:
    case 3: {
        // The picture stays put under the hand (or the pointer) that zooms.
        const double factor = (magnification + 1.0) * m_magnificationInGesture;
        if (const std::optional<QPointF> kept = canvasPointUnder(view, location))
            m_scrollView->setScaleFactorKeepingPoint(factor, *kept, true);
        else
            m_scrollView->setScaleFactor(factor, true);
        break;
    }
    case 4:
        m_magnificationInGesture = 1.0;
        break;
    default:
        break;
    }
}

void SWDocument::overlayViewSmartMagnifyWithEvent(KZOverlayView* view, QNativeGestureEvent* event)
{
    if (!m_scrollView)
        return;
    // Where the double tap was stays where it is.
    const std::optional<QPointF> kept = event ? canvasPointUnder(view, event->position()) : std::nullopt;
    const auto setScale = [&](double factor) {
        if (kept)
            m_scrollView->setScaleFactorKeepingPoint(factor, *kept, true);
        else
            m_scrollView->setScaleFactor(factor, true);
    };
    const double scale = m_scrollView->scaleFactor();
    // The double tap toggles the scale. A scale within FLT_EPSILON of 1 returns to the saved
    // scale; any other scale is saved and replaced by 1. For example, at 2.5 it saves 2.5 and
    // shows 1, and the next tap shows 2.5 again.
    if (std::fabs(scale - 1.0) <= 1.1920928955078125e-7) {
        // A saved factor of 0 or less counts as none, so a tap at actual size then changes
        // nothing.
        if (m_savedScaleFactor > 0)
            setScale(m_savedScaleFactor);
        return;
    }
    m_savedScaleFactor = scale;
    setScale(1.0);
}
