/*
 * Measures how long a key takes to show: presses KEY (as "ctrl+z": Control
 * or Shift held with one key named by its character) through the X server
 * (XTest, the route of a real keyboard), then reads back what the window
 * shows every POLL ms. The last change seen before QUIET ms without change,
 * from the moment the key went down, is the settle time. Prints it, the
 * moment of the first change and that of the key (monotonic clock); "no change" when nothing changed within
 * DEADLINE ms. KEY "button1" clicks the first pointer button where the
 * pointer is instead.
 *
 *   cc -O2 -o /tmp/key-settle tools/key-settle.c -lxcb -lxcb-xtest
 *   DISPLAY=:N /tmp/key-settle WINDOW KEY [QUIET [POLL]]
 */
#define _GNU_SOURCE
#include "window-probe.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define DEADLINE_MS 30000.0
#define KEYSYM_CONTROL_L 0xffe3
#define KEYSYM_SHIFT_L 0xffe1

/* The first key code whose unshifted symbol is keysym, or 0. */
static xcb_keycode_t keycode_of(xcb_connection_t* c, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, (xcb_keycode_t)first, (uint8_t)count), NULL);
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && !found; ++i)
        if (syms[i * map->keysyms_per_keycode] == keysym)
            found = (xcb_keycode_t)(first + i);
    free(map);
    return found;
}

static void key(xcb_connection_t* c, xcb_window_t root, uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, root, 0, 0, 0);
}

static void sleep_ms(double ms)
{
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: key-settle WINDOW KEY [QUIET [POLL]]\n");
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const double quiet = argc > 3 ? atof(argv[3]) : 1000, poll = argc > 4 ? atof(argv[4]) : 2;
    /* Modifiers before the last "+", then the key's character. */
    int control = 0, shift = 0;
    const char* name = argv[2];
    for (const char* plus; (plus = strchr(name, '+')); name = plus + 1) {
        control |= !strncmp(name, "ctrl", (size_t)(plus - name));
        shift |= !strncmp(name, "shift", (size_t)(plus - name));
    }
    const int button = !strcmp(argv[2], "button1");
    if (!window || (!button && strlen(name) != 1) || quiet <= 0 || poll <= 0)
        return 2;
    xcb_window_t root;
    xcb_atom_t pid_atom;
    xcb_connection_t* c = connect_display(&root, &pid_atom);
    if (!c)
        return 1;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    const xcb_keycode_t code = keycode_of(c, (uint32_t)(unsigned char)name[0]);
    const xcb_keycode_t control_code = keycode_of(c, KEYSYM_CONTROL_L), shift_code = keycode_of(c, KEYSYM_SHIFT_L);
    if (!xtest || !xtest->present || (!button && !code) || !control_code || !shift_code) {
        fprintf(stderr, "the display has no XTest or no key for \"%s\"\n", name);
        return 1;
    }
    uint64_t last = screen_hash(c, &window, 1);
    if (button) {
        key(c, root, XCB_BUTTON_PRESS, 1);
        key(c, root, XCB_BUTTON_RELEASE, 1);
    } else {
        if (control)
            key(c, root, XCB_KEY_PRESS, control_code);
        if (shift)
            key(c, root, XCB_KEY_PRESS, shift_code);
        key(c, root, XCB_KEY_PRESS, code);
        key(c, root, XCB_KEY_RELEASE, code);
        if (shift)
            key(c, root, XCB_KEY_RELEASE, shift_code);
        if (control)
            key(c, root, XCB_KEY_RELEASE, control_code);
    }
    xcb_flush(c);
    const double start = now_ms();
    double first = -1, changed = 0;
    while (now_ms() - start < DEADLINE_MS) {
        /* Timed as the grab is asked for, so that a large window's slower grab
         * does not add to its figure. */
        const double t = now_ms() - start;
        const uint64_t h = screen_hash(c, &window, 1);
        if (h != last) {
            last = h;
            changed = t;
            if (first < 0)
                first = t;
        } else if (first >= 0 && t - changed >= quiet) {
            /* The moment of the key on the monotonic clock, for whoever
             * reads the program's processor time beside it. */
            printf("settled %.1f ms, first change %.1f ms, pressed at %.1f ms\n", changed, first, start);
            return 0;
        }
        sleep_ms(poll);
    }
    printf("no change\n");
    return 1;
}
