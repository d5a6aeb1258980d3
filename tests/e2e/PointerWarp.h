#pragma once

#include <QString>

// Moves the display's pointer as `xdotool mousemove [--window W] X Y` does
// (a warp of the pointer, which the server reports as pointer motion), over
// a connection of the test's own.
//
// A drag is a dozen moves; starting a tool for each costs more processor
// time than the program spends drawing the stroke.
class PointerWarp {
public:
    // To (x, y) in the window (its origin is the top-left of its inside),
    // or in screen coordinates when windowId is empty. Returns once the
    // server has moved the pointer, so that what is sent after (a button
    // press from another connection) comes after the move; false when the
    // display or the window cannot be reached.
    static bool moveTo(const QString& display, const QString& windowId, int x, int y);
};
