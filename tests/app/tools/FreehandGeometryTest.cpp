// The pencil and the eraser cover what their geometry says: a stroke through
// the centres of the pixels under the mouse, as wide as the line width, with
// round caps; the pencil's moves are separate round-capped segments, the
// eraser's one polyline with bevel joins. The expected coverage of every
// pixel is worked out here by sampling that geometry, not by drawing it.
#include "RasterToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Vec {
    double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

double distanceToSegment(Vec p, Vec a, Vec b)
{
    const Vec d = b - a;
    const double l2 = dot(d, d);
    const double t = l2 == 0 ? 0 : std::clamp(dot(p - a, d) / l2, 0.0, 1.0);
    return length(p - (a + t * d));
}

bool inTriangle(Vec p, Vec a, Vec b, Vec c)
{
    const double d1 = cross(b - a, p - a), d2 = cross(c - b, p - b), d3 = cross(a - c, p - c);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

// Whether a point lies in the pencil's stroke: within half the width of
// any of its segments (each segment is its own round-capped piece).
bool inPencilStroke(Vec p, const std::vector<Vec>& centres, double width)
{
    for (size_t i = 0; i < centres.size(); ++i) {
        const Vec from = centres[i == 0 ? 0 : i - 1];
        if (distanceToSegment(p, from, centres[i]) <= width / 2)
            return true;
    }
    return false;
}

// Whether a point lies in the eraser's stroke: one polyline with square
// sides, round caps at its two ends and a bevel at every bend.
bool inEraserStroke(Vec p, const std::vector<Vec>& centres, double width)
{
    const double r = width / 2;
    if (length(p - centres.front()) <= r || length(p - centres.back()) <= r)
        return true;
    for (size_t i = 1; i < centres.size(); ++i) {
        const Vec a = centres[i - 1], b = centres[i];
        const Vec d = b - a;
        const double l = length(d);
        if (l == 0)
            continue;
        const double t = dot(p - a, d) / (l * l);
        if (t >= 0 && t <= 1 && std::fabs(cross(d, p - a)) / l <= r)
            return true;
        if (i + 1 < centres.size()) {
            const Vec e = centres[i + 1] - b;
            const double m = length(e);
            if (m == 0)
                continue;
            // The bevel closes the corner on the outer side of the bend.
            const Vec n1{-d.y / l, d.x / l}, n2{-e.y / m, e.x / m};
            const double side = cross(d, e) > 0 ? -r : r;
            if (inTriangle(p, b, b + side * n1, b + side * n2))
                return true;
        }
    }
    return false;
}

// The share of a pixel the stroke covers, sampled 32 x 32 times.
double coverage(bool pencil, const std::vector<Vec>& centres, double width, int px, int py)
{
    double left = centres.front().x, right = left, top = centres.front().y, bottom = top;
    for (const Vec& c : centres) {
        left = std::min(left, c.x), right = std::max(right, c.x);
        top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    const double reach = width / 2 + 1;
    if (px + 1 < left - reach || px > right + reach || py + 1 < top - reach || py > bottom + reach)
        return 0;
    constexpr int n = 32;
    int inside = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Vec p{px + (i + 0.5) / n, py + (j + 0.5) / n};
            inside += pencil ? inPencilStroke(p, centres, width) : inEraserStroke(p, centres, width);
        }
    return double(inside) / (n * n);
}

struct Case {
    const char* name;
    int width;
    std::vector<QPointF> points; // mouse positions, anywhere in their pixels
};

} // namespace

TEST(FreehandGeometry, PencilAndEraserCoverTheirGeometry)
{
    const Case cases[] = {
        {"click", 1, {{30.3, 20.8}}},
        {"click", 2, {{30.9, 20.1}}},
        {"click", 3, {{30, 20}}},
        {"click", 6, {{30.5, 20.5}}},
        {"short stroke", 1, {{20, 30}, {27.6, 34.2}}},
        {"short stroke", 2, {{20, 30}, {27.6, 34.2}}},
        {"short stroke", 3, {{20.7, 30}, {27, 34}}},
        {"short stroke", 4, {{20, 30.9}, {27, 34}}},
        {"short stroke", 5, {{20, 30}, {27, 34}}},
        {"bends", 2, {{12, 12}, {40, 14}, {30, 40}, {60, 44}}},
        {"sharp bends", 12, {{15, 15}, {55, 15}, {20, 40}, {60, 48}}},
    };
    for (const bool pencil : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (pencil ? "pencil " : "eraser ") << c.name << " width " << c.width);
            RasterToolFixture f({80, 64}, true);
            f.controller()->setLineWidth(c.width);
            f.controller()->setForegroundColor(Qt::black);
            f.controller()->setBackgroundColor(Qt::white);
            ASSERT_NE(f.choose(pencil ? QStringLiteral("Brush") : QStringLiteral("Eraser")), nullptr);
            // The pencil paints black on white, the eraser white on black.
            if (!pencil)
                f.mainImage().fill(Qt::black);
            f.gesture(c.points);
            std::vector<Vec> centres;
            for (const QPointF& p : c.points)
                centres.push_back({std::floor(p.x()) + 0.5, std::floor(p.y()) + 0.5});
            const auto underEnd = [&](int x, int y) {
                for (const Vec& end : {centres.front(), centres.back()})
                    if (int(std::floor(end.x)) == x && int(std::floor(end.y)) == y)
                        return true;
                return false;
            };
            int wrong = 0;
            QString first;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 80; ++x) {
                    double covered = coverage(pencil, centres, c.width, x, y);
                    // A cap narrower than a pixel's diagonal paints the pixel under it whole.
                    if (c.width < std::numbers::sqrt2 && underEnd(x, y))
                        covered = 1;
                    const int expected = int(std::lround(255 * (pencil ? 1 - covered : covered)));
                    const int red = f.mainImage().pixelColor(x, y).red();
                    // The rasteriser's rounding of curved rims stays within
                    // this, but for a pixel or two on the outside of a sharp
                    // bend; a stroke half a pixel off, or a join of another
                    // kind, misses it on many pixels.
                    if (std::abs(red - expected) > 40) {
                        if (wrong++ == 0)
                            first = QStringLiteral("(%1, %2): %3, expected %4").arg(x).arg(y).arg(red).arg(expected);
                    }
                }
            EXPECT_LE(wrong, 2) << "first at " << first.toStdString();
        }
    }
}

// What a user sees first: with the settings a new user has, a click paints
// the pixel it was made on in the pure colour, at any width.
TEST(FreehandGeometry, AClickPaintsItsPixelInThePureColour)
{
    for (const bool pencil : {true, false}) {
        for (int width : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << (pencil ? "pencil" : "eraser") << " width " << width);
            RasterToolFixture f({40, 40}, true);
            f.controller()->setLineWidth(width);
            f.controller()->setForegroundColor(Qt::black);
            f.controller()->setBackgroundColor(QColor(200, 30, 40));
            f.choose(pencil ? QStringLiteral("Brush") : QStringLiteral("Eraser"));
            f.gesture({{17.8, 22.3}});
            EXPECT_EQ(pixelAt(f.mainImage(), 17, 22), pencil ? QColor(Qt::black) : QColor(200, 30, 40));
        }
    }
}
