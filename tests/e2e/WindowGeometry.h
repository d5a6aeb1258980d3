#pragma once

#include <QRect>
#include <QString>

// Where a window lies on a display, read from the display server over a
// connection of the test's own, as xwininfo reports it: the absolute
// position of its upper-left corner (outside its border) and its size
// (inside it). A null rectangle when the window or the display cannot be
// reached.
//
// The tests ask for a window's place before nearly every look at its
// controls; starting a tool for each forks the whole test process, which
// under the sanitizers costs more than the look itself.
class WindowGeometry {
public:
    // windowId as the tools print it (decimal, or hexadecimal with 0x).
    static QRect of(const QString& display, const QString& windowId);
};
