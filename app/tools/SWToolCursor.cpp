/*
 * Builds the tools' 16 × 16 cursors by painting them with QPainter instead of loading files. A
 * fixed table maps each name to its hot spot, and the same name chooses the drawing function;
 * cursorNamed joins image and hot spot, and falls back to the arrow cursor for a name not in the
 * table.
 */
#include "SWToolCursor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {
constexpr int kCursorSide = 16;

struct CursorEntry {
    const char* name;
    QPoint hotSpot;
};

// Hot spots are in pixels of the 16 × 16 image; a name listed here but missing from the chain in
// imageNamed would give a blank image.
const CursorEntry kEntries[] = {
    {"pencil-cursor", {1, 14}},   {"eraser-cursor", {2, 13}}, {"bucket-cursor", {14, 13}},
    {"eyedrop-cursor", {1, 15}},  {"zoom-cursor-2", {1, 15}}, {"airbrush-cursor-2", {6, 3}},
    {"bomb-cursor", {8, 8}},
};

const CursorEntry* entryNamed(const QString& name)
{
    // Exact, case-sensitive match; the first entry with the name wins.
    for (const CursorEntry& entry : kEntries)
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}

// Dark outlines over light fills, so the cursor shows on every picture.
void drawOutlined(QPainter& p, const QPainterPath& path, const QColor& fill = Qt::white)
{
    // Round caps and joins soften the 1-pixel outline's corners under antialiasing.
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

void drawPencil(QPainter& p)
{
    // Tip at the bottom-left (1, 14), body up to the top-right.
    QPainterPath body;
    // Corners sit on half-pixel coordinates so 1-pixel lines fall on pixel centres instead of
    // smearing over two pixels.
    body.addPolygon(QPolygonF({{4.5, 10.5}, {12.5, 2.5}, {14.5, 4.5}, {6.5, 12.5}, {4.5, 10.5}}));
    drawOutlined(p, body, QColor(250, 210, 90));
    QPainterPath tip;
    tip.addPolygon(QPolygonF({{4.5, 10.5}, {6.5, 12.5}, {1.5, 14.5}, {4.5, 10.5}}));
    drawOutlined(p, tip, QColor(240, 220, 180));
    // A solid pixel right on the hot spot shows where the pencil draws.
    p.fillRect(QRect(1, 14, 1, 1), Qt::black);
}

void drawEraser(QPainter& p)
{
    // The block's lower-left corner rubs at (2, 13).
    QPainterPath block;
    block.addPolygon(QPolygonF({{2.5, 13.5}, {9.5, 6.5}, {14.5, 6.5}, {7.5, 13.5}, {2.5, 13.5}}));
    drawOutlined(p, block, QColor(240, 150, 170));
    QPainterPath top;
    top.addPolygon(QPolygonF({{9.5, 6.5}, {12.5, 3.5}, {14.5, 6.5}}));
    drawOutlined(p, top);
}

void drawBucket(QPainter& p)
{
    // A tipped bucket pouring at (14, 13).
    QPainterPath bucket;
    bucket.addPolygon(QPolygonF({{2.5, 6.5}, {7.5, 1.5}, {13.5, 7.5}, {8.5, 12.5}, {2.5, 6.5}}));
    drawOutlined(p, bucket);
    QPainterPath paint;
    paint.moveTo(13.5, 7.5);
    paint.cubicTo(15.5, 9.5, 14.5, 11.5, 14.5, 13.5);
    p.setPen(QPen(QColor(30, 90, 200), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(paint);
    // The drop ends on the hot spot pixel.
    p.fillRect(QRect(14, 13, 1, 1), QColor(30, 90, 200));
}

void drawEyedrop(QPainter& p)
{
    // The pipette's tip at (1, 15).
    QPainterPath tube;
    tube.addPolygon(QPolygonF({{2.5, 12.5}, {9.5, 5.5}, {11.5, 7.5}, {4.5, 14.5}, {2.5, 12.5}}));
    drawOutlined(p, tube);
    QPainterPath bulb;
    bulb.addEllipse(QPointF(12.0, 4.0), 3.0, 3.0);
    drawOutlined(p, bulb, QColor(60, 60, 60));
    p.setPen(QPen(Qt::black, 1.0));
    p.drawLine(QPointF(1.5, 15.5), QPointF(3.0, 14.0));
    p.fillRect(QRect(1, 15, 1, 1), Qt::black);
}

void drawZoom(QPainter& p)
{
    // The handle's end at (1, 15), the lens above and to the right.
    p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2.0, 14.0), QPointF(6.5, 9.5));
    QPainterPath lens;
    lens.addEllipse(QPointF(10.0, 6.0), 4.5, 4.5);
    drawOutlined(p, lens, QColor(220, 235, 255));
    p.setPen(QPen(Qt::black, 1.0));
    p.drawLine(QPointF(8.0, 6.0), QPointF(12.0, 6.0));
    p.drawLine(QPointF(10.0, 4.0), QPointF(10.0, 8.0));
    p.fillRect(QRect(1, 15, 1, 1), Qt::black);
}

void drawAirbrush(QPainter& p)
{
    // A spray can whose nozzle sprays at (6, 3).
    QPainterPath can;
    can.addRoundedRect(QRectF(7.5, 6.5, 6.0, 9.0), 1.5, 1.5);
    drawOutlined(p, can, QColor(200, 200, 210));
    QPainterPath cap;
    cap.addRect(QRectF(8.5, 3.5, 4.0, 3.0));
    drawOutlined(p, cap);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QPointF& dot : {QPointF(3, 1), QPointF(2, 4), QPointF(4, 5), QPointF(1, 2)})
        p.drawRect(QRectF(dot, QSizeF(1, 1)));
    // The nozzle pixels begin at the hot spot (6, 3).
    p.fillRect(QRect(6, 3, 2, 1), Qt::black);
}

