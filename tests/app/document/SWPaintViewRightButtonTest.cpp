// The right button paints with the other colour; its events reach the tool
// as left-button ones. Here they come through the window the way the window
// system hands over a quick pointer: the press and the moves already
// queued when the program gets to read them, all of them read before
// anything the program posts meanwhile.
#include "tools/RasterToolFixture.h"

#include <QMenu>
#include <QWindow>
#include <QtTest/qtestmouse.h>
#include <gtest/gtest.h>

namespace {

struct WindowPointer {
    explicit WindowPointer(const RasterToolFixture& f)
        : fixture(f)
        , window(f.document->paintView()->window()->windowHandle())
    {
    }

    // Each event handled at once, as the window system's batch is; what the
    // handlers post waits for the event loop.
    void event(QEvent::Type type, QPointF canvas, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        SWPaintView* view = fixture.document->paintView();
        const QPointF global = view->mapToGlobal(canvas * view->viewScale());
        // Far apart in time: no press makes a double click with another.
        timestamp += 1000;
        qt_handleMouseEvent(window, window->mapFromGlobal(global), global, buttons, button, type, Qt::NoModifier,
                            timestamp);
    }
    // Press, moves and release all in one batch, then the event loop.
    void rightDrag(const std::vector<QPointF>& points)
    {
        event(QEvent::MouseButtonPress, points.front(), Qt::RightButton, Qt::RightButton);
        for (size_t i = 1; i < points.size(); ++i)
            event(QEvent::MouseMove, points[i], Qt::NoButton, Qt::RightButton);
        event(QEvent::MouseButtonRelease, points.back(), Qt::RightButton, Qt::NoButton);
        RasterToolFixture::endEvent();
    }

    const RasterToolFixture& fixture;
    QWindow* window;
    int timestamp = 1000000;
};

// Every step of `step` pixels from a to b, both ends included.
std::vector<QPointF> pointsAlong(QPointF a, QPointF b, double step)
{
    const QLineF line(a, b);
    const int n = int(line.length() / step);
    std::vector<QPointF> points;
    for (int i = 0; i <= n; ++i)
        points.push_back(line.pointAt(double(i) / n));
    return points;
}

} // namespace

// An L drawn quickly with the right button: the tool must see it from the
// press on and through its corner, in the colour the right button gives.
TEST(SWPaintViewRightButton, AQuickDragPaintsFromThePressOnThroughEveryMove)
{
    const QColor front(Qt::black);
    const QColor back(200, 30, 40);
    const struct {
        const char* label;
        QColor colour; // the pencil paints the back colour, the eraser the front one
        bool freehand; // the line joins the press to the release only
    } cases[] = {{"Brush", back, true}, {"Eraser", front, true}, {"Line", back, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RasterToolFixture f;
        f.controller()->setLineWidth(3);
        f.controller()->setForegroundColor(front);
        f.controller()->setBackgroundColor(back);
        ASSERT_NE(f.choose(c.label), nullptr);
        WindowPointer pointer(f);
        std::vector<QPointF> path = pointsAlong({10, 20}, {60, 20}, 10);
        for (const QPointF& p : pointsAlong({60, 20}, {60, 60}, 10))
            if (p != path.back())
                path.push_back(p);
        pointer.rightDrag(path);

        std::vector<QPointF> painted = path;
        if (!c.freehand) {
            painted = pointsAlong(path.front(), path.back(), 6.4); // (10+5k, 20+4k): on the line
            // The line's flat end stops at the release point, a pixel's
            // corner: the pixel before it is the last the line covers.
            painted.back() -= QPointF(1, 1);
        }
        for (const QPointF& p : painted) {
            const QPoint pixel = p.toPoint();
            EXPECT_EQ(pixelAt(f.mainImage(), pixel.x(), pixel.y()), c.colour) << pixel.x() << "," << pixel.y();
        }
        // Between the samples of the top leg, the leg is whole.
        if (c.freehand) {
            for (int x = 10; x <= 60; x += 2)
                EXPECT_EQ(pixelAt(f.mainImage(), x, 20), c.colour) << x;
        }
        EXPECT_EQ(pixelAt(f.mainImage(), 20, 55), QColor(Qt::white)) << "nothing far from the path";
        EXPECT_EQ(f.undo()->undoCount(), 1);
    }
}

// A right click that does not move, with a tool that offers the canvas's
// menu: the menu shows and the picture is untouched.
TEST(SWPaintViewRightButton, AStillClickWithTheSelectionToolShowsTheMenuAndPaintsNothing)
{
    RasterToolFixture f;
    ASSERT_NE(f.choose("Rectangle Selection"), nullptr);
    const QImage before = f.mainImage().copy();
    WindowPointer pointer(f);
    pointer.rightDrag({{50, 40}});
    QMenu* shown = nullptr;
    for (QMenu* menu : f.document->paintView()->findChildren<QMenu*>())
        if (menu->isVisible())
            shown = menu;
    ASSERT_NE(shown, nullptr);
    shown->close();
    EXPECT_TRUE(sameImage(f.mainImage(), before));
    EXPECT_EQ(f.undo()->undoCount(), 0);
}
