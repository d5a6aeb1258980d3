#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <limits>

// A control of the program as its accessibility tree reports it.
struct AccessibleControl {
    // The accessibility states the tests look at (bit numbers of the
    // accessibility bus's state set).
    static constexpr int kChecked = 4;
    static constexpr int kEnabled = 8;
    static constexpr int kFocusable = 11;
    static constexpr int kFocused = 12;
    static constexpr int kSelected = 23;
    static constexpr int kShowing = 25;

    bool found = false;
    QString name;
    QString description;
    // The role as the bus names it ("check box", "push button", ...).
    QString role;
    // Where it is on the screen (screen coordinates).
    QRect extents;
    quint64 states = 0;
    // The value of a control that has one (a number field), as the
    // accessibility bus reports it; NaN for none.
    double value = std::numeric_limits<double>::quiet_NaN();

    QPoint centre() const { return extents.center(); }
    bool has(int state) const { return (states >> state) & 1u; }
    bool isChecked() const { return has(kChecked); }
    bool isEnabled() const { return has(kEnabled); }
    bool isFocused() const { return has(kFocused); }
    bool isSelected() const { return has(kSelected); }
};