void drawBomb(QPainter& p)
{
    // A round bomb centred on (8, 8) with its fuse to the top-right.
    QPainterPath ball;
    ball.addEllipse(QPointF(8.0, 8.5), 5.5, 5.5);
    drawOutlined(p, ball, QColor(40, 40, 40));
    p.setPen(QPen(QColor(150, 100, 40), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.0, 4.5), QPointF(14.5, 1.5));
    // A white pixel on the hot spot stands out on the dark ball.
    p.fillRect(QRect(8, 8, 1, 1), Qt::white);
}
} // namespace

QImage SWToolCursor::imageNamed(const QString& name)
{
    const CursorEntry* entry = entryNamed(name);
    if (!entry)
        return {};
    // Transparent premultiplied ARGB, so only the painted shapes show as cursor.
    QImage image(kCursorSide, kCursorSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QString key = QLatin1String(entry->name);
    if (key == QLatin1String("pencil-cursor"))
        drawPencil(p);
    else if (key == QLatin1String("eraser-cursor"))
        drawEraser(p);
    else if (key == QLatin1String("bucket-cursor"))
        drawBucket(p);
    else if (key == QLatin1String("eyedrop-cursor"))
        drawEyedrop(p);
    else if (key == QLatin1String("zoom-cursor-2"))
        drawZoom(p);
    else if (key == QLatin1String("airbrush-cursor-2"))
        drawAirbrush(p);
    else if (key == QLatin1String("bomb-cursor"))
        drawBomb(p);
    // The painter is ended before the image is returned.
    p.end();
    return image;
}

QPoint SWToolCursor::hotSpotOf(const QString& name)
{
    const CursorEntry* entry = entryNamed(name);
    return entry ? entry->hotSpot : QPoint();
}

QCursor SWToolCursor::cursorNamed(const QString& name)
{
    const QImage image = imageNamed(name);
    // An unknown name gets the arrow cursor instead of an empty one.
    if (image.isNull())
        return QCursor(Qt::ArrowCursor);
    const QPoint hot = hotSpotOf(name);
    return QCursor(QPixmap::fromImage(image), hot.x(), hot.y());
}
