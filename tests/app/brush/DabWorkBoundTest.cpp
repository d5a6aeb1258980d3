// How much one pointer event may paint: every dab due on the way is painted
// while the event can afford it, and when it cannot, fewer dabs are spread
// over the whole way; the work a random radius or smudging adds counts too.
#include "Brush.h"
#include "BrushTestSupport.h"
#include "DabBrushResource.h"
#include "DabBrushTool.h"
#include "KZDabBrushListView.h"

#include "platform/foundation/Bundle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace S = BrushSettingIndex;

namespace {

// The shipped broad-nib brush: an ellipse of ratio 5 at 45 degrees, four
// dabs per actual radius, nothing random and no tracking.
std::unique_ptr<DabBrushResource> calligraphy()
{
    auto resource = std::make_unique<DabBrushResource>(platform::Bundle::resourceDirectory() + QLatin1Char('/') +
                                                       KZDabBrushListView::kBrushFolder +
                                                       QStringLiteral("/ink/calligraphy.myb"));
    return resource->load() ? std::move(resource) : nullptr;
}

// The brush tool's press: the engine is placed with the radius of the brush
// file, then the Size box's radius takes over (as DabBrushTool does).
void pressAsTheToolDoes(DabBrushResource& resource, Surface& surface, float x, float y, int size)
{
    resource.stroke_to_surface(&surface, x, y, DabBrushTool::kPressure, 0, 0, DabBrushTool::kPressTimeStep);
    resource.set_base_value(S::radius_logarithmic, DabBrushTool::radiusBaseValueForLineWidth(size));
}

// The stepping of one event for a brush that places its dabs by the actual
// radius alone: the number due is counted again after every dab, with the
// radius and the ellipse the previous step left, and each dab falls at one
// such count's share of the rest of the way. Nothing bounds it.
std::vector<QPointF> steppedDabs(QPointF from, QPointF to, float radiusBefore, float radiusAfter, float ratio,
                                 float angleDegrees, float dabsPerRadius)
{
    float x = float(from.x()), y = float(from.y());
    float radius = radiusBefore;
    const auto due = [&] {
        const float dx = float(to.x()) - x, dy = float(to.y()) - y;
        const float a = angleDegrees / 360.0f * 2.0f * std::numbers::pi_v<float>;
        const float xr = dx * std::cos(a) + dy * std::sin(a);
        const float yr = (dy * std::cos(a) - dx * std::sin(a)) * ratio;
        return std::sqrt(xr * xr + yr * yr) / radius * dabsPerRadius;
    };
    std::vector<QPointF> dabs;
    for (float d = due(); d >= 1.0f; d = due()) {
        const float share = 1.0f / d;
        x += share * (float(to.x()) - x);
        y += share * (float(to.y()) - y);
        dabs.push_back({x, y});
        radius = radiusAfter;
    }
    return dabs;
}

// The largest distance between neighbours along the way, the way's ends
// included.
double largestGap(QPointF from, QPointF to, const std::vector<RecordingSurface::Dab>& dabs)
{
    double largest = 0;
    QPointF previous = from;
    for (const auto& dab : dabs) {
        largest = std::max(largest, std::hypot(dab.x - previous.x(), dab.y - previous.y()));
        previous = QPointF(dab.x, dab.y);
    }
    return std::max(largest, std::hypot(to.x() - previous.x(), to.y() - previous.y()));
}

double boxPixels(float radius)
{
    const double side = 2.0 * radius + 3.0;
    return side * side;
}

} // namespace

