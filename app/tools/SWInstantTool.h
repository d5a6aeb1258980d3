#pragma once

#include "SWTool.h"

#include <QString>

#include <optional>

// Base of the tools that act at a click (fill, eyedropper): their cursor
// shows only while the pointer is over the canvas, the arrow elsewhere.
class SWInstantTool : public SWTool {
public:
    // cursorName: the tool's own cursor among the tool cursors, made when
    // it is first shown (every tool is made with the window).
    SWInstantTool(KZToolboxController* controller, const QString& cursorName);

    void mouseHasMoved(const QPointF& point, QMouseEvent* event) override;
    // For presses, releases and plain moves (not drags): the tool's cursor
    // when the event lies on the canvas, else the arrow.
    void updateCurrentCursorIfNeeded(QMouseEvent* event);
    QCursor cursor() override;

    const QCursor& customCursor() const;

private:
    QString m_cursorName;
    mutable std::optional<QCursor> m_customCursor;
    // Until an event says where the pointer is, the tool's own cursor.
    bool m_overCanvas = true;
};
