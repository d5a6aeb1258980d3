// Undo and redo through the document's tiled steps: every tool gesture and
// picture command comes back byte for byte, on a canvas of many tiles with
// partial tiles at the right and bottom edges, and every drawing path marks
// what it writes.
#include "tools/RasterToolFixture.h"

#include "KZSelectionTool.h"
#include "SWAirbrushTool.h"
#include "SWBombTool.h"
#include "SWUndoRecorder.h"
#include "SWUndoStep.h"

#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr QSize kStepsCanvas(700, 500);      // 11 x 8 tiles, the last column 60 wide, the last row 52 high
constexpr QSize kSmallCanvas(300, 200); // 5 x 4 tiles, the last column 44 wide, the last row 8 high

// Coloured blocks, a gradient and scattered dots: every moved or restored
// pixel can be told apart.
void paintStepPattern(QImage& image)
{
    QPainter painter(&image);
    for (int y = 0; y < image.height(); y += 25)
        for (int x = 0; x < image.width(); x += 30)
            painter.fillRect(x, y, 30, 25, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    QLinearGradient gradient(0, 0, image.width(), 0);
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(40, 200, 90, 160));
    painter.fillRect(0, 150, image.width(), 50, gradient);
    for (int i = 0; i < image.width(); i += 7)
        painter.fillRect(i, (i * 13) % image.height(), 2, 2, QColor(i % 255, 90, 140, 200));
}

struct UndoCase {
    const char* name;
    const char* tool; // null for a command
    std::function<void(RasterToolFixture&)> act;
    int steps = 1; // the undo steps it leaves
};

void undoAll(RasterToolFixture& f, int steps)
{
    for (int i = 0; i < steps; ++i)
        f.document->undoOperation();
}

void redoAll(RasterToolFixture& f, int steps)
{
    for (int i = 0; i < steps; ++i)
        f.document->redoOperation();
}

} // namespace

// One table of every gesture and command, each checked two ways: it is one
// undo step that comes back byte for byte (undo, redo, undo, redo), and
// the document's undo recorder, auditing, finds every tile it changed
// marked and no write around the marks.
TEST(UndoSteps, EveryGestureAndCommandUndoesToTheExactPixelsAndMarksAllItChanges)
{
    const UndoCase cases[] = {
        {"pencil", "Brush", [](RasterToolFixture& f) { f.gesture({{10, 10}, {320, 160}, {690, 490}, {40, 480}}); }},
        {"eraser", "Eraser", [](RasterToolFixture& f) { f.gesture({{650, 20}, {300, 250}, {20, 495}}); }},
        {"line", "Line", [](RasterToolFixture& f) { f.gesture({{5, 495}, {695, 3}}); }},
        {"ellipse", "Ellipse", [](RasterToolFixture& f) { f.gesture({{130, 120}, {580, 390}}); }},
        {"fill", "Fill", [](RasterToolFixture& f) { f.gesture({{70, 40}}); }},
        {"curve", "Curve",
         [](RasterToolFixture& f) {
             f.gesture({{10, 250}, {690, 250}});
             f.gesture({{160, 10}});
             f.gesture({{500, 495}});
         }},
        {"airbrush", "Airbrush",
         [](RasterToolFixture& f) {
             f.press({300, 170});
             for (int i = 0; i < 20; ++i) {
                 f.dragTo({300.0 + 8 * i, 170.0 + 6 * i});
                 f.tool<SWAirbrushTool>()->spray();
             }
             f.release({460, 290});
         }},
        {"bomb", "Bomb",
         [](RasterToolFixture& f) {
             f.gesture({{350, 250}});
             auto* bomb = f.tool<SWBombTool>();
             for (int tick = 0; tick < 3 && bomb->isExploding(); ++tick)
                 bomb->drawNewCircle();
             f.document->undoOperation(); // ends the explosion: the step holds all of it
             f.document->redoOperation();
         }},
        {"rectangle selection moved", "Rectangle Selection",
         [](RasterToolFixture& f) {
             f.gesture({{20, 10}, {150, 90}});
             f.gesture({{50, 50}, {410, 360}}); // moved across tiles
             f.gesture({{695, 5}});             // outside the moved box: pasted back
         }},
        {"free selection moved", "Arbitrary Selection",
         [](RasterToolFixture& f) {
             f.gesture({{20, 20}, {140, 30}, {120, 120}, {30, 110}, {20, 20}});
             f.gesture({{70, 70}, {530, 350}});
             f.gesture({{5, 495}}); // outside the moved box: pasted back
         }},
        {"invert selection", "rectangle selection",
         [](RasterToolFixture& f) {
             // The selection is made with the mouse, a step; every invert
             // is a command of its own, a step each.
             f.gesture({{40, 30}, {300, 210}});
             f.document->selectInvert();
             f.endEvent();
             f.document->selectInvert(); // the first selection floats again
             f.endEvent();
             f.document->selectInvert();
             // Moved before it is put down, so that the picture changes.
             f.tool<KZSelectionTool>()->setPosition(QPointF(360, 260));
             f.tool()->tieUpLooseEnds();
         },
         4},
        {"brushes", "Brushes", [](RasterToolFixture& f) { f.mouseDrag({{20, 20}, {180, 160}, {460, 320}, {680, 490}}); }},
        {"flip horizontal", nullptr, [](RasterToolFixture& f) { f.document->flipHorizontal(); }},
        {"flip vertical", nullptr, [](RasterToolFixture& f) { f.document->flipVertical(); }},
        {"rotate right", nullptr, [](RasterToolFixture& f) { f.document->rotate90R(); }},
        {"rotate 180", nullptr, [](RasterToolFixture& f) { f.document->rotate180(); }},
        {"invert", nullptr, [](RasterToolFixture& f) { f.document->invertColors(); }},
        {"resize scaled", nullptr, [](RasterToolFixture& f) { f.document->resizeToSize(QSizeF(170, 333), true); }},
        {"resize canvas", nullptr, [](RasterToolFixture& f) { f.document->resizeToSize(QSizeF(800, 90), false); }},
        {"crop", nullptr,
         [](RasterToolFixture& f) { f.document->cropToBitmap(f.mainImage().copy(50, 30, 130, 70)); }},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        RasterToolFixture f(kStepsCanvas, true);
        SWUndoRecorder* recorder = f.document->undoRecorder();
        ASSERT_NE(recorder, nullptr);
        recorder->setAuditing(true);
        f.controller()->setLineWidth(9);
        f.controller()->setBackgroundColor(QColor(250, 250, 240));
        if (c.tool) {
            ASSERT_NE(f.choose(QString::fromLatin1(c.tool)), nullptr);
        }
        paintStepPattern(f.mainImage());
        f.undo()->removeAllActions();
        const QImage before = f.mainImage().copy();
        c.act(f);
        f.endEvent();
        const QImage after = f.mainImage().copy();
        ASSERT_NE(after, before);
        ASSERT_EQ(f.undo()->undoCount(), c.steps);

        // Undo completes the gesture's step, redo the undo's.
        undoAll(f, c.steps);
        EXPECT_EQ(f.mainImage(), before);
        redoAll(f, c.steps);
        EXPECT_EQ(f.mainImage(), after);
        undoAll(f, c.steps);
        EXPECT_EQ(f.mainImage(), before);
        redoAll(f, c.steps);
        EXPECT_EQ(f.mainImage(), after);
        EXPECT_EQ(recorder->missedTiles(), 0) << "changed tiles no write marked";
        EXPECT_EQ(recorder->unaccountedSteps(), 0) << "steps whose picture was written around its marks";
    }
}

