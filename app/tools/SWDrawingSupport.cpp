#include "SWDrawingSupport.h"

#include "platform/foundation/ModifierFlags.h"
#include "platform/foundation/UserDefaults.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

bool SWDrawingSupport::antialiasByDefault()
{
    return platform::UserDefaults::standard().boolean(QStringLiteral("AllowAntialias"));
}

QColor SWDrawingSupport::colorChoice(uint64_t flags, const QColor& front, const QColor& back)
{
    return (flags & platform::ModifierFlags::Option) ? back : front;
}

QColor SWDrawingSupport::otherColor(uint64_t flags, const QColor& front, const QColor& back)
{
    return (flags & platform::ModifierFlags::Option) ? front : back;
}

double SWDrawingSupport::wholePart(double v)
{
    if (std::isnan(v))
        return 0.0;
    constexpr double limit = 9007199254740992.0; // 2^53
    return std::trunc(std::clamp(v, -limit, limit));
}

double SWDrawingSupport::wholeSign(double d)
{
    const double w = wholePart(d);
    return w > 0 ? 1.0 : (w < 0 ? -1.0 : 0.0);
}

SWDrawingSupport::Direction SWDrawingSupport::constrainedDirection(double dx, double dy)
{
    if (std::isnan(dx) || std::isnan(dy) || (dx == 0 && dy == 0))
        return Direction::Horizontal;
    // |atan(dy / dx)|, with dx = 0 giving 90 degrees.
    const double radians = dx == 0 ? std::numbers::pi / 2 : std::atan(std::fabs(dy / dx));
    const double degrees = std::trunc(radians * 180.0 / std::numbers::pi);
    if (degrees > 67)
        return Direction::Vertical;
    if (degrees >= 23)
        return Direction::Diagonal;
    return Direction::Horizontal;
}

QPointF SWDrawingSupport::constrainedOffset(double dx, double dy)
{
    switch (constrainedDirection(dx, dy)) {
    case Direction::Vertical:
        return {0.0, dy};
    case Direction::Diagonal: {
        const double m = std::min(std::fabs(wholePart(dx)), std::fabs(wholePart(dy)));
        return {wholeSign(dx) * m, wholeSign(dy) * m};
    }
    case Direction::Horizontal:
        break;
    }
    return {dx, 0.0};
}

namespace {
constexpr double kDot = 1.0 / 1024;
}

void SWDrawingSupport::lineToLeavingDot(QPainterPath& path, const QPointF& point)
{
    if (path.elementCount() > 0 && path.currentPosition() == point)
        path.lineTo(point + QPointF(kDot, 0));
    else
        path.lineTo(point);
}

QPointF SWDrawingSupport::pixelCentre(const QPointF& pixelCorner)
{
    return pixelCorner + QPointF(0.5, 0.5);
}

void SWDrawingSupport::appendStrokeSegment(QPainterPath& path, const QLineF& segment, bool startsRun)
{
    if (startsRun || path.elementCount() == 0) {
        path.moveTo(segment.p1());
        lineToLeavingDot(path, segment.p2());
        return;
    }
    if (segment.p2() == path.currentPosition())
        return;
    // A run that began as a click's dot goes on from the click itself: the
    // dot's sliver would bend the stroke's start and its cap.
    const int n = path.elementCount();
    const bool startsWithDot = n >= 2 && path.elementAt(n - 2).isMoveTo() &&
                               QPointF(path.elementAt(n - 1)) == QPointF(path.elementAt(n - 2)) + QPointF(kDot, 0);
    if (startsWithDot)
        path.setElementPositionAt(n - 1, segment.p2().x(), segment.p2().y());
    else
        path.lineTo(segment.p2());
}

QPainterPath SWDrawingSupport::freehandOutline(const QPainterPath& path, double width, Qt::PenJoinStyle join)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(join);
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

std::vector<QRect> SWDrawingSupport::endPixels(const QPointF& first, const QPointF& last, double width)
{
    // A disc of this diameter around a pixel centre covers the whole pixel.
    if (!(width < std::numbers::sqrt2))
        return {};
    const auto pixel = [](const QPointF& p) { return QRect(int(std::floor(p.x())), int(std::floor(p.y())), 1, 1); };
    if (pixel(first) == pixel(last))
        return {pixel(first)};
    return {pixel(first), pixel(last)};
}

std::vector<QRect> SWDrawingSupport::dotPixels(const QPointF& centre, double width)
{
    const int cx = int(std::floor(centre.x()));
    const int cy = int(std::floor(centre.y()));
    const double r2 = width * width / 4;
    std::vector<QRect> rows;
    // The centre pixel is always painted, however thin the pencil.
    for (int dy = -int(std::ceil(width / 2)); dy <= int(std::ceil(width / 2)); ++dy) {
        const double room = r2 - double(dy) * dy;
        if (room <= 0 && dy != 0)
            continue;
        // The widest reach k with k * k < room, the centre column at least.
        int k = room > 0 ? int(std::floor(std::sqrt(room))) : 0;
        while (k > 0 && double(k) * k >= room)
            --k;
        rows.emplace_back(cx - k, cy + dy, 2 * k + 1, 1);
    }
    return rows;
}

namespace {
// Whether the subpath that starts at element i is a click's dot: a move and
// the one line lineToLeavingDot adds.
bool isDot(const QPainterPath& path, int i)
{
    if (i + 1 >= path.elementCount() || !path.elementAt(i).isMoveTo() || !path.elementAt(i + 1).isLineTo())
        return false;
    if (i + 2 < path.elementCount() && !path.elementAt(i + 2).isMoveTo())
        return false;
    return QPointF(path.elementAt(i + 1)) == QPointF(path.elementAt(i)) + QPointF(kDot, 0);
}
} // namespace

void SWDrawingSupport::fillFreehand(QPainter& painter, const QPainterPath& path, double width,
                                    Qt::PenJoinStyle join, const QColor& color, const QPointF& first,
                                    const QPointF& last)
{
    QPainterPath lines = path;
    std::vector<QPointF> dots;
    if (!painter.testRenderHint(QPainter::Antialiasing)) {
        // Free-hand paths are polylines: moves and lines only.
        lines = QPainterPath();
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (isDot(path, i)) {
                dots.push_back(e);
                ++i;
            } else if (e.isMoveTo()) {
                lines.moveTo(e);
            } else {
                lines.lineTo(e);
            }
        }
    }
    if (!lines.isEmpty())
        painter.fillPath(freehandOutline(lines, width, join), color);
    for (const QPointF& dot : dots)
        for (const QRect& row : dotPixels(dot, width))
            painter.fillRect(row, color);
    for (const QRect& pixel : endPixels(first, last, width))
        painter.fillRect(pixel, color);
}
