#pragma once

#include <QPointer>
#include <QWidget>

class KZAccessibleParts;
class QFocusEvent;
class QKeyEvent;
class QPainter;

// The keyboard side of a control that draws its own parts (a row of
// segments, a matrix of cells): while the control has the focus, one of its
// parts holds the keyboard. The arrow keys move it to the nearest enabled
// part that way, Space and Return press it as a click would, and a focus
// ring shows it. A screen reader hears each part as the focused object.
//
// The control forwards its focus, key and paint events; the parts come from
// its KZAccessibleParts.
class KZPartKeyboard {
public:
    KZPartKeyboard(QWidget* control, KZAccessibleParts* parts);

    // The part that holds the keyboard while the control has the focus; -1
    // for none.
    int part() const { return m_part; }
    bool isShowing() const;

    // The control took the focus: the checked part takes the keyboard (the
    // first enabled part when none is checked). False when no part can take
    // it: the control then has nothing to offer the keyboard (a matrix of
    // swatches not filled yet) and passes it on.
    bool focusIn();
    void focusOut();
    // True when the key was the parts' (an arrow, Space or Return).
    bool keyPress(QKeyEvent* event);
    // Draws the ring around the part while the control has the focus.
    void paint(QPainter& painter) const;
    // Hands the keyboard to a part (the nearest enabled one stays when the
    // part cannot take it).
    void setPart(int part);

private:
    bool canTake(int part) const;
    int firstPart() const;
    int nearestPart(int key) const;
    void announce() const;
    void scrollIntoView() const;

    QPointer<QWidget> m_control;
    KZAccessibleParts* m_parts;
    int m_part = -1;
};
