/*
 * Tests the shape kinds, the shape builder and the shape tool. The first tests check each kind's
 * sample path, the builder's boxes and styles, and the tool's boxes, undo steps and link to the
 * toolbox. Those tool tests run in a document window whose toolbox holds a recording Brush and
 * three shape tools. Two further checks compare each kind against fixed data: its registry
 * position and a golden image. A last test checks each kind against an independent table of
 * outlines: the table's points, scaled by the outline's own bounds, must fall on the path the
 * builder draws.
 */
#include "ImageComparison.h"
#include "KZGraphicElementClass.h"
#include "KZGraphicsContext.h"
#include "KZShapeBuilder.h"
#include "KZShapeElement.h"
#include "KZShapeKinds.h"
#include "KZShapeTool.h"
#include "KZToolboxController.h"
#include "SWImageTools.h"
#include "TestMain.h"
#include "support/DocumentWindowFixture.h"

#include "platform/appkit/UndoManager.h"
#include "platform/foundation/ModifierFlags.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Each coordinate is compared on its own, so a failure names the one that drifted; the default
// tolerance of 1e-9 allows only rounding noise.
void expectRectWithin(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The box a builder's element fills (its outline, not its stroke).
QRectF outlineBox(const KZGraphicElement& element)
{
    // The qualified call turns off virtual dispatch, so an override of bounds() in the element's
    // own class is never used here.
    return element.KZGraphicElement::bounds();
}

// Sets the "AllowAntialias" user default for the object's lifetime and removes the key when it is
// destroyed, so later tests find no stored value.
struct ShapeAntialias {
    explicit ShapeAntialias(bool on) { platform::UserDefaults::standard().setValue(QStringLiteral("AllowAntialias"), on); }
    ~ShapeAntialias() { platform::UserDefaults::standard().removeValue(QStringLiteral("AllowAntialias")); }
};

// A document with shape tools (and a recording "Brush"), the given kind current.
struct ShapeToolFixture {
    // Only "heart", "rectangle" and "roundedRectangle" are registered, so any other kind leaves
    // tool null; the tests assert it is set before using it. The line width of 5 is the value
    // TheShapeFollowsTheToolboxWhileEdited expects first.
    explicit ShapeToolFixture(const QString& kind)
        : window({"Brush"})
    {
        SWDocument* d = window.document;
        std::vector<SWToolbox::ToolClass> classes = recordingToolClasses({"Brush"});
        for (const char* label : {"heart", "rectangle", "roundedRectangle"})
            classes.push_back({"KZShapeTool", [label](KZToolboxController* c) -> std::unique_ptr<SWTool> {
                                   return KZShapeTool::toolWithKind(c, QString::fromLatin1(label));
                               }});
        d->setToolbox(std::make_unique<SWToolbox>(d, d->toolboxController(), classes));
        d->toolboxController()->setLineWidth(5);
        d->toolboxController()->setCurrentTool(kind);
        // dynamic_cast yields null when the current tool is not a KZShapeTool.
        tool = dynamic_cast<KZShapeTool*>(d->toolbox()->currentTool());
        // Lets queued work from the tool switch run before the first press arrives.
        QApplication::processEvents();
    }
    void press(const QPointF& p) { window.mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    // A move reports no button changing but the left button still held, which is how a drag
    // reaches the window.
    void drag(const QPointF& p) { window.mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(const QPointF& p)
    {
        window.mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        // The undo group of the event closes with the event loop's turn.
        QApplication::processEvents();
    }

    DocumentWindowFixture window;
    KZShapeTool* tool = nullptr;
};

} // namespace

// Every kind must give a non-empty path that exactly fills the unit square and uses winding fill,
// and its element class must carry the label as its description.
TEST(KZShapeKinds, EverySampleFillsTheUnitSquare)
{
    ASSERT_EQ(KZShapeKinds::labels().size(), 23);
    for (const QString& label : KZShapeKinds::labels()) {
        SCOPED_TRACE(label.toStdString());
        const QPainterPath sample = KZShapeKinds::sample(label);
        ASSERT_FALSE(sample.isEmpty());
        expectRectWithin(sample.boundingRect(), {0, 0, 1, 1}, 1e-9);
        EXPECT_EQ(sample.fillRule(), Qt::WindingFill);
        const KZGraphicElementClass* kind = KZShapeKinds::elementClass(label);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->description, label);
    }
    // The double arrow that reached 1.5 has its tips at 0 and 1 now.
    const QPainterPath arrows = KZShapeKinds::sample("arrowLeftRight");
    // Both points lie at mid height just inside the two tips, so each tip must reach close to its
    // edge of the unit square.
    EXPECT_TRUE(arrows.contains(QPointF(0.02, 0.5)));
    EXPECT_TRUE(arrows.contains(QPointF(0.98, 0.5)));
    // An unknown label gives an empty path and no element class, not an error.
    EXPECT_TRUE(KZShapeKinds::sample("nonsense").isEmpty());
    EXPECT_EQ(KZShapeKinds::elementClass("nonsense"), nullptr);
}

// Traced cases: with shift, (10,10)→(50,20) takes the larger extent 40 for both sides.
// (10,10)→(-30,20) keeps x running left, so x starts at -30. A zero x extent still grows the box
// to the right from x = 10. Rounding turns 10.4, 10.6, 49.5 and 20.2 into 10, 11, 50 and 20,
// giving {10, 11, 40, 9}.
TEST(KZShapeBuilder, BoxesFromDrags)
{
    struct Case {
        const char* name;
        QPointF from, to;
        bool shift;
        QRectF box;
    } const cases[] = {
        {"down right", {10, 10}, {50, 20}, false, {10, 10, 40, 10}},
        {"up left gives the same box", {50, 20}, {10, 10}, false, {10, 10, 40, 10}},
        {"shift, x dominant", {10, 10}, {50, 20}, true, {10, 10, 40, 40}},
        {"shift keeps each axis's direction", {10, 10}, {-30, 20}, true, {-30, 10, 40, 40}},
        {"shift along an axis grows down", {10, 10}, {10, -30}, true, {10, -30, 40, 40}},
        {"release rounds", {10.4, 10.6}, {49.5, 20.2}, false, {10, 11, 40, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZGraphicsContext context;
        context.setKeyFlags(c.shift ? platform::ModifierFlags::Shift : 0);
        KZShapeBuilder builder(&context, KZShapeKinds::sample("rectangle"));
        EXPECT_EQ(builder.element(), nullptr);
        // The drag to the midpoint creates the element, still uncreated; only the mouse-up at the
        // end point finishes it and fixes its final box.
        builder.handleMouseDown(c.from, nullptr);
        builder.handleMouseDragged((c.from + c.to) / 2, nullptr);
        ASSERT_NE(builder.element(), nullptr);
        EXPECT_FALSE(builder.element()->hasCreated());
        EXPECT_FALSE(builder.handleMouseUp(c.to, nullptr));
        ASSERT_NE(builder.element(), nullptr);
        EXPECT_TRUE(builder.element()->hasCreated());
        expectRectWithin(outlineBox(*builder.element()), c.box);
    }
}

// Front colour becomes the fill, back colour the stroke. The element's class is the generic
// "KZShape", not the kind's label, and a shape made straight from a rect is not yet marked
// created.
TEST(KZShapeBuilder, ShapesTakeTheirStyleFromTheContext)
{
    KZGraphicsContext context;
    context.setFrontColor(Qt::red);
    context.setBackColor(Qt::green);
    context.setLineWidth(7);
    context.setShouldFill(true);
    context.setKeyFlags(platform::ModifierFlags::Option);
    KZShapeBuilder builder(&context, KZShapeKinds::sample("heart"));
    const auto shape = builder.makeShapeInRect({0, 0, 30, 20});
    EXPECT_EQ(shape->fillColor(), QColor(Qt::red));
    EXPECT_EQ(shape->strokeColor(), QColor(Qt::green));
    EXPECT_EQ(shape->lineSize(), 7);
    EXPECT_TRUE(shape->shouldFill());
    EXPECT_FALSE(shape->hasCreated());
    EXPECT_EQ(shape->elementClass().description, "KZShape");
}

TEST(KZShapeBuilder, RoundedCornersScaleWithTheBox)
{
    // A 200 x 100 box has corners of 40 by 20.
    const QPainterPath path = KZShapeBuilder::pathInRect(KZShapeKinds::sample("roundedRectangle"), {0, 0, 200, 100});
    // The corner ellipse is centred at (40, 20). For (30, 3): (-10/40)² + (-17/20)² = 0.0625 +
    // 0.7225 ≈ 0.79, inside. For (15, 3): 0.39 + 0.72 ≈ 1.11, outside. For (3, 25), y is past the
    // corner's 20, so the straight side holds it; (3, 5) gives about 1.42, outside.
    EXPECT_TRUE(path.contains(QPointF(30, 3)));
    EXPECT_FALSE(path.contains(QPointF(15, 3)));
    EXPECT_TRUE(path.contains(QPointF(3, 25)));
    EXPECT_FALSE(path.contains(QPointF(3, 5)));
}

// A click gives a 46 square centred on it, 100 ± 23. A flat drag pads the same 23 around its
// extent, from 77 to 140 + 23 = 163, so width 86. A real drag gives exactly the dragged box.
TEST(KZShapeTool, ClicksAndFlatDragsMakeDefaultBoxes)
{
    struct Case {
        const char* name;
        QPointF from, to;
        QRectF box;
    } const cases[] = {
        {"click", {100, 100}, {100, 100}, {77, 77, 46, 46}},
        {"flat drag of 40", {100, 100}, {140, 100}, {77, 77, 86, 46}},
        {"drag", {100, 100}, {140, 130}, {100, 100, 40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeToolFixture f("heart");
        ASSERT_NE(f.tool, nullptr);
        f.press(c.from);
        // A click sends no move, so the tool never sees a drag.
        if (c.to != c.from)
            f.drag(c.to);
        f.release(c.to);
        ASSERT_TRUE(f.tool->isEditing());
        ASSERT_NE(f.tool->element(), nullptr);
        EXPECT_TRUE(f.tool->element()->hasCreated());
        expectRectWithin(outlineBox(*f.tool->element()), c.box, 1e-6);
        // The undo step already exists while the shape is still being edited.
        EXPECT_TRUE(f.window.document->undoManager()->canUndo());
    }
}

// First the shape is dropped with Delete and one undo restores the snapshot. Then it is committed
// by a press outside, and again one undo restores it.
TEST(KZShapeTool, OneUndoStepPerShapeWhetherCommittedOrDropped)
{
    ShapeToolFixture f("rectangle");
    SWDocument* d = f.window.document;
    const QImage before = SWImageTools::cloneImage(d->dataSource()->mainImage());
    // Dropped: the step stays and restores the same picture.
    f.press({20, 20});
    f.drag({80, 60});
    f.release({80, 60});
    f.window.key(Qt::Key_Delete);
    // Closes the key event's undo group, as release() does for mouse events.
    QApplication::processEvents();
    ASSERT_TRUE(d->undoManager()->canUndo());
    d->undoOperation();
    EXPECT_FALSE(d->undoManager()->canUndo());
    EXPECT_EQ(d->dataSource()->mainImage(), before);
    // Committed by a press outside: one undo takes it away again.
    f.press({20, 20});
    f.drag({80, 60});
    f.release({80, 60});
    // The later checks need this press to leave no undo step of its own: it only commits the
    // shape.
    f.press({300, 250});
    f.release({300, 250});
    EXPECT_NE(d->dataSource()->mainImage(), before);
    d->undoOperation();
    EXPECT_EQ(d->dataSource()->mainImage(), before);
    EXPECT_FALSE(d->undoManager()->canUndo());
}

// Changes made in the toolbox controller reach the edited element at once, with no event loop turn
// in between.
TEST(KZShapeTool, TheShapeFollowsTheToolboxWhileEdited)
{
    ShapeToolFixture f("heart");
    f.press({20, 20});
    f.drag({80, 60});
    f.release({80, 60});
    auto shape = std::dynamic_pointer_cast<KZShapeElement>(f.tool->element());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->lineSize(), 5);
    f.window.document->toolboxController()->setLineWidth(9);
    EXPECT_EQ(shape->lineSize(), 9);
    f.window.document->toolboxController()->setForegroundColor(Qt::magenta);
    EXPECT_EQ(shape->strokeColor(), QColor(Qt::magenta));
}

TEST(KZShapeTool, TheRegistryKeysShapeToolsByKindName)
{
    // Entries 16 to 38 of the global list are the 23 shape tools, in the same order as
    // KZShapeKinds::labels().
    const auto& classes = SWToolbox::toolClassList();
    QStringList labels;
    for (size_t i = 16; i < 39; ++i) {
        ASSERT_TRUE(bool(classes[i].make)) << classes[i].className;
        labels << classes[i].make(nullptr)->description();
    }
    EXPECT_EQ(labels, KZShapeKinds::labels());
    // The controller's shape tags reach the same positions.
    KZToolboxController controller;
    // "heart" is the fourth label (index 3), so its registry position is 16 + 3 = 19.
    controller.changeToEggsShape(19);
    EXPECT_EQ(controller.currentTool(), "heart");
}

// Each shape is drawn into a 64 by 48 box inset by 4 on each side of a 72 by 56 image, which
// leaves room for the stroke of width 2.
TEST(KZShapeKinds, EveryKindDrawsLikeItsGolden)
{
    // Each kind filled and stroked in a 64 x 48 box.
    ShapeAntialias on(true);
    const QString folder = testDataPath("shapes");
    for (const QString& label : KZShapeKinds::labels()) {
        SCOPED_TRACE(label.toStdString());
        KZGraphicsContext context;
        context.setFrontColor(QColor(20, 30, 160));
        context.setBackColor(QColor(250, 200, 40));
        context.setShouldFill(true);
        context.setLineWidth(2);
        KZShapeBuilder builder(&context, KZShapeKinds::sample(label));
        auto shape = builder.makeShapeInRect({4, 4, 64, 48});
        QImage image = SWImageTools::initImageRep(QSizeF(72, 56));
        QPainter painter(&image);
        shape->draw(&context, &painter);
        painter.end();
        EXPECT_TRUE(matchesGolden(image, folder + "/" + label + ".png", kDrawnByTheProgram));
    }
}

namespace {

// The 23 kinds, in the order of the tool registry.
const QStringList kKindLabels = {
    "rectangleMessage", "bubble", "cloud", "heart", "rightTriangle", "triangle", "pentacle", "prismatic",
    "pentagon", "hexagon", "arrowRight", "arrowLeft", "arrowLeftRight", "arrowUp", "arrowDown", "arrowUpDown",
    "flash", "smile", "fourPointStar", "hexagram", "rectangle", "circle", "roundedRectangle",
};

// An outline written as the kinds' table gives it: M move, L line,
// C curve (end point, first control point, second control point),
// c the same relative to the current point, O oval in {x, y, w, h},
// R rounded rectangle {x, y, w, h} with radii rx, ry, Z close.
struct Step {
    // One of M, L, C, c, O, R or Z; any other letter is ignored by outlineFacts.
    char op;
    // Arguments in the order the op's comment gives; entries left out of a braced initialiser are
    // zero.
    double v[6];
};

struct KindOutline {
    const char* label;
    std::vector<Step> steps;
};

constexpr double kS = 0.14433756729740643; // sqrt(3) / 12
constexpr double kA = 0.38214886980224206; // 0.5 - sqrt(2) / 12
constexpr double kB = 0.61785113019775794; // 0.5 + sqrt(2) / 12

// The first point becomes a move and the rest become lines, closed with Z. An empty list gives
// only the Z step.
std::vector<Step> polygon(std::initializer_list<QPointF> points)
{
    std::vector<Step> steps;
    bool first = true;
    for (const QPointF& p : points) {
        steps.push_back({first ? 'M' : 'L', {p.x(), p.y()}});
        first = false;
    }
    steps.push_back({'Z', {}});
    return steps;
}

// Built once, on the first call. The kinds use different scales (0–1, 0–100, near 0–1000, even
// negative controls) because each outline is later normalised by its own bounds. arrowLeftRight
// and arrowUpDown reach 1.5, which that normalisation maps onto the box edge.
const std::vector<KindOutline>& kindOutlines()
{
    static const std::vector<KindOutline> outlines = {
        {"rectangleMessage",
         {{'M', {0, 10}}, {'L', {0, 70}}, {'C', {10, 80, 0, 80, 10, 80}}, {'L', {20, 80}}, {'L', {30, 100}},
          {'L', {40, 80}}, {'L', {90, 80}}, {'C', {100, 70, 100, 80, 100, 70}}, {'L', {100, 10}},
          {'C', {90, 0, 100, 0, 90, 0}}, {'L', {10, 0}}, {'C', {0, 10, 0, 0, 0, 10}}, {'Z', {}}}},
        {"bubble",
         {{'M', {164.20897, 715.27948}},
          {'C', {567.56848, 15.70261, -218.1611, 374.01402, 145.43437, -57.58908}},
          {'C', {905.0927, 635.41676, 942.58017, 80.81282, 1107.5104, 391.96468}},
          {'C', {465.67006, 836.91716, 710.79352, 869.10449, 465.67006, 836.91716}},
          {'L', {218.19295, 987.87817}},
          {'Z', {}}}},
        {"cloud",
         {{'M', {112.43138, 348.51702}},
          {'C', {103.23106, 578.40516, -71.574839, 377.65777, 26.561822, 571.92944}},
          {'L', {66.429828, 558.97802}},
          {'c', {95.069872, 200.7474, -79.736031, 129.51444, 15.333847, 200.7474}},
          {'L', {127.76523, 759.72542}},
          {'c', {254.54196, 55.04365, 64.4022, 123.03872, 220.80749, 116.563}},
          {'L', {373.10689, 795.3419}},
          {'c', {309.74381, -48.56794, 116.53727, 210.4609, 288.27644, 80.94652}},
          {'L', {673.65041, 775.91471}},
          {'C', {872.99049, 639.92454, 912.85849, 889.23985, 900.59142, 526.59939}},
          {'L', {872.99049, 639.92454}},
          {'C', {968.0604, 364.70632, 1010.9952, 610.78379, 1017.1287, 426.2257}},
          {'L', {928.19236, 416.51211}},
          {'c', {-33.73448, -246.07747, 104.27014, -100.3737, 9.2003, -239.60174}},
          {'L', {893.20041, 171.6554}},
          {'C', {691.52672, 102.96999, 838.98705, 48.021662, 776.09957, 22.837007}},
          {'L', {693.69524, 105.25949}},
          {'C', {511.53838, 135.02317, 613.45948, -4.6371558, 535.39224, 96.10145}},
          {'L', {518.04399, 123.57561}},
          {'C', {331.55004, 162.49733, 416.12287, 31.995056, 344.56124, 139.60221}},
          {'L', {357.77302, 176.91038}},
          {'C', {115.49816, 380.89563, 143.09909, 50.633786, 97.097539, 261.09476}},
          {'Z', {}},
          {'O', {179.14286, 852.85712, 96.85714, 90}},
          {'O', {122.142857, 925.857147, 56.571426, 47.714286}},
          {'O', {82.285712, 968.142862, 39.142856, 31.142856}}}},
        {"heart",
         {{'M', {500, 182.85714}},
          {'c', {0, 805.71429, -557.14286, -565.71429, -760, 368.57144}},
          {'L', {500, 988.57143}},
          {'C', {500, 182.85714, 1269, 551.42858, 1057.14286, -382.85715}},
          {'Z', {}}}},
        {"rightTriangle", polygon({{0, 0}, {0, 1}, {1, 1}})},
        {"triangle", polygon({{0.5, 0}, {0, 0.866025}, {1, 0.866025}})},
        {"pentacle",
         polygon({{0.618034, 0.363271}, {0.5, 0}, {0.381966, 0.363271}, {0, 0.363271}, {0.309017, 0.587785},
                  {0.190983, 0.951056}, {0.5, 0.726542}, {0.809017, 0.951057}, {0.690983, 0.587785},
                  {1, 0.363271}})},
        {"prismatic", polygon({{0, 0.5}, {0.5, 1}, {1, 0.5}, {0.5, 0}})},
        {"pentagon", polygon({{0.5, 0}, {0, 0.363271}, {0.190983, 0.951056}, {0.809017, 0.951057}, {1, 0.363271}})},
        {"hexagon",
         polygon({{0.75, 0.866025}, {0.25, 0.866025}, {0, 0.433013}, {0.25, 0}, {0.75, 0}, {1, 0.433013}})},
        {"arrowRight", polygon({{0, 0.25}, {0, 0.75}, {0.5, 0.75}, {0.5, 1}, {1, 0.5}, {0.5, 0}, {0.5, 0.25}})},
        {"arrowLeft", polygon({{1, 0.25}, {1, 0.75}, {0.5, 0.75}, {0.5, 1}, {0, 0.5}, {0.5, 0}, {0.5, 0.25}})},
        {"arrowLeftRight",
         polygon({{1, 0.75}, {0.5, 0.75}, {0.5, 1}, {0, 0.5}, {0.5, 0}, {0.5, 0.25}, {1, 0.25}, {1, 0}, {1.5, 0.5},
                  {1, 1}})},
        {"arrowUp", polygon({{0.25, 1}, {0.75, 1}, {0.75, 0.5}, {1, 0.5}, {0.5, 0}, {0, 0.5}, {0.25, 0.5}})},
        {"arrowDown", polygon({{0.25, 0}, {0.75, 0}, {0.75, 0.5}, {1, 0.5}, {0.5, 1}, {0, 0.5}, {0.25, 0.5}})},
        {"arrowUpDown",
         polygon({{0.75, 1}, {0.75, 0.5}, {1, 0.5}, {0.5, 0}, {0, 0.5}, {0.25, 0.5}, {0.25, 1}, {0, 1}, {0.5, 1.5},
                  {1, 1}})},
        {"flash",
         polygon({{0.39, 0}, {0, 0.19}, {0.35, 0.39}, {0.24, 0.45}, {0.56, 0.64}, {0.47, 0.69}, {1, 1}, {0.68, 0.59},
                  {0.75, 0.55}, {0.52, 0.32}, {0.59, 0.28}})},
        {"smile",
         {{'O', {0, 0, 1, 1}},
          {'O', {0.25, 0.35, 0.1, 0.1}},
          {'O', {0.65, 0.35, 0.1, 0.1}},
          {'M', {0.15, 0.7}},
          {'C', {0.85, 0.7, 0.4, 0.8, 0.6, 0.8}},
          {'Z', {}}}},
        {"fourPointStar",
         polygon({{0, 0.5}, {kA, kB}, {0.5, 1}, {kB, kB}, {1, 0.5}, {kB, kA}, {0.5, 0}, {kA, kA}})},
        {"hexagram",
         polygon({{0, 0.25}, {kS, 0.5}, {0, 0.75}, {2 * kS, 0.75}, {3 * kS, 1}, {4 * kS, 0.75}, {6 * kS, 0.75},
                  {5 * kS, 0.5}, {6 * kS, 0.25}, {4 * kS, 0.25}, {3 * kS, 0}, {2 * kS, 0.25}})},
        {"rectangle", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
        {"circle", {{'O', {0, 0, 1, 1}}}},
        {"roundedRectangle", {{'R', {0, 0, 1, 1, 0.2, 0.2}}}},
    };
    return outlines;
}

// Bernstein form of a cubic Bézier: t = 0 gives p0 and t = 1 gives p1.
QPointF cubicAt(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p1, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
}

// The outline's bounds without control points, found by walking every
// curve in fine steps, and the points the outline must pass through: every
// end of a line or curve, the four extreme points of each oval and the
// eight points where a rounded rectangle's sides meet its corners.
struct OutlineFacts {
    // Tight bounds that leave out control points, like QPainterPath::boundingRect.
    QRectF bounds;
    // Points in table order; a closing Z adds none.
    std::vector<QPointF> points;
};

// The bounds start as inverted sentinels, so steps with no points give a rect with negative size.
OutlineFacts outlineFacts(const std::vector<Step>& steps)
{
    OutlineFacts facts;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    const auto take = [&](const QPointF& p) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    };
    QPointF current;
    for (const Step& s : steps) {
        switch (s.op) {
        case 'M':
        case 'L':
            current = {s.v[0], s.v[1]};
            take(current);
            facts.points.push_back(current);
            break;
        case 'C':
        case 'c': {
            // Only the lower-case op is relative, and its base is the point before the curve, not
            // its end.
            const QPointF base = s.op == 'c' ? current : QPointF();
            const QPointF end = base + QPointF(s.v[0], s.v[1]);
            const QPointF c1 = base + QPointF(s.v[2], s.v[3]);
            const QPointF c2 = base + QPointF(s.v[4], s.v[5]);
            // The table stores the end point first, but cubicAt takes start, controls, end. The
            // 20001 samples keep the sampled extremes of a curve's bulge close to its true ones.
            constexpr int kSteps = 20000;
            for (int i = 0; i <= kSteps; ++i)
                take(cubicAt(current, c1, c2, end, double(i) / kSteps));
            current = end;
            facts.points.push_back(end);
            break;
        }
        // Only the oval's box goes into the bounds; the points added are its rightmost, top,
        // leftmost and bottom points.
        case 'O': {
            const QRectF r(s.v[0], s.v[1], s.v[2], s.v[3]);
            take(r.topLeft());
            take(r.bottomRight());
            for (const QPointF& p : {QPointF(r.right(), r.center().y()), QPointF(r.center().x(), r.top()),
                                     QPointF(r.left(), r.center().y()), QPointF(r.center().x(), r.bottom())})
                facts.points.push_back(p);
            break;
        }
        case 'R': {
            const QRectF r(s.v[0], s.v[1], s.v[2], s.v[3]);
            // The radii are fractions of the sides: 0.2 in a 1 by 1 square gives 0.2, and in a 200
            // by 100 box 40 by 20.
            const double rx = s.v[4] * r.width(), ry = s.v[5] * r.height();
            take(r.topLeft());
            take(r.bottomRight());
            for (const QPointF& p :
                 {QPointF(r.left() + rx, r.top()), QPointF(r.right() - rx, r.top()), QPointF(r.right(), r.top() + ry),
                  QPointF(r.right(), r.bottom() - ry), QPointF(r.right() - rx, r.bottom()),
                  QPointF(r.left() + rx, r.bottom()), QPointF(r.left(), r.bottom() - ry),
                  QPointF(r.left(), r.top() + ry)})
                facts.points.push_back(p);
            break;
        }
        // Z adds nothing to the bounds or points.
        default:
            break;
        }
    }
    facts.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    return facts;
}

// The points where the path's lines and curves start and end.
std::vector<QPointF> onCurvePoints(const QPainterPath& path)
{
    // QPainterPath stores a curve as a curveTo element holding the first control point, then two
    // data elements; the end point is at i + 2. The data elements match none of the tests, so they
    // are skipped.
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || e.isLineTo())
            points.emplace_back(e.x, e.y);
        else if (e.isCurveTo() && i + 2 < path.elementCount())
            points.emplace_back(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
    }
    return points;
}

} // namespace

TEST(KZShapeKinds, TheKindsAreTheTwentyThreeOfTheToolList)
{
    EXPECT_EQ(KZShapeKinds::labels(), kKindLabels);
    for (const QString& label : kKindLabels) {
        const KZGraphicElementClass* kind = KZShapeKinds::elementClass(label);
        ASSERT_NE(kind, nullptr) << label.toStdString();
        EXPECT_EQ(kind->description, label);
    }
    const auto& classes = SWToolbox::toolClassList();
    // At least 39 entries are needed to reach index 16 + 22 = 38.
    ASSERT_GE(classes.size(), 39u);
    for (int i = 0; i < kKindLabels.size(); ++i)
        EXPECT_EQ(classes[size_t(16 + i)].make(nullptr)->description(), kKindLabels[i]) << "registry entry " << 17 + i;
}

// The box is 400 by 300 at (10, 20). For arrowLeftRight the table spans 0 to 1.5 in x, so its tip
// at 1.5 maps to 10 + 1.5 / 1.5 × 400 = 410, the box's right edge.
TEST(KZShapeKinds, EveryOutlinePassesThroughThePointsOfItsKind)
{
    // Each kind dragged over a box: the table's points, normalised by the
    // outline's own bounds and mapped into the box, lie on the outline.
    const QRectF box(10, 20, 400, 300);
    // The table must list every kind, as kKindLabels does.
    ASSERT_EQ(kindOutlines().size(), size_t(kKindLabels.size()));
    for (const KindOutline& kind : kindOutlines()) {
        SCOPED_TRACE(kind.label);
        const OutlineFacts facts = outlineFacts(kind.steps);
        KZGraphicsContext context;
        const KZShapeBuilder builder(&context, KZShapeKinds::sample(QString::fromLatin1(kind.label)));
        // The ends are passed bottom-right first, so the builder must order them itself to fill
        // the same box.
        const QPainterPath drawn = builder.pathFromPoint(box.bottomRight(), box.topLeft());
        expectRectWithin(drawn.boundingRect(), box, 1e-3);
        const std::vector<QPointF> drawnPoints = onCurvePoints(drawn);
        for (const QPointF& p : facts.points) {
            const QPointF expected(box.x() + (p.x() - facts.bounds.x()) / facts.bounds.width() * box.width(),
                                   box.y() + (p.y() - facts.bounds.y()) / facts.bounds.height() * box.height());
            double nearest = 1e300;
            // A brute-force nearest distance; a point only has to match some on-curve point, not
            // one in the same order.
            for (const QPointF& q : drawnPoints)
                nearest = std::min(nearest, std::hypot(q.x() - expected.x(), q.y() - expected.y()));
            EXPECT_LT(nearest, 1e-3) << "no outline point at (" << expected.x() << ", " << expected.y()
                                     << "), from (" << p.x() << ", " << p.y() << ")";
        }
    }
}
