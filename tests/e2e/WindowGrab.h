#pragma once

#include <QImage>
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
    static QImage grab(const QString& display, const QString& windowId);
};