// A quick first move after the press: the count at the start of the event
// takes the brush file's radius, every later one the Size box's, so many
// more dabs turn out due than first counted. All of them are painted.
TEST(DabWorkBound, AFastFirstDragPaintsEveryDabDueOnItsWay)
{
    const auto resource = calligraphy();
    ASSERT_NE(resource, nullptr);
    RecordingSurface surface;
    const QPointF from(100, 200), to(220, 200);
    pressAsTheToolDoes(*resource, surface, float(from.x()), float(from.y()), 4);
    ASSERT_TRUE(surface.dabs.empty());
    resource->stroke_to_surface(&surface, float(to.x()), float(to.y()), DabBrushTool::kPressure, 0, 0, 0.016);

    const std::vector<QPointF> expected =
        steppedDabs(from, to, std::exp(1.8f), std::exp(DabBrushTool::radiusBaseValueForLineWidth(4)), 5.0f, 45.0f, 4.0f);
    ASSERT_GT(expected.size(), 1024u); // the case the old bound cut short
    ASSERT_EQ(surface.dabs.size(), expected.size());
    int misplaced = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        misplaced += std::hypot(surface.dabs[i].x - expected[i].x(), surface.dabs[i].y - expected[i].y()) > 0.01;
    EXPECT_EQ(misplaced, 0);
    EXPECT_NEAR(surface.dabs.back().x, to.x(), 0.5);
}

// A move too long for one event: as many dabs as it may paint, spread over
// all of it, from the press to the pointer.
TEST(DabWorkBound, AJumpBeyondWhatAnEventAffordsIsSpreadOverTheWholeWay)
{
    const auto resource = calligraphy();
    ASSERT_NE(resource, nullptr);
    RecordingSurface surface;
    const QPointF from(100, 200), to(6100, 200);
    pressAsTheToolDoes(*resource, surface, float(from.x()), float(from.y()), 4);
    resource->stroke_to_surface(&surface, float(to.x()), float(to.y()), DabBrushTool::kPressure, 0, 0, 0.016);

    ASSERT_GE(surface.dabs.size(), size_t(Brush::kMaxDabsPerEvent - 2));
    ASSERT_LE(surface.dabs.size(), size_t(Brush::kMaxDabsPerEvent));
    const double spacing = (to.x() - from.x()) / double(surface.dabs.size());
    EXPECT_LE(largestGap(from, to, surface.dabs), 2 * spacing);
}

// Two settings change what a dab costs after the dabs are counted: a random
// radius paints some dabs far larger than the actual radius, and smudging
// samples a disc around every dab. Their pixels count towards the event's
// bound like those of the dabs, and the dabs still reach the pointer.
TEST(DabWorkBound, RandomRadiusAndSmudgingStayWithinTheWorkOfOneEvent)
{
    struct Case {
        const char* name;
        float radius;
        float dabsPerRadius;
        std::vector<std::pair<int, float>> settings;
    } cases[] = {
        {"random radius", 4.0f, 2.0f, {{S::radius_by_random, 8.0f}}},
        {"smudging", 100.0f, 6.0f, {{S::smudge, 1.0f}, {S::smudge_length, 0.5f}, {S::smudge_radius_log, 10.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Brush brush;
        brush.mapping(S::radius_logarithmic)->set_base_value(std::log(c.radius));
        brush.mapping(S::dabs_per_actual_radius)->set_base_value(c.dabsPerRadius);
        brush.mapping(S::opaque)->set_base_value(1.0f);
        brush.mapping(S::hardness)->set_base_value(0.8f);
        for (const auto& [setting, value] : c.settings)
            brush.mapping(setting)->set_base_value(value);
        brush.random_source().seed(11);
        RecordingSurface surface;
        surface.sample = {0.2f, 0.4f, 0.6f, 1.0f};
        const QPointF from(0, 0), to(3000, 0);
        brush.stroke_segment(&surface, float(from.x()), float(from.y()), 0.5f, 0, 0, 10.0);
        brush.stroke_segment(&surface, float(to.x()), float(to.y()), 0.5f, 0, 0, 0.016);

        double pixels = 0;
        for (const auto& dab : surface.dabs)
            pixels += boxPixels(dab.radius);
        for (const auto& sample : surface.samples)
            pixels += boxPixels(sample[2]);
        // The bound, and what the last dab (or two, with its sample) may add.
        EXPECT_LE(pixels, Brush::kDabPixelBudget + 4 * boxPixels(800.0f));
        ASSERT_GE(surface.dabs.size(), size_t(Brush::kMinDabsPerEvent));
        const double spacing = (to.x() - from.x()) / double(surface.dabs.size());
        EXPECT_LE(largestGap(from, to, surface.dabs), 3 * spacing) << surface.dabs.size() << " dabs";
    }
}