TEST(UndoSteps, AStepRecordedBeforeAResizeRestoresSizeAndPixelsAfterIt)
{
    RasterToolFixture f(kSmallCanvas, true);
    f.controller()->setLineWidth(5);
    f.choose("Brush");
    paintStepPattern(f.mainImage());
    f.undo()->removeAllActions();
    std::vector<QImage> pictures{f.mainImage().copy()};
    const auto record = [&] {
        f.endEvent();
        pictures.push_back(f.mainImage().copy());
    };
    f.gesture({{10, 10}, {290, 190}});
    record();
    f.document->resizeToSize(QSizeF(420, 130), false);
    record();
    f.gesture({{400, 5}, {10, 125}});
    record();
    f.document->rotate90L();
    record();
    f.gesture({{5, 5}, {120, 400}});
    record();
    ASSERT_EQ(f.undo()->undoCount(), 5);

    for (int i = int(pictures.size()) - 2; i >= 0; --i) {
        f.document->undoOperation();
        EXPECT_EQ(f.store()->canvasSize(), QSizeF(pictures[size_t(i)].size())) << "undo to " << i;
        EXPECT_EQ(f.mainImage(), pictures[size_t(i)]) << "undo to " << i;
    }
    for (size_t i = 1; i < pictures.size(); ++i) {
        f.document->redoOperation();
        EXPECT_EQ(f.mainImage(), pictures[i]) << "redo to " << i;
    }
    // Half way back, and a new stroke: the redo steps go, the rest still undo.
    f.document->undoOperation();
    f.document->undoOperation();
    f.gesture({{0, 0}, {400, 120}});
    f.document->undoOperation();
    EXPECT_EQ(f.mainImage(), pictures[3]);
    f.document->undoOperation();
    f.document->undoOperation();
    f.document->undoOperation();
    EXPECT_EQ(f.mainImage(), pictures[0]);
}

