/*
 * Tests the rectangle and free selection tools by driving a document window with mouse events,
 * keys and menu commands, then comparing the picture pixel by pixel with images built from the
 * untouched starting picture. SelectionFixture builds a document whose picture is a computed
 * colour pattern with one white block. It registers both selection tools next to a recording brush
 * and offers helpers to drag, commit, undo and build expected images. Most cases end with a
 * commit, then check the picture and the count of undo steps, and check that undoing every step
 * brings back the starting picture.
 */
#include "ImageComparison.h"
#include "KZFreeSelectionTool.h"
#include "KZGraphicEditor.h"
#include "KZRectangleSelectionTool.h"
#include "KZSelectionImageElement.h"
#include "KZToolboxController.h"
#include "SWImageTools.h"
#include "support/DocumentWindowFixture.h"

#include "platform/appkit/MenuItem.h"
#include "platform/appkit/UndoManager.h"

#include <QCursor>
#include <QPainter>
#include <QPolygonF>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Opaque white with its alpha byte, so it compares equal to what QImage::pixel returns for an
// RGB32 pixel.
constexpr QRgb kWhite = 0xffffffffu;

// A document whose picture has no white pixel except one white block, with
// the two vector selection tools (and a recording "Brush") in its registry,
// white as back colour and the rectangle selection current.
struct SelectionFixture {
    // The only white in the pattern, so any other white pixel can only come from erasing to the
    // back colour.
    static constexpr QRect kWhiteBlock{100, 100, 40, 30};

