/*
 * Warps an X display's pointer to a point in a window, or on the root window when no id is given,
 * over a connection opened for the call; a checked request awaited with xcb_request_check makes it
 * return only after the server has moved the pointer.
 */
#include "PointerWarp.h"

#include "XcbHandles.h"

bool PointerWarp::moveTo(const QString& display, const QString& windowId, int x, int y)
{
    XcbConnection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        return false;
    xcb_window_t target = XCB_WINDOW_NONE;
    if (windowId.isEmpty()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
        if (!screen)
            return false;
        target = screen->root;
    } else {
        bool ok = false;
        target = xcb_window_t(windowId.toULong(&ok, 0));
        if (!ok)
            return false;
    }
    const xcb_void_cookie_t warp =
        xcb_warp_pointer_checked(connection.get(), XCB_WINDOW_NONE, target, 0, 0, 0, 0, int16_t(x), int16_t(y));
    // The check waits for the server's answer: the move is done by then.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection.get(), warp));
    return !error;
}
