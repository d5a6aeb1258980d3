/*
 * Reads a window's pixels, or the root window's, with one GetImage request over an XCB connection
 * of its own. The result is copied row by row into a QImage. Only layouts that match the image's
 * 32-bit rows are taken; any other case gives a null image.
 */
#include "WindowGrab.h"

#include "XcbHandles.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Bits per pixel the server uses for a depth, from its pixmap formats.
int bitsPerPixel(const xcb_setup_t* setup, uint8_t depth)
{
    // Returns 0 when the server lists no pixmap format for that depth, and the check below then
    // fails.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    return 0;
}

} // namespace

QImage WindowGrab::grab(const QString& display, const QString& windowId, const QRect& area)
{
    XcbConnection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        return {};
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    // With no id, the first screen's root window is read.
    xcb_window_t window = xcb_setup_roots_iterator(setup).data->root;
    if (!windowId.isEmpty()) {
        bool ok = false;
        window = xcb_window_t(windowId.toULong(&ok, 0));
        if (!ok)
            return {};
    }
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), window), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0)
        return {};
    const QRect whole(0, 0, geometry->width, geometry->height);
    // Clipped to the window; for example, an 800 x 600 window and an area at (700,500) of 200 x
    // 200 leaves 100 x 100.
    const QRect part = area.isNull() ? whole : area.intersected(whole);
    if (part.isEmpty())
        return {};
    const int width = part.width();
    const int height = part.height();
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(connection.get(),
        xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(part.x()), int16_t(part.y()),
                      uint16_t(width), uint16_t(height), ~0u),
        &error));
    // Failures are seen through a null reply; the error is only freed.
    std::free(error);
    // Depth 24 or 32 stored as 32 bits with the low byte first is the layout the rows are copied
    // in.
    if (!image || (image->depth != 24 && image->depth != 32) || bitsPerPixel(setup, image->depth) != 32
        || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {};
    const int length = xcb_get_image_data_length(image.get());
    if (length < width * height * 4)
        return {};
    // Rows of 32-bit pixels, blue in the lowest byte: the toolkit's own
    // layout, with the alpha byte left out where the window has none.
    QImage pixels(width, height, image->depth == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (pixels.isNull())
        return {};
    const uint8_t* data = xcb_get_image_data(image.get());
    // The row stride comes from the data length, since rows may be padded; for example, 4000 bytes
    // over 10 rows is 400 bytes per row, of which width * 4 are copied.
    const int rowBytes = length / height;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.scanLine(y), data + qsizetype(y) * rowBytes, size_t(width) * 4);
    return pixels;
}