TEST(UndoSteps, ShortStrokesKeepOnlyTheirTilesAndTheBudgetDropsTheOldestFirst)
{
    RasterToolFixture f({1000, 700}, true);
    f.controller()->setLineWidth(3);
    f.choose("Brush");
    paintStepPattern(f.mainImage());
    f.undo()->removeAllActions();
    std::vector<QImage> pictures{f.mainImage().copy()};
    const std::vector<std::vector<QPointF>> strokes{
        {{500, 300}, {540, 320}}, {{100, 100}, {110, 100}}, {{600, 600}, {700, 650}}, {{800, 100}, {810, 110}}};
    for (const auto& stroke : strokes) {
        f.gesture(stroke);
        pictures.push_back(f.mainImage().copy());
    }
    // The last stroke's step completes when the next one opens.
    f.document->handleUndoWithImageData();
    f.endEvent();
    const std::size_t canvasBytes = std::size_t(1000) * 700 * 4;
    EXPECT_GT(f.undo()->byteSize(), 0u);
    EXPECT_LT(f.undo()->byteSize(), canvasBytes / 20) << "four short strokes";

    // A budget for about two strokes: the oldest steps go, and what is left
    // undoes without a gap.
    f.undo()->setByteBudget(f.undo()->byteSize() / 2);
    const int left = f.undo()->undoCount();
    EXPECT_LT(left, 5);
    EXPECT_GE(left, 1);
    while (f.undo()->canUndo())
        f.document->undoOperation();
    EXPECT_EQ(f.mainImage(), pictures[size_t(5 - left)]);
}

// The undo of a fill of most of a large picture, straight after it: the
// picture is back the moment the undo returns (its steps take their tiles
// once the window has shown it), and redo and undo after that, before and
// after the event loop comes round, give the pixels of their moments.
TEST(UndoSteps, AnUndoOfALargeFillShowsAtOnceAndRedoAndUndoStayExact)
{
    RasterToolFixture f({2410, 1610});
    {
        QPainter painter(&f.mainImage());
        painter.fillRect(QRect(0, 0, 2410, 180), QColor(30, 90, 160));
        painter.fillRect(QRect(1700, 900, 300, 300), QColor(200, 40, 40));
    }
    f.undo()->removeAllActions();
    f.choose(QStringLiteral("Fill"));
    const QColor colours[] = {QColor(20, 180, 60), QColor(240, 200, 10)};
    for (const bool eventLoopBetween : {false, true}) {
        SCOPED_TRACE(eventLoopBetween ? "the event loop comes round between" : "one right after the other");
        const QImage before = f.mainImage().copy();
        f.controller()->setForegroundColor(colours[eventLoopBetween ? 1 : 0]);
        f.gesture({{1000, 1000}});
        const QImage after = f.mainImage().copy();
        ASSERT_NE(after, before);

        f.document->undoOperation();
        EXPECT_EQ(f.mainImage(), before) << "undo";
        if (eventLoopBetween)
            f.endEvent();
        f.document->redoOperation();
        EXPECT_EQ(f.mainImage(), after) << "redo";
        if (eventLoopBetween)
            f.endEvent();
        f.document->undoOperation();
        EXPECT_EQ(f.mainImage(), before) << "undo of the redo";
        f.endEvent();
        f.document->redoOperation();
        f.endEvent();
        EXPECT_EQ(f.mainImage(), after) << "redo at last";
    }
    EXPECT_EQ(f.document->undoRecorder()->missedTiles(), 0);
}

// What the window shows after an undo of a fill, read back from the
// window's own backing store: the picture of before, with the white sheet
// where it is transparent (not the fill it no longer holds), and the
// surround around the canvas.
TEST(UndoSteps, TheWindowShowsTheUndonePictureWithTheSheetThroughItsTransparentPart)
{
    RasterToolFixture f({300, 200});
    f.mainImage().fill(Qt::transparent);
    {
        QPainter painter(&f.mainImage());
        painter.fillRect(QRect(150, 0, 150, 200), QColor(200, 30, 30));
    }
    f.undo()->removeAllActions();
    f.document->paintView()->update();
    f.endEvent();
    const QPoint clear(50, 100), red(250, 100), surround(-40, 100);
    const auto shown = [&](QPoint canvas) {
        QWidget* window = f.document->window();
        const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
        const QPoint at = f.document->paintView()->mapTo(window, canvas * f.document->paintView()->viewScale());
        return screen.pixelColor(at * screen.devicePixelRatio());
    };
    EXPECT_EQ(shown(clear), QColor(Qt::white));
    EXPECT_EQ(shown(red), QColor(200, 30, 30));
    EXPECT_EQ(shown(surround), QColor(224, 224, 224));

    f.choose(QStringLiteral("Fill"));
    f.controller()->setForegroundColor(QColor(20, 40, 220));
    f.gesture({clear});
    ASSERT_EQ(f.mainImage().pixelColor(clear), QColor(20, 40, 220));
    EXPECT_EQ(shown(clear), QColor(20, 40, 220));

    f.document->undoOperation();
    f.endEvent();
    EXPECT_EQ(f.mainImage().pixelColor(clear).alpha(), 0);
    EXPECT_EQ(shown(clear), QColor(Qt::white));
    EXPECT_EQ(shown(red), QColor(200, 30, 30));
    EXPECT_EQ(shown(surround), QColor(224, 224, 224));
}
