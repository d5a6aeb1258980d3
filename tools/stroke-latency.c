/*
 * Measures pointer-to-screen latency along one stroke: presses the first
 * button at X,Y through the X server (XTest, the route of a real mouse),
 * moves right by STEP pixels every INTERVAL ms, POINTS times, and releases.
 * Between moves it reads back the thin band of the screen the stroke
 * crosses (GetImage of the root window: what the display shows, the
 * server's software cursor left out) and notes, for every point, when a
 * pixel of its column within 2 rows of the pointer first differs from the
 * band before the stroke. That moment minus the moment the move was sent
 * is the point's latency.
 *
 * Prints every latency, then the median, the 90th percentile, the largest
 * and the count of points never seen within DEADLINE ms of the last move.
 * Draw across a picture that the tool's colour changes everywhere.
 *
 *   cc -O2 -o /tmp/stroke-latency tools/stroke-latency.c -lxcb -lxcb-xtest
 *   DISPLAY=:N /tmp/stroke-latency X Y POINTS STEP INTERVAL
 */
#define _GNU_SOURCE
#include "window-probe.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_POINTS 2000
#define BAND 2 /* rows above and below the pointer */
#define DEADLINE_MS 3000.0

/* The band's pixels as 32-bit words (depth 24 and 32 screens), or null. */
static uint32_t* grab(xcb_connection_t* c, xcb_window_t root, int x, int y, int w, int h)
{
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, w, h, ~0u), NULL);
    if (!image)
        return NULL;
    uint32_t* pixels = NULL;
    if (xcb_get_image_data_length(image) == w * h * 4) {
        pixels = malloc((size_t)w * h * 4);
        memcpy(pixels, xcb_get_image_data(image), (size_t)w * h * 4);
    }
    free(image);
    return pixels;
}

static void fake(xcb_connection_t* c, xcb_window_t root, uint8_t type, uint8_t detail, int x, int y)
{
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, (int16_t)x, (int16_t)y, 0);
    xcb_flush(c);
}

static int compare(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static void sleep_until(double when)
{
    const double wait = when - now_ms();
    if (wait <= 0)
        return;
    struct timespec t = {(time_t)(wait / 1000), (long)((wait - (time_t)(wait / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: stroke-latency X Y POINTS STEP INTERVAL\n");
        return 2;
    }
    const int x0 = atoi(argv[1]), y0 = atoi(argv[2]), points = atoi(argv[3]), step = atoi(argv[4]);
    const double interval = atof(argv[5]);
    if (points < 1 || points > MAX_POINTS || step < 1 || interval <= 0 || x0 < 0 || y0 < BAND)
        return 2;
    xcb_window_t root;
    xcb_atom_t pid_atom;
    xcb_connection_t* c = connect_display(&root, &pid_atom);
    if (!c)
        return 1;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        fprintf(stderr, "the display has no XTest\n");
        return 1;
    }
    const int left = x0 + step, width = points * step, top = y0 - BAND, height = 2 * BAND + 1;
    fake(c, root, XCB_MOTION_NOTIFY, 0, x0, y0);
    uint32_t* before = grab(c, root, left, top, width, height);
    if (!before) {
        fprintf(stderr, "cannot read the screen at %d,%d %dx%d\n", left, top, width, height);
        return 1;
    }
    static double sent[MAX_POINTS], latency[MAX_POINTS];
    fake(c, root, XCB_BUTTON_PRESS, 1, x0, y0);
    const double start = now_ms();
    int next = 0, first_unseen = 0;
    for (int i = 0; i < points; ++i)
        latency[i] = -1;
    while (first_unseen < points) {
        if (next < points && now_ms() >= start + (next + 1) * interval) {
            sent[next] = now_ms();
            fake(c, root, XCB_MOTION_NOTIFY, 0, x0 + (next + 1) * step, y0);
            ++next;
        }
        if (next == points && now_ms() - sent[points - 1] > DEADLINE_MS)
            break;
        if (first_unseen < next) {
            /* The columns of the points sent but not seen yet. */
            const int from = first_unseen * step, to = next * step;
            uint32_t* now = grab(c, root, left + from, top, to - from, height);
            const double seen = now_ms();
            for (int i = first_unseen; now && i < next; ++i) {
                if (latency[i] >= 0)
                    continue;
                const int column = i * step;
                for (int row = 0; row < height; ++row) {
                    if (now[row * (to - from) + column - from] != before[row * width + column]) {
                        latency[i] = seen - sent[i];
                        break;
                    }
                }
            }
            free(now);
            while (first_unseen < next && latency[first_unseen] >= 0)
                ++first_unseen;
        }
        /* Poll often while a point is awaited, else rest until the next move. */
        sleep_until(first_unseen < next || next == points ? now_ms() + 0.2 : start + (next + 1) * interval);
    }
    fake(c, root, XCB_BUTTON_RELEASE, 1, x0 + points * step, y0);
    double seen[MAX_POINTS];
    int count = 0;
    for (int i = 0; i < points; ++i) {
        printf("%.1f%c", latency[i], i + 1 < points ? ' ' : '\n');
        if (latency[i] >= 0)
            seen[count++] = latency[i];
    }
    qsort(seen, (size_t)count, sizeof *seen, compare);
    if (count == 0) {
        printf("no point showed\n");
        return 1;
    }
    printf("median %.1f ms, p90 %.1f ms, max %.1f ms, unseen %d of %d\n", seen[count / 2],
           seen[(int)(0.9 * (count - 1) + 0.5)], seen[count - 1], points - count, points);
    free(before);
    xcb_disconnect(c);
    return 0;
}
