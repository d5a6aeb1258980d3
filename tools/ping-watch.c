/*
 * Measures how long a window leaves the window manager without an answer:
 * sends it _NET_WM_PING every INTERVAL ms, as a window manager does, each
 * ping numbered in its time field, and notes when each answer comes back
 * to the root window. Runs until it reads a line or the end of its input,
 * then prints the longest wait for an answer (a ping still unanswered
 * counts until that moment), the pings sent and the pings answered.
 *
 * The answers go to the client that redirects the root window's children:
 * the window manager, which a bare display server does not have. So this
 * one stands in for it while it runs: it maps and places windows as they
 * ask. The window must list _NET_WM_PING in its WM_PROTOCOLS.
 *
 *   cc -O2 -o /tmp/ping-watch tools/ping-watch.c -lxcb
 *   DISPLAY=:N /tmp/ping-watch WINDOW INTERVAL
 */
#define _GNU_SOURCE
#include "window-probe.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_PINGS 200000

static int lists_ping(xcb_connection_t* c, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t ping)
{
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), NULL);
    int found = 0;
    if (p) {
        const xcb_atom_t* atoms = xcb_get_property_value(p);
        for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
            found |= atoms[i] == ping;
        free(p);
    }
    return found;
}

/* Grants a window's request to move, resize or restack as it asks. */
static void configure(xcb_connection_t* c, const xcb_configure_request_event_t* request)
{
    uint32_t values[7];
    int count = 0;
    const uint16_t mask = request->value_mask
                          & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH);
    if (mask & XCB_CONFIG_WINDOW_X)
        values[count++] = (uint32_t)request->x;
    if (mask & XCB_CONFIG_WINDOW_Y)
        values[count++] = (uint32_t)request->y;
    if (mask & XCB_CONFIG_WINDOW_WIDTH)
        values[count++] = request->width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT)
        values[count++] = request->height;
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
        values[count++] = request->border_width;
    xcb_configure_window(c, request->window, mask, values);
    xcb_flush(c);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: ping-watch WINDOW INTERVAL\n");
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const double interval = atof(argv[2]);
    if (!window || interval <= 0)
        return 2;
    xcb_window_t root;
    xcb_atom_t pid_atom;
    xcb_connection_t* c = connect_display(&root, &pid_atom);
    if (!c)
        return 1;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING");
    if (!lists_ping(c, window, protocols, ping)) {
        fprintf(stderr, "window 0x%x does not answer pings\n", window);
        return 1;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t* refused = xcb_request_check(c, cookie);
    if (refused) {
        fprintf(stderr, "another client manages the windows of this display\n");
        free(refused);
        return 1;
    }
    static double sent[MAX_PINGS], answered[MAX_PINGS];
    uint32_t count = 0;
    double next = now_ms();
    struct pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
    for (;;) {
        if (now_ms() >= next && count < MAX_PINGS) {
            xcb_client_message_event_t event;
            memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = count + 1; /* the "time", echoed back: the ping's number */
            event.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&event);
            xcb_flush(c);
            sent[count] = now_ms();
            answered[count] = -1;
            ++count;
            next += interval;
        }
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c))) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(c, ((xcb_map_request_event_t*)e)->window);
                xcb_flush(c);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                configure(c, (const xcb_configure_request_event_t*)e);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)e;
                const uint32_t number = m->data.data32[1];
                if (m->type == protocols && m->data.data32[0] == ping && number >= 1 && number <= count
                    && answered[number - 1] < 0)
                    answered[number - 1] = now_ms();
            }
            free(e);
        }
        if (xcb_connection_has_error(c))
            return 1;
        double wait = next - now_ms();
        poll(fds, 2, wait > 0 ? (int)wait + 1 : 0);
        if (fds[0].revents)
            break;
    }
    const double end = now_ms();
    double longest = 0;
    uint32_t answers = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const double waited = (answered[i] >= 0 ? answered[i] : end) - sent[i];
        answers += answered[i] >= 0;
        if (waited > longest)
            longest = waited;
    }
    printf("longest wait %.1f ms, %u pings, %u answered\n", longest, count, answers);
    return 0;
}
