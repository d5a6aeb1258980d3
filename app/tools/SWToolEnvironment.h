#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstddef>
#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;
class SWTool;

// What a tool may ask of the document it draws in, and nothing more: undo
// steps, redraws, the overlay it places text views in, the canvas's place
// on screen, zoom and the cursor. The document implements it; a test can
// give a tool a small fake instead. Keeping tools to this list lets the
// document change without reading every tool.
class SWToolEnvironment {
public:
    virtual ~SWToolEnvironment() = default;

    // Opens an undo step holding the picture as it is now, before the tool
    // changes it.
    virtual void recordUndoStep() = 0;

    // A large change of the picture within area (pixels), made right after
    // recordUndoStep(), that the document may write for the tool in a way
    // that costs the picture no fresh memory: change(rows, rowBytes, top,
    // count) changes the picture's rows [top, top + count) given in a
    // buffer as the tool would change them in the picture; it may be
    // called more than once for the same rows, and writes pixels that do
    // not depend on those it is given. True when the change was made;
    // false, with nothing changed, when the tool is to make it itself.
    virtual bool writeLargeChange(const QRect& area,
                                  const std::function<void(uchar* rows, std::size_t rowBytes, int top, int count)>& change)
        = 0;

    // Redraws: the tool's preview area (sender's invalid rectangle), the
    // whole canvas now, the whole canvas once after the current event
    // (however many tools ask), an area of the overlay, the canvas view.
    virtual void refreshImage(SWTool* sender) = 0;
    virtual void refreshDisplay() = 0;
    virtual void scheduleRefreshDisplay() = 0;
    virtual void setNeedsDisplayForGraphicsAccessory(const QRectF& canvasRect) = 0;
    virtual void redrawCanvas() = 0;
    virtual void clearOverlayView() = 0;

    // The transparent view in front of the canvas, and the canvas's
    // rectangle in its coordinates.
    virtual QWidget* overlayView() const = 0;
    virtual QRectF canvasRectInOverlay() const = 0;
    // Whether an event lies over the canvas view.
    virtual bool mouseInPaintView(const QMouseEvent* event) const = 0;
    // Whether Escape ended the mouse gesture on the canvas (no release
    // will come).
    virtual bool gestureAbandoned() const = 0;
    // Where the pointer is now, in canvas pixels (it may lie off the
    // canvas); nothing while the canvas is in no window.
    virtual std::optional<QPointF> pointerInCanvas() const = 0;

    virtual void zoomIn(SWTool* senderTool) = 0;
    virtual void zoomOut(SWTool* senderTool) = 0;
    virtual void handleCursorUpdate(QMouseEvent* event) = 0;

protected:
    SWToolEnvironment() = default;
    SWToolEnvironment(const SWToolEnvironment&) = default;
    SWToolEnvironment& operator=(const SWToolEnvironment&) = default;
};
