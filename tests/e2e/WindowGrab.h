#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// What the display server holds for a window (or the whole screen), read
// straight from the server over its own connection. It is the same read
// the image tools make, without starting one: a tool's start and its pixel
// conversion take seconds on a loaded machine, and the tests grab often.
class WindowGrab {
public:
    // The window's pixels at the server's own depth (24 or 32 bits), or a
    // null image where the server cannot give them that way (the window is
    // gone, lies partly off the screen, or has another depth): the caller
    // then asks an image tool.
    // With an area (in the window's own coordinates), only that part of it,
    // clipped to the window: a test that watches a few pixels while a
    // program works reads those, not megabytes of window at every look.
    static QImage grab(const QString& display, const QString& windowId, const QRect& area = QRect());
};