    SelectionFixture()
        : window({"Brush"})
    {
        d = window.document;
        std::vector<SWToolbox::ToolClass> classes = recordingToolClasses({"Brush"});
        // The document window's own registry knows only the brush, so these factories add the two
        // selection tools under the labels set current below.
        classes.push_back({"KZRectangleSelectionTool", [](KZToolboxController* c) -> std::unique_ptr<SWTool> {
                               return std::make_unique<KZRectangleSelectionTool>(c);
                           }});
        classes.push_back({"KZFreeSelectionTool", [](KZToolboxController* c) -> std::unique_ptr<SWTool> {
                               return std::make_unique<KZFreeSelectionTool>(c);
                           }});
        d->setToolbox(std::make_unique<SWToolbox>(d, d->toolboxController(), classes));
        // The expected images assume that erased and deleted areas turn white, so the back colour
        // must be white.
        controller()->setBackgroundColor(Qt::white);
        controller()->setCurrentTool(QStringLiteral("rectangle selection"));
        QImage& main = d->dataSource()->mainImage();
        QImage pattern(main.size(), QImage::Format_RGB32);
        // The blue channel is (x + y) & 127, never above 127, so no pixel of the pattern is white;
        // at (10, 4), for example, the colour is (30, 20, 14).
        for (int y = 0; y < pattern.height(); ++y)
            for (int x = 0; x < pattern.width(); ++x)
                pattern.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, (x + y) & 127));
        QPainter(&pattern).fillRect(kWhiteBlock, Qt::white);
        // The pattern is drawn into the document's own image rather than replacing it, so the
        // document keeps the image it holds.
        SWImageTools::drawToImage(main, pattern, false);
        // Kept as the starting picture for every expected image and for the check after undoing
        // everything.
        original = SWImageTools::cloneImage(main);
        QApplication::processEvents();
    }

    KZToolboxController* controller() const { return d->toolboxController(); }
    // Gives null when the current tool is not a selection tool, such as the brush.
    KZSelectionTool* tool() const { return dynamic_cast<KZSelectionTool*>(d->toolbox()->currentTool()); }
    QImage& picture() const { return d->dataSource()->mainImage(); }
    int undoCount() const { return d->undoManager()->undoCount(); }

    // Press and release name the button that changed; the move names none but still reports the
    // left button as held, as Qt's own mouse events do.
    void press(const QPointF& p) { window.mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void dragTo(const QPointF& p) { window.mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(const QPointF& p)
    {
        window.mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        // The undo group of the event closes with the event loop's turn.
        QApplication::processEvents();
    }
    // A press, a drag through every further point, a release at the last.
    void drag(const std::vector<QPointF>& points)
    {
        // Needs at least one point; two equal points give a click: a press, a move to the same
        // place and a release there.
        press(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            dragTo(points[i]);
        release(points.back());
    }
    void commit()
    {
        // The cases expect this to write a floating selection into the picture; the processed
        // events then close its undo group.
        d->toolbox()->tieUpLooseEndsForCurrentTool();
        QApplication::processEvents();
    }
    void undo()
    {
        d->undoOperation();
        QApplication::processEvents();
    }

    // The original picture with a rectangle erased to white and its pixels
    // drawn again at another place (over the picture, or only where they
    // are not white).
    QImage moved(const QRect& from, const QPoint& to, bool omitWhite = false) const
    {
        QImage expected = SWImageTools::cloneImage(original);
        // The lift is taken from the starting picture, so the expected image never depends on what
        // the tool produced.
        QImage lifted = SWImageTools::cropImage(original, QRectF(from));
        if (omitWhite)
            SWImageTools::stripImage(lifted, Qt::white);
        QPainter painter(&expected);
        // Source mode makes the white fill replace the pixels outright.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(from, Qt::white);
        // Back to blending, so pixels that stripImage left transparent show the picture
        // underneath; the fill comes first, so where the two areas overlap the moved pixels win,
        // e.g. (90, 90, 60, 50) moved to (130, 110) overlaps at 130..149 by 110..139.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(to, lifted);
        return expected;
    }
    // White all over but for one area of the original.
    QImage keptOnly(const QRect& area) const
    {
        // An all-white copy of the picture, onto which the one area is copied back.
        QImage expected = withWhite(original.rect());
        QPainter(&expected).drawImage(area.topLeft(), original.copy(area));
        return expected;
    }
    QImage withWhite(const QRect& area) const
    {
        QImage expected = SWImageTools::cloneImage(original);
        QPainter(&expected).fillRect(area, Qt::white);
        return expected;
    }

    // Owns the document; d points into it and is set in the constructor body.
    DocumentWindowFixture window;
    SWDocument* d = nullptr;
    QImage original;
};

// Builds a menu item for the given action and asks the document whether it would enable it.
bool menuEnabled(SWDocument* document, const char* action)
{
    platform::MenuItem item(QStringLiteral("x"), QString::fromLatin1(action));
    return document->validateMenuItem(&item);
}

double pointSegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Clamping t to [0, 1] keeps the nearest point on the segment: for a = (0, 0), b = (10, 0), p
    // = (15, 3), t = 150 / 100 = 1.5 becomes 1, so the distance is hypot(5, 3), about 5.83; a
    // segment of zero length gives t = 0 and the distance to a.
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

double distanceToOutline(const QPointF& p, const QPolygonF& polygon)
{
    double best = INFINITY;
    for (int i = 0; i < polygon.size(); ++i)
        best = std::min(best, pointSegmentDistance(p, polygon[i], polygon[(i + 1) % polygon.size()]));
    return best;
}

} // namespace

// Every scenario starts from the pattern, ends with the selection committed
// (or dropped), and leaves a picture and a number of undo steps; one undo
// more gives back the pattern.
TEST(KZSelectionTool, Scenarios)
{
    using Steps = std::function<void(SelectionFixture&)>;
    // Each case gives its steps, an expected picture built after those steps from the fixture, and
    // the undo steps the whole case should leave.
    struct Case {
        const char* name;
        Steps steps;
        std::function<QImage(const SelectionFixture&)> expected;
        int undoSteps;
    } const cases[] = {
        {"lift, move and commit by a press outside",
         [](SelectionFixture& f) {
             // Lifts the 40 by 30 rectangle from (20, 20) to (60, 50).
             f.drag({{20, 20}, {40, 30}, {60, 50}});
             // Starting inside and moving by (50, 50) puts the lift's corner at (70, 70).
             f.drag({{40, 35}, {70, 60}, {90, 85}}); // from the middle: a move
             // A click at a point outside the selection commits it; the lift, the move and the
             // commit come out as one undo step.
             f.drag({{380, 280}, {380, 280}});
         },
         [](const SelectionFixture& f) { return f.moved({20, 20, 40, 30}, {70, 70}); }, 1},
        {"a click lifts nothing",
         [](SelectionFixture& f) {
             // A press and release at one point spans no area, so nothing floats and no undo step
             // is made.
             f.drag({{50, 50}, {50, 50}});
             EXPECT_FALSE(f.tool()->hasSelectedImage());
         },
         [](const SelectionFixture& f) { return f.original; }, 0},
        {"a rectangle partly off the canvas lifts the part on it",
         [](SelectionFixture& f) {
             const QSize size = f.picture().size();
             // Phases 0, 1 and 2 are the start, a middle point and the end of a stroke, as the
             // free-outline test assigns them; the rectangle reaches past the bottom-right corner,
             // so only the 20 by 10 on the canvas is lifted.
             f.tool()->performDrawAtPoint(QPointF(size.width() - 20, size.height() - 10), f.d->dataSource(), 0, nullptr);
             f.tool()->performDrawAtPoint(QPointF(size.width() + 30, size.height() + 30), f.d->dataSource(), 1, nullptr);
             f.tool()->performDrawAtPoint(QPointF(size.width() + 30, size.height() + 30), f.d->dataSource(), 2, nullptr);
             QApplication::processEvents();
             ASSERT_TRUE(f.tool()->hasSelectedImage());
             EXPECT_EQ(f.tool()->element()->size(), QSizeF(20, 10));
             // Moves the lift up and left by 100, to (w - 120, h - 110).
             f.tool()->element()->translate(QSizeF(-100, -100));
         },
         [](const SelectionFixture& f) {
             const QSize size = f.original.size();
             return f.moved({size.width() - 20, size.height() - 10, 20, 10},
                            {size.width() - 120, size.height() - 110});
         },
         1},
        {"select all, then a move",
         [](SelectionFixture& f) {
             // The whole picture floats and the canvas beneath turns white.
             f.d->selectAll();
             QApplication::processEvents();
             EXPECT_TRUE(imagesMatch(f.picture(), f.withWhite(f.original.rect()), {}, QStringLiteral("selection"))) << "the canvas under it";
             // A drag from (200, 150) to (210, 155) moves the floating picture by (10, 5).
             f.drag({{200, 150}, {205, 152}, {210, 155}});
         },
         [](const SelectionFixture& f) { return f.moved(f.original.rect(), {10, 5}); }, 1},
        {"transparency on: the white pixels stay behind",
         [](SelectionFixture& f) {
             f.controller()->setSelectionTransparency(true);
             // Lifts 90..149 by 90..139, which covers part of the white block; the next drag moves
             // it by (40, 20) to (130, 110).
             f.drag({{90, 90}, {150, 140}});
             f.drag({{120, 115}, {160, 135}});
         },
         [](const SelectionFixture& f) { return f.moved({90, 90, 60, 50}, {130, 110}, true); }, 1},
        {"transparency switched twice while floating",
         [](SelectionFixture& f) {
             f.drag({{90, 90}, {150, 140}});
             auto* floating = dynamic_cast<KZSelectionImageElement*>(f.tool()->element().get());
             ASSERT_NE(floating, nullptr);
             const QImage asLifted = floating->image();
             f.controller()->changeSelectionTransparency();
             EXPECT_TRUE(floating->showsTransparentVersion());
             // Local (20, 20) is picture pixel (110, 110), inside the white block, and it reads
             // fully transparent in the transparent version.
             EXPECT_EQ(floating->image().pixel(20, 20), 0u) << "a white pixel of the block";
             f.controller()->changeSelectionTransparency();
             // Switching back gives the image exactly as lifted.
             EXPECT_EQ(floating->image(), asLifted);
             f.drag({{120, 115}, {160, 135}});
         },
         [](const SelectionFixture& f) { return f.moved({90, 90, 60, 50}, {130, 110}); }, 1},
        {"transparency switched on while floating",
         [](SelectionFixture& f) {
             f.drag({{90, 90}, {150, 140}});
             f.controller()->changeSelectionTransparency();
             f.drag({{120, 115}, {160, 135}});
         },
         [](const SelectionFixture& f) { return f.moved({90, 90, 60, 50}, {130, 110}, true); }, 1},
        {"invert twice floats the first selection again",
         [](SelectionFixture& f) {
             f.drag({{20, 20}, {60, 50}});
             const auto first = f.tool()->element();
             f.d->selectInvert();
             QApplication::processEvents();
             ASSERT_TRUE(f.tool()->hasSelectedImage());
             // The inverse floats as an image the size of the whole canvas.
             EXPECT_EQ(f.tool()->element()->size(), QSizeF(f.original.size()));
             // Everything but the selection floats; only the selection stays.
             EXPECT_TRUE(imagesMatch(f.picture(), f.keptOnly({20, 20, 40, 30}), {}, QStringLiteral("selection")));
             f.d->selectInvert();
             QApplication::processEvents();
             // The second invert floats the very element that was first lifted, not a copy of it.
             EXPECT_EQ(f.tool()->element(), first);
             // The inverse is written back, and only the first selection's area is left white
             // again.
             EXPECT_TRUE(imagesMatch(f.picture(), f.withWhite({20, 20, 40, 30}), {}, QStringLiteral("selection")));
             f.drag({{40, 35}, {90, 85}});
         },
         [](const SelectionFixture& f) { return f.moved({20, 20, 40, 30}, {70, 70}); }, 3},
        {"invert, a one-pixel move, invert: a new inverse",
         [](SelectionFixture& f) {
             f.drag({{20, 20}, {60, 50}});
             const auto first = f.tool()->element();
             f.d->selectInvert();
             QApplication::processEvents();
             // Moves the floating inverse one pixel right, so the second invert can no longer
             // float the first selection.
             f.window.key(Qt::Key_Right);
             f.d->selectInvert();
             QApplication::processEvents();
             EXPECT_NE(f.tool()->element(), first);
             EXPECT_EQ(f.tool()->element()->size(), QSizeF(f.original.size()));
         },
         [](const SelectionFixture& f) {
             // The rest of the picture, one to the right, over what the
             // first invert left: the selection and white around it.
             QImage expected = f.moved(f.original.rect(), {1, 0});
             QPainter painter(&expected);
             painter.setCompositionMode(QPainter::CompositionMode_Source);
             // The inverse's hole now covers 21..60, so what the first invert left shows through:
             // the selection at 21..59, and white at column 60, which lay outside the selection.
             painter.drawImage(QPoint(21, 20), f.original.copy(21, 20, 39, 30));
             painter.fillRect(QRect(60, 20, 1, 30), Qt::white);
             return expected;
         },
         3},
        {"delete leaves a hole in the back colour",
         [](SelectionFixture& f) {
             f.drag({{20, 20}, {60, 50}});
             // Delete drops the floating pixels, and their old place stays in the back colour.
             f.window.key(Qt::Key_Delete);
             QApplication::processEvents();
             EXPECT_FALSE(f.tool()->hasSelectedImage());
         },
         [](const SelectionFixture& f) { return f.withWhite({20, 20, 40, 30}); }, 1},
        {"paste floats the picture, one step, and delete drops it",
         [](SelectionFixture& f) {
             // The paste must switch to the rectangle selection by itself, as the check on the
             // description shows.
             f.controller()->setCurrentTool(QStringLiteral("Brush"));
             QImage red(30, 20, QImage::Format_RGBA8888_Premultiplied);
             red.fill(Qt::red);
             ASSERT_TRUE(f.d->pasteImage(red, QPointF(10, 10)));
             QApplication::processEvents();
             EXPECT_EQ(f.tool()->description(), "rectangle selection");
             // The element reports its centre: a 30 by 20 image pasted at (10, 10) gives (10 + 15,
             // 10 + 10) = (25, 20).
             EXPECT_EQ(f.tool()->element()->position(), QPointF(25, 20));
             EXPECT_TRUE(imagesMatch(f.picture(), f.original, {}, QStringLiteral("selection"))) << "it floats";
             // Dropping the pasted picture still leaves one undo step, and the picture is the
             // starting one.
             f.window.key(Qt::Key_Delete);
         },
         [](const SelectionFixture& f) { return f.original; }, 1},
        {"paste committed",
         [](SelectionFixture& f) {
             QImage red(30, 20, QImage::Format_RGBA8888_Premultiplied);
             red.fill(Qt::red);
             ASSERT_TRUE(f.d->pasteImage(red, QPointF(10, 10)));
             QApplication::processEvents();
         },
         [](const SelectionFixture& f) {
             QImage expected = SWImageTools::cloneImage(f.original);
             // Committed with its top-left at the paste point, covering 10..39 by 10..29.
             QPainter(&expected).fillRect(QRect(10, 10, 30, 20), Qt::red);
             return expected;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so no case sees another's picture or undo history.
        SelectionFixture f;
        c.steps(f);
        f.commit();
        EXPECT_TRUE(imagesMatch(f.picture(), c.expected(f), {}, QStringLiteral("selection")));
        EXPECT_EQ(f.undoCount(), c.undoSteps);
        // A case that leaves no undo step has nothing to take back.
        if (c.undoSteps == 0)
            continue;
        for (int i = 0; i < c.undoSteps; ++i)
            f.undo();
        EXPECT_TRUE(imagesMatch(f.picture(), f.original, {}, QStringLiteral("selection"))) << "after undoing everything";
        // No step beyond the counted ones may be left.
        EXPECT_FALSE(f.d->undoManager()->canUndo());
    }
}

// The lasso lifts the pixels inside its outline: none farther than a pixel
// from the outline is on the wrong side, and exactly the lifted pixels take
// the back colour (a pixel erased but not lifted would be lost).
TEST(KZSelectionTool, LassoLiftsTheInsideOfItsOutline)
{
    SelectionFixture f;
    f.controller()->setCurrentTool(QStringLiteral("free selection"));
    // Clear of the white block, with a notch.
    const QPolygonF outline({{20, 20}, {90, 25}, {95, 90}, {50, 60}, {15, 95}});
    // The drag ends at the last vertex, and the outline closes back to the first one.
    f.drag(std::vector<QPointF>(outline.begin(), outline.end()));
    auto* floating = dynamic_cast<KZSelectionImageElement*>(f.tool()->element().get());
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->bounds(), outline.boundingRect());
    EXPECT_EQ(f.undoCount(), 1);

    const QImage& lifted = floating->image();
    // (15, 20) maps picture pixels into the lifted image.
    const QPoint corner = outline.boundingRect().topLeft().toPoint();
    int erasedNotLifted = 0, liftedWrong = 0, wrongSide = 0, inside = 0;
    for (int y = 0; y < f.picture().height(); ++y)
        for (int x = 0; x < f.picture().width(); ++x) {
            // The pattern holds no white, so a white pixel outside the block must have been erased
            // by the lift.
            const bool erased = f.picture().pixel(x, y) == kWhite && !SelectionFixture::kWhiteBlock.contains(x, y);
            const QPoint local = QPoint(x, y) - corner;
            const bool isLifted = lifted.rect().contains(local) && qAlpha(lifted.pixel(local)) != 0;
            // Counts mismatches both ways: erased but not lifted, and lifted but not erased.
            erasedNotLifted += erased != isLifted;
            liftedWrong += isLifted && lifted.pixel(local) != f.original.pixel(x, y);
            const QPointF centre(x + 0.5, y + 0.5);
            const bool in = outline.containsPoint(centre, Qt::WindingFill);
            inside += in;
            // A pixel within one pixel of the outline may fall on either side, which allows for
            // the rounding along the edge.
            wrongSide += in != erased && distanceToOutline(centre, outline) > 1.0;
        }
    // A real area inside the outline, so the zero counts below cannot come from a selection that
    // is almost empty.
    EXPECT_GT(inside, 2000);
    EXPECT_EQ(erasedNotLifted, 0);
    EXPECT_EQ(liftedWrong, 0);
    EXPECT_EQ(wrongSide, 0);
    f.commit();
    // A commit with no move puts the same pixels back in place.
    EXPECT_TRUE(imagesMatch(f.picture(), f.original, {}, QStringLiteral("selection"))) << "put back where it was";
}

TEST(KZSelectionTool, FreeOutlinesAtTheEdgeOrWithoutArea)
{
    struct Case {
        const char* name;
        std::vector<QPointF> offCanvas; // from the right edge: x is added to the width
        bool lifts;
    } const cases[] = {
        {"leaving the canvas runs along its edge", {{-40, 20}, {50, 20}, {50, 80}, {-40, 80}}, true},
        {"flat", {{-80, 40}, {-60, 40}, {-20, 40}}, false},
        {"a click", {{-50, 50}, {-50, 50}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFixture f;
        f.controller()->setCurrentTool(QStringLiteral("free selection"));
        const double width = f.picture().width();
        for (size_t i = 0; i < c.offCanvas.size(); ++i) {
            // The first point is phase 0, the last phase 2 and any others phase 1; the two-point
            // click goes straight from 0 to 2.
            const int phase = i == 0 ? 0 : (i + 1 == c.offCanvas.size() ? 2 : 1);
            f.tool()->performDrawAtPoint(c.offCanvas[i] + QPointF(width, 0), f.d->dataSource(), phase, nullptr);
        }
        QApplication::processEvents();
        EXPECT_EQ(f.tool()->hasSelectedImage(), c.lifts);
        // An outline with no area makes no undo step.
        EXPECT_EQ(f.undoCount(), c.lifts ? 1 : 0);
        if (c.lifts) {
            EXPECT_EQ(f.tool()->element()->bounds(), QRectF(width - 40, 20, 40, 60));
            EXPECT_TRUE(imagesMatch(f.picture(), f.withWhite(QRect(int(width) - 40, 20, 40, 60)), {}, QStringLiteral("selection")));
        } else {
            EXPECT_TRUE(imagesMatch(f.picture(), f.original, {}, QStringLiteral("selection")));
        }
    }
}

TEST(KZSelectionTool, TheRegistryAndTheMenuKnowTheVectorSelections)
{
    // A toolbox with no document and its own controller is enough to look tools up by label.
    KZToolboxController controller;
    SWToolbox toolbox(nullptr, &controller);
    EXPECT_NE(dynamic_cast<KZRectangleSelectionTool*>(toolbox.toolForLabel("rectangle selection")), nullptr);
    EXPECT_NE(dynamic_cast<KZFreeSelectionTool*>(toolbox.toolForLabel("free selection")), nullptr);
    // The labels are matched as written: the same words in other case find no selection tool.
    EXPECT_EQ(dynamic_cast<KZSelectionTool*>(toolbox.toolForLabel("Rectangle Selection")), nullptr);

    // Invert Selection is offered while a picture floats, and only then.
    SelectionFixture f;
    // Nothing floats yet, so Invert Selection is off.
    EXPECT_FALSE(menuEnabled(f.d, "selectInvert:"));
    f.drag({{20, 20}, {60, 50}});
    EXPECT_TRUE(menuEnabled(f.d, "selectInvert:"));
    EXPECT_FALSE(f.tool()->selectedImage().isNull());
    f.commit();
    EXPECT_FALSE(menuEnabled(f.d, "selectInvert:"));
    // Once committed, the tool holds no selected image.
    EXPECT_TRUE(f.tool()->selectedImage().isNull());
}

// A mirrored or turned selection is punched out where its pixels are, not
// where its unturned corner would map.
TEST(KZSelectionTool, InvertingAMirroredSelectionKeepsItsPixelsOutOfTheInverse)
{
    SelectionFixture f;
    f.drag({{20, 20}, {60, 50}});
    // Mirrors the floating selection upside down before the invert.
    f.d->flipVertical();
    f.d->selectInvert();
    QApplication::processEvents();
    QImage expected = f.withWhite(f.original.rect());
    // Everything else floats, leaving white with the mirrored selection at its own place, 20..59
    // by 20..49.
    QPainter(&expected).drawImage(QPoint(20, 20), f.original.copy(20, 20, 40, 30).mirrored(false, true));
    EXPECT_TRUE(imagesMatch(f.picture(), expected, {}, QStringLiteral("selection")));
    // The inverse is transparent exactly where the mirrored selection lies.
    const QImage inverse = f.tool()->element()->bitmapRepresentation();
    int opaqueInSelection = 0;
    for (int y = 20; y < 50; ++y)
        for (int x = 20; x < 60; ++x)
            opaqueInSelection += qAlpha(inverse.pixel(x, y)) != 0;
    EXPECT_EQ(opaqueInSelection, 0);
}

// The selection that a second invert floats again shows the version the
// switch asks for, whatever order it had when it was set aside.
TEST(KZSelectionTool, ASelectionFloatingAgainFollowsTheTransparencySwitch)
{
    SelectionFixture f;
    // Switched on before the lift, so the selection set aside by the first invert is the
    // transparent one.
    f.controller()->setSelectionTransparency(true);
    f.drag({{90, 90}, {150, 140}});
    f.d->selectInvert();
    f.d->selectInvert();
    QApplication::processEvents();
    auto* floating = dynamic_cast<KZSelectionImageElement*>(f.tool()->element().get());
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->showsTransparentVersion());
    // Moves the selection by (40, 20) to (130, 110), and its white pixels must leave what lies
    // beneath.
    f.drag({{120, 115}, {160, 135}});
    f.commit();
    EXPECT_TRUE(imagesMatch(f.picture(), f.moved({90, 90, 60, 50}, {130, 110}, true), {}, QStringLiteral("selection")));
}

// Turning the floating inverse between two inverts makes the second one
// compute a new inverse: floating the old selection again would erase the
// turned pixels that now lie over its place.
TEST(KZSelectionTool, ATurnBetweenInvertsForgetsTheOldSelection)
{
    SelectionFixture f;
    f.drag({{20, 20}, {60, 50}});
    const auto first = f.tool()->element();
    f.d->selectInvert();
    // The first invert keeps the lifted selection to float again later.
    EXPECT_EQ(f.tool()->oldSelectedElement(), first);
    f.d->rotateGraphic(180);
    // Turning the inverse drops the kept selection.
    EXPECT_EQ(f.tool()->oldSelectedElement(), nullptr);
    f.d->selectInvert();
    EXPECT_NE(f.tool()->element(), first);
}

// A paste that grows the canvas floats on the grown canvas, and the growth
// and the floating picture are one undo step.
TEST(KZSelectionTool, APasteThatGrowsTheCanvasIsOneUndoStep)
{
    SelectionFixture f;
    const QSize size = f.original.size();
    // As wide as the canvas and pasted at x = 10, it reaches 10 past the right edge, so the canvas
    // grows by 10.
    QImage red(size.width(), 20, QImage::Format_RGBA8888_Premultiplied);
    red.fill(Qt::red);
    ASSERT_TRUE(f.d->pasteImage(red, QPointF(10, 10)));
    QApplication::processEvents();
    EXPECT_EQ(f.picture().size(), QSize(size.width() + 10, size.height()));
    ASSERT_TRUE(f.tool()->hasSelectedImage());
    EXPECT_EQ(f.undoCount(), 1);
    f.commit();
    // Lies in the grown strip and inside the red area, 10..width + 9 by 10..29.
    EXPECT_EQ(f.picture().pixel(size.width() + 5, 15), qRgb(255, 0, 0));
    // One undo takes back both the growth and the paste.
    f.undo();
    EXPECT_TRUE(imagesMatch(f.picture(), f.original, {}, QStringLiteral("selection")));
    EXPECT_FALSE(f.d->undoManager()->canUndo());
}

TEST(KZSelectionTool, EditingFromACommandStartsWhereThePointerIsNow)
{
    const struct {
        const char* name;
        std::function<void(SelectionFixture&)> command;
    } commands[] = {
        {"paste",
         [](SelectionFixture& f) {
             QImage red(30, 20, QImage::Format_RGBA8888_Premultiplied);
             red.fill(Qt::red);
             ASSERT_TRUE(f.d->pasteImage(red, QPointF(100, 90)));
         }},
        {"select all", [](SelectionFixture& f) { f.d->selectAll(); }},
        {"invert selection", [](SelectionFixture& f) { f.d->selectInvert(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        SelectionFixture f;
        // The latest mouse events end at (60, 50); the pointer has moved
        // since, without any event reaching the canvas.
        f.drag({{20, 20}, {40, 30}, {60, 50}});
        // Away from (60, 50), the last point that mouse events reported.
        const QPointF pointer(150, 120);
        SWPaintView* view = f.window.paintView();
        // Canvas coordinates times the view scale give widget coordinates, which are then mapped
        // to the screen.
        QCursor::setPos(view->mapToGlobal((pointer * view->viewScale()).toPoint()));
        // The checks below depend on the pointer being where it was put, so the case stops if it
        // is not.
        ASSERT_EQ(QCursor::pos(), view->mapToGlobal((pointer * view->viewScale()).toPoint()));
        c.command(f);
        KZGraphicEditor* editor = f.tool()->editor();
        ASSERT_NE(editor, nullptr);
        // Within a pixel, since toPoint rounds the scaled point.
        EXPECT_NEAR(editor->savedPoint().x(), pointer.x(), 1.0);
        EXPECT_NEAR(editor->savedPoint().y(), pointer.y(), 1.0);
    }
}
