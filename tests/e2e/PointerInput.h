#pragma once

#include <QString>

// Moves the display's pointer and presses its buttons as `xdotool
// mousemove [--window W] X Y`, `mousedown B` and `mouseup B` do (a warp of
// the pointer, which the server reports as pointer motion; a button event
// of the test extension, as a device's), over a connection of the test's
// own.
//
// A drag is a dozen moves between a press and a release; starting a tool
// for each costs more processor time than the program spends drawing the
// stroke.
//
// Each call returns once the server has done what it asked, so that what
// is sent after it (keys from the tool, another call) comes after; false
// when the display (or the window, or the test extension) cannot be
// reached, and nothing was done.
class PointerInput {
public:
    // To (x, y) in the window (its origin is the top-left of its inside),
    // or in screen coordinates when windowId is empty.
    static bool moveTo(const QString& display, const QString& windowId, int x, int y);
    // The button (1 left, 2 middle, 3 right) goes down, or up.
    static bool press(const QString& display, int button);
    static bool release(const QString& display, int button);
};
