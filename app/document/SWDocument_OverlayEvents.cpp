// Mouse, key and gesture events over the canvas, handed to the current tool.
#include "SWDocument.h"

#include "KZCanvasResizer.h"
#include "KZGraphicTool.h"
#include "KZOverlayView.h"
#include "SWImageDataSource.h"

#include <QMouseEvent>
#include <cmath>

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
    m_mouseDownInCanvasResizer = mouseInCanvasResizerKnobs(event);
    if (m_mouseDownInCanvasResizer) {
        m_canvasResizer->overlayViewMouseDown(view, event, canvasRectInOverlay());
        return;
    }
    // The preview layer is made for the first gesture that may draw in it;
    // without memory for it no tool sees the gesture.
    m_gestureRefused = m_dataSource && !m_dataSource->prepareBufferImage();
    if (m_gestureRefused) {
        refuseForMemory();
        return;
    }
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

void SWDocument::overlayViewMagnificationGesture(KZOverlayView*, int state, double magnification)
{
    if (!m_scrollView)
        return;
    switch (state) {
    case 1:
        m_magnificationInGesture = m_scrollView->scaleFactor();
        break;
    case 2:
    case 3:
        m_scrollView->setScaleFactor((magnification + 1.0) * m_magnificationInGesture, true);
        break;
    case 4:
        m_magnificationInGesture = 1.0;
        break;
    default:
        break;
    }
}

void SWDocument::overlayViewSmartMagnifyWithEvent(KZOverlayView*, QNativeGestureEvent*)
{
    if (!m_scrollView)
        return;
    const double scale = m_scrollView->scaleFactor();
    if (std::fabs(scale - 1.0) <= 1.1920928955078125e-7) {
        if (m_savedScaleFactor > 0)
            m_scrollView->setScaleFactor(m_savedScaleFactor, true);
        return;
    }
    m_savedScaleFactor = scale;
    m_scrollView->setScaleFactor(1.0, true);
}
