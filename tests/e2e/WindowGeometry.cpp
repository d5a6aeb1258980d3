/*
 * Finds a window's outer corner and inner size over an XCB connection of its own. It reads the
 * window's geometry, then translates the point just outside its border into root coordinates. Any
 * failed step gives a null rectangle.
 */
#include "WindowGeometry.h"

#include "XcbHandles.h"

#include <xcb/xcb.h>

QRect WindowGeometry::of(const QString& display, const QString& windowId)
{
    bool isNumber = false;
    // Base 0 accepts decimal or "0x" hexadecimal.
    const xcb_window_t window = xcb_window_t(windowId.toULong(&isNumber, 0));
    if (!isNumber || window == XCB_WINDOW_NONE)
        return {};
    XcbConnection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        return {};
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return {};
    // The corner outside the border, counted from the root window.
    const int16_t border = int16_t(geometry->border_width);
    // A border of 2 with the inner corner at root (100,50), for example, gives (98,48).
    XcbReply<xcb_translate_coordinates_reply_t> corner(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, geometry->root, int16_t(-border), int16_t(-border)), nullptr));
    if (!corner)
        return {};
    return {corner->dst_x, corner->dst_y, geometry->width, geometry->height};
}
