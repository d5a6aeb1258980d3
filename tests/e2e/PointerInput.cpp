/*
 * Moves an X display's pointer and presses or releases its buttons through XCB, opening a
 * connection for each call. Buttons go through the XTEST extension's fake input and moves through
 * a pointer warp; both are sent as checked requests and awaited with xcb_request_check, so a call
 * returns only once the server has answered, and returns false when the connection, the extension
 * lookup, the window id or the request fails.
 */
#include "PointerInput.h"

#include "XcbHandles.h"

#include <xcb/xtest.h>

namespace {
bool sendButton(const QString& display, uint8_t type, int button)
{
    // Checked before connecting: the button is sent as a single byte, so 0, or 256 and up, are
    // refused here.
    if (button < 1 || button > 255)
        return false;
    XcbConnection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.get(), &xcb_test_id);
    if (!extension || !extension->present)
        return false;
    const xcb_void_cookie_t sent = xcb_test_fake_input_checked(connection.get(), type, uint8_t(button), XCB_CURRENT_TIME,
                                                               XCB_WINDOW_NONE, 0, 0, 0);
    // The check waits for the server's answer: the event is in by then.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection.get(), sent));
    return !error;
}
} // namespace

bool PointerInput::moveTo(const QString& display, const QString& windowId, int x, int y)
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
        // Base 0 takes an id written in hex as "0x2a00007" or in decimal; anything else refuses
        // the move.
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

bool PointerInput::press(const QString& display, int button)
{
    return sendButton(display, XCB_BUTTON_PRESS, button);
}

bool PointerInput::release(const QString& display, int button)
{
    return sendButton(display, XCB_BUTTON_RELEASE, button);
}
