/*
 * What the measuring tools share: a monotonic clock in milliseconds, a look
 * on the X display for the top-level windows a process shows (_NET_WM_PID)
 * and a hash of what those windows show. Included by each tool, which is
 * built on its own.
 */
#pragma once
#include <xcb/xcb.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

static inline double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static inline xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

/* The display in DISPLAY, its root window and the _NET_WM_PID atom; null,
 * having said so, when there is no display. */
static inline xcb_connection_t* connect_display(xcb_window_t* root, xcb_atom_t* pid_atom)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "no display\n");
        xcb_disconnect(c);
        return NULL;
    }
    *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    *pid_atom = atom(c, "_NET_WM_PID");
    return c;
}

/* The viewable top-level windows of pid, at most max; their count. */
static inline int windows_of(xcb_connection_t* c, xcb_window_t root, xcb_atom_t pid_atom, pid_t pid, xcb_window_t* out,
                      int max)
{
    int count = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
    if (!tree)
        return 0;
    xcb_window_t* children = xcb_query_tree_children(tree);
    int n = xcb_query_tree_children_length(tree);
    for (int i = 0; i < n && count < max; ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), NULL);
        int viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (!viewable)
            continue;
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], pid_atom, XCB_ATOM_CARDINAL, 0, 1), NULL);
        if (p && xcb_get_property_value_length(p) == 4 && *(uint32_t*)xcb_get_property_value(p) == (uint32_t)pid)
            out[count++] = children[i];
        free(p);
    }
    free(tree);
    return count;
}

/* FNV-1a over the ids, geometry and pixels of the windows: what shows. */
static inline uint64_t screen_hash(xcb_connection_t* c, const xcb_window_t* windows, int n)
{
    uint64_t h = 1469598103934665603ull;
#define MIX(byte) (h = (h ^ (uint8_t)(byte)) * 1099511628211ull)
    for (int i = 0; i < n; ++i) {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, windows[i]), NULL);
        if (!g)
            continue;
        const uint32_t facts[5] = {windows[i], (uint32_t)g->x, (uint32_t)g->y, g->width, g->height};
        for (size_t k = 0; k < sizeof facts; ++k)
            MIX(((const uint8_t*)facts)[k]);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, windows[i], 0, 0, g->width, g->height, ~0u), NULL);
        free(g);
        if (!image)
            continue;
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        /* Whole 64-bit words, then the rest: the pixels change in blocks. */
        uint64_t w = 0;
        int k = 0;
        for (; k + 8 <= length; k += 8) {
            memcpy(&w, data + k, 8);
            h = (h ^ w) * 1099511628211ull;
        }
        for (; k < length; ++k)
            MIX(data[k]);
        free(image);
    }
#undef MIX
    return h;
}
