/*
 * Stands in for a document's environment when a tool is tested alone, appending a label to calls
 * for each request that matters, so a test can compare their order. Its queries give fixed
 * answers: no overlay view, an empty canvas rect, no pointer position, never an abandoned gesture,
 * and the mouse always inside the paint view.
 */
#pragma once

#include "SWToolEnvironment.h"

#include <QStringList>

#include <functional>

// A document as a tool sees it, with no document, window or canvas behind
// it: it writes down what the tool asked for, in order.
class FakeToolEnvironment : public SWToolEnvironment {
public:
    void recordUndoStep() override
    {
        calls << QStringLiteral("undo step");
        // Runs after the label is logged, so a test can act at the moment a step is recorded; left
        // empty, nothing happens.
        if (onUndoStep)
            onUndoStep();
    }
    bool writeLargeChange(const QRect&, const std::function<void(uchar*, std::size_t, int, int)>&) override
    {
        // Refuses every large change without calling the writer and records nothing.
        return false;
    }
    void refreshImage(SWTool*) override { calls << QStringLiteral("refresh image"); }
    void refreshDisplay() override { calls << QStringLiteral("refresh display"); }
    void scheduleRefreshDisplay() override { calls << QStringLiteral("schedule refresh"); }
    void setNeedsDisplayForGraphicsAccessory(const QRectF&) override { calls << QStringLiteral("overlay area"); }
    void redrawCanvas() override { calls << QStringLiteral("redraw canvas"); }
    void clearOverlayView() override { calls << QStringLiteral("clear overlay"); }
    QWidget* overlayView() const override { return nullptr; }
    QRectF canvasRectInOverlay() const override { return {}; }
    // True for every event, so no mouse event is ever dropped as being outside the paint view.
    bool mouseInPaintView(const QMouseEvent*) const override { return true; }
    bool gestureAbandoned() const override { return false; }
    std::optional<QPointF> pointerInCanvas() const override { return std::nullopt; }
    void zoomIn(SWTool*) override { calls << QStringLiteral("zoom in"); }
    void zoomOut(SWTool*) override { calls << QStringLiteral("zoom out"); }
    void handleCursorUpdate(QMouseEvent*) override { calls << QStringLiteral("cursor"); }

    QStringList calls;
    std::function<void()> onUndoStep;
};
