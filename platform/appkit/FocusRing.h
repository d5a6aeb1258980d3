#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace platform {

// The ring that marks the control (or the part of a control) holding the
// keyboard. Controls that draw themselves draw it over their face while they
// have the focus, so that a user who works without a mouse always sees where
// Space will land.
class FocusRing {
public:
    FocusRing() = delete;

    // Bright enough to show on the dark ribbon and on light dialogs alike.
    static QColor color() { return QColor(64, 156, 255); }
    static constexpr qreal kWidth = 2.0;

    // Whether the widget shows its ring now: while it has the focus, once
    // the keyboard has moved the focus in its window (a click alone shows
    // none, as with the desktop's own controls).
    static bool shows(const QWidget* widget);
    // Strokes the ring just inside the rectangle.
    static void draw(QPainter& painter, const QRectF& rect);
};

} // namespace platform
