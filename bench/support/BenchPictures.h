#pragma once

#include "platform/graphics/CanvasBitmap.h"

#include <QPainter>
#include <QRect>
#include <QSize>

#include <random>

// The pictures the benchmarks and the side-by-side measurements work on.

// A gradient under coarse grain, which deflates poorly, opaque; with a flat
// field of (250, 250, 250) that a fill changes, and with every alpha when
// anyAlpha (premultiplied, as the canvas holds it).
inline QImage grainPicture(QSize size, const QRect& field = QRect(), bool anyAlpha = false)
{
    const int w = size.width();
    const int h = size.height();
    QImage canvas = platform::CanvasBitmap::make(w, h);
    std::mt19937 random(11);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int grain = int(random() % 48);
            const int alpha = anyAlpha ? int(random() % 256) : 255;
            const auto sample = [&](int base) { return std::uint8_t((base + grain) % 256 * alpha / 255); };
            row[x] = field.contains(x, y) ? platform::CanvasBitmap::pack(250, 250, 250, 255)
                                          : platform::CanvasBitmap::pack(sample(x * 255 / w), sample(y * 255 / h),
                                                                         sample((x + y) * 255 / (w + h)),
                                                                         std::uint8_t(alpha));
        }
    }
    return canvas;
}

// Strokes on white: long runs and flat areas. Pens grow with the width
// from that of a 4000-pixel picture.
inline QImage drawingPicture(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    QImage canvas = platform::CanvasBitmap::make(w, h);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QPen(QColor(int(random() % 256), int(random() % 256), int(random() % 256)),
                            1 + int(random() % 40) * w / 4000));
        painter.drawLine(int(random() % unsigned(w)), int(random() % unsigned(h)), int(random() % unsigned(w)),
                         int(random() % unsigned(h)));
    }
    return canvas;
}
