#include "CanvasProgram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <signal.h>
#include <vector>

namespace {

// A picture as ImageMagick decodes it: 8-bit R, G, B, A per pixel.
struct Picture {
    QImage image;
    int width = 0;
    int height = 0;
    bool valid() const { return !image.isNull(); }
    QRgb at(int x, int y) const { return image.pixel(x, y); }
};

constexpr int kToolWaitDeadlineMs = 60000;

// Decoded by ImageMagick, not by the program's own decoder.
Picture decode(E2EHarness& h, const QString& path)
{
    const QImage image = h.decodeIndependently(path);
    return {image, image.width(), image.height()};
}

struct RasterProgram {
    // The program with a blank picture, or with a picture file.
    explicit RasterProgram(const QString& picture = {})
    {
        if (!h.launch(picture.isEmpty() ? QStringList() : QStringList{picture}))
            return;
        window = h.waitForWindow(picture.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(picture).fileName());
        if (window.isEmpty())
            return;
        h.focus(window);
        waitForCanvas();
    }

    // Waits until the window's canvas shows and takes where it is.
    bool waitForCanvas()
    {
        canvas = h.canvasExtents(window);
        return canvas.isValid();
    }

    // Clicks the control of a tool, found by the tool's label.
    void chooseTool(const QString& label) { EXPECT_TRUE(h.chooseControl(label, window)) << label.toStdString(); }

    QPoint onScreen(QPoint canvasPoint) const { return canvas.topLeft() + canvasPoint; }

    // A drag through canvas points with one button.
    void drag(const std::vector<QPoint>& points, int button = 1)
    {
        h.mouseMove(onScreen(points.front()).x(), onScreen(points.front()).y());
        h.mouseDown(button);
        for (size_t i = 1; i < points.size(); ++i) {
            const QPoint from = onScreen(points[i - 1]);
            const QPoint to = onScreen(points[i]);
            for (int s = 1; s <= 8; ++s)
                h.mouseMove(from.x() + (to.x() - from.x()) * s / 8, from.y() + (to.y() - from.y()) * s / 8);
        }
        h.mouseUp(button);
    }
    // The same with every event in one command, none waiting for the one
    // before: the window system hands the program the press and the first
    // moves together, as a quick mouse or a tablet does.
    void quickDrag(const std::vector<QPoint>& points, int button)
    {
        const QString pressed = QString::number(button);
        QStringList args{QStringLiteral("mousemove"), QString::number(onScreen(points.front()).x()),
                         QString::number(onScreen(points.front()).y()), QStringLiteral("mousedown"), pressed};
        for (size_t i = 1; i < points.size(); ++i)
            args << QStringLiteral("mousemove") << QString::number(onScreen(points[i]).x())
                 << QString::number(onScreen(points[i]).y());
        args << QStringLiteral("mouseup") << pressed;
        h.run(QStringLiteral("xdotool"), args);
    }
    void click(QPoint canvasPoint)
    {
        h.mouseMove(onScreen(canvasPoint).x(), onScreen(canvasPoint).y());
        h.click(1);
    }
    void key(const QString& keys)
    {
        h.focus(window);
        h.key(keys);
    }

    // Save As under a new name; the picture as ImageMagick reads it back.
    Picture save(const QString& name)
    {
        const QString written = h.saveAs(window, h.workDir() + QLatin1Char('/') + name);
        return written.isEmpty() ? Picture() : decode(h, written);
    }

    E2EHarness h;
    QString window;
    // The picture on the screen (at 100 %).
    QRect canvas;
};

QImage whiteSquare()
{
    QImage white(17, 17, QImage::Format_RGB32);
    white.fill(Qt::white);
    return white;
}

// Pixels that differ between two pictures, outside those a rule excuses.
int differences(const Picture& a, const Picture& b, const std::function<bool(int, int)>& excused = {})
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if ((!excused || !excused(x, y)) && a.at(x, y) != b.at(x, y))
                ++n;
    return n;
}

// The 4-connected area of exactly the colour at a seed.
std::vector<bool> areaAround(const Picture& p, QPoint seed)
{
    std::vector<bool> in(size_t(p.width) * p.height, false);
    const QRgb colour = p.at(seed.x(), seed.y());
    std::vector<QPoint> stack{seed};
    in[size_t(seed.y()) * p.width + seed.x()] = true;
    while (!stack.empty()) {
        const QPoint q = stack.back();
        stack.pop_back();
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint n = q + d;
            if (n.x() < 0 || n.y() < 0 || n.x() >= p.width || n.y() >= p.height)
                continue;
            const size_t i = size_t(n.y()) * p.width + n.x();
            if (!in[i] && p.at(n.x(), n.y()) == colour) {
                in[i] = true;
                stack.push_back(n);
            }
        }
    }
    return in;
}

} // namespace

// The pixel-grid selections have no control in the window: their moves,
// commits and undo steps are checked below the window (SWSelectionTool's
// tests).
TEST(RasterToolsE2E, PencilAndFillOnTheRealProgram)
{
    RasterProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_EQ(p.canvas.size(), QSize(400, 300)) << "no canvas on the screen";

    // A pencil drag (the brush is the first tool): black along the path.
    p.chooseTool(QStringLiteral("Eraser"));
    p.chooseTool(QStringLiteral("Pencil"));
    p.drag({{40, 40}, {200, 40}, {200, 150}});
    const Picture stroked = p.save(QStringLiteral("stroke"));
    ASSERT_TRUE(stroked.valid()) << p.h.standardError().toStdString();
    ASSERT_EQ(stroked.width, 400);
    ASSERT_EQ(stroked.height, 300);
    for (int x = 44; x <= 196; x += 4)
        EXPECT_EQ(stroked.at(x, 40), kBlack) << x;
    for (int y = 44; y <= 146; y += 4)
        EXPECT_EQ(stroked.at(200, y), kBlack) << y;
    EXPECT_EQ(stroked.at(120, 100), kWhite);
    EXPECT_EQ(stroked.at(300, 40), kWhite);

    // Undo removes exactly the stroke.
    p.key(QStringLiteral("ctrl+z"));
    const Picture undone = p.save(QStringLiteral("undone"));
    ASSERT_TRUE(undone.valid());
    int notWhite = 0;
    for (int y = 0; y < undone.height; ++y)
        for (int x = 0; x < undone.width; ++x)
            notWhite += undone.at(x, y) != kWhite;
    EXPECT_EQ(notWhite, 0);

    // A closed outline, then a fill click inside it: exactly the white area
    // the outline encloses turns black.
    p.drag({{60, 60}, {160, 60}, {160, 140}, {60, 140}, {60, 60}});
    const Picture outlined = p.save(QStringLiteral("outlined"));
    ASSERT_TRUE(outlined.valid());
    p.chooseTool(QStringLiteral("Fill"));
    p.click({110, 100});
    const Picture filled = p.save(QStringLiteral("filled"));
    ASSERT_TRUE(filled.valid());
    const std::vector<bool> inside = areaAround(outlined, {110, 100});
    EXPECT_FALSE(inside[size_t(10) * 400 + 10]) << "the outline must enclose the area";
    EXPECT_GT(std::count(inside.begin(), inside.end(), true), 90 * 70);
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            wrong += filled.at(x, y) != (inside[size_t(y) * 400 + x] ? kBlack : outlined.at(x, y));
    EXPECT_EQ(wrong, 0);

    // A right-button drag paints the back colour (white) over the black.
    p.chooseTool(QStringLiteral("Pencil"));
    p.drag({{80, 100}, {140, 100}}, 3);
    const Picture rightDragged = p.save(QStringLiteral("right"));
    ASSERT_TRUE(rightDragged.valid());
    for (int x = 84; x <= 136; x += 4)
        EXPECT_EQ(rightDragged.at(x, 100), kWhite) << x;
    EXPECT_EQ(rightDragged.at(110, 80), kBlack);

    p.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}

// With the settings a new user has, a click with the pencil paints the
// pixel it was made on pure black, and a click with the eraser pure back
// colour, at the smallest widths too.
// A busy program reads the pointer's moves in one batch once it can: each of
// them is a point of the stroke, so a quick L drawn meanwhile keeps its
// corner instead of being cut short to the last point read. The program is
// held still (SIGSTOP) for the drag, the way a slow machine holds it.
TEST(RasterToolsE2E, AStrokeDrawnWhileTheProgramIsBusyKeepsEveryPoint)
{
    RasterProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_TRUE(p.canvas.isValid());
    p.chooseTool(QStringLiteral("Pencil"));
    const pid_t pid = pid_t(p.h.processId());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    p.drag({{40, 40}, {200, 40}, {200, 150}});
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const Picture stroked = p.save(QStringLiteral("busy"));
    ASSERT_TRUE(stroked.valid()) << p.h.standardError().toStdString();
    for (int x = 44; x <= 200; x += 4)
        EXPECT_EQ(stroked.at(x, 40), kBlack) << x;
    for (int y = 40; y <= 146; y += 4)
        EXPECT_EQ(stroked.at(200, y), kBlack) << y;
    EXPECT_EQ(stroked.at(150, 90), kWhite) << "no diagonal across the corner";
}

TEST(RasterToolsE2E, PencilAndEraserClicksPaintTheClickedPixelPure)
{
    RasterProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_EQ(p.canvas.size(), QSize(400, 300));
    const auto setSize = [&](int width) {
        ASSERT_TRUE(p.h.clickControl(QStringLiteral("Size"), p.window));
        p.h.key(QStringLiteral("ctrl+a"));
        p.h.type(QString::number(width));
        p.h.key(QStringLiteral("Return"));
    };
    p.chooseTool(QStringLiteral("Pencil"));
    setSize(1);
    p.click({50, 50});
    setSize(2); // the width a new user has
    p.click({80, 50});
    // Black ground for the eraser, then its clicks with the white back colour.
    setSize(12);
    p.drag({{20, 150}, {200, 150}});
    p.chooseTool(QStringLiteral("Eraser"));
    setSize(1);
    p.click({60, 150});
    setSize(2);
    p.click({100, 150});
    const Picture shot = p.save(QStringLiteral("clicks"));
    ASSERT_TRUE(shot.valid()) << p.h.standardError().toStdString();
    EXPECT_EQ(shot.at(50, 50), kBlack);
    EXPECT_EQ(shot.at(80, 50), kBlack);
    EXPECT_EQ(shot.at(60, 150), kWhite);
    EXPECT_EQ(shot.at(100, 150), kWhite);
    // Width 1 is that one pixel: its neighbours keep their colour.
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        EXPECT_EQ(shot.at(50 + d.x(), 50 + d.y()), kWhite);
        EXPECT_EQ(shot.at(60 + d.x(), 150 + d.y()), kBlack);
    }
    p.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}

// A quick right-button drag with the pencil paints the back colour from the
// press on, not from the first move the program read.
TEST(RasterToolsE2E, AQuickRightButtonDragPaintsFromThePress)
{
    RasterProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_EQ(p.canvas.size(), QSize(400, 300));
    p.chooseTool(QStringLiteral("Pencil"));
    const auto setSize = [&](int width) {
        ASSERT_TRUE(p.h.clickControl(QStringLiteral("Size"), p.window));
        p.h.key(QStringLiteral("ctrl+a"));
        p.h.type(QString::number(width));
        p.h.key(QStringLiteral("Return"));
    };
    // A black band, 12 pixels high, for thin white strokes apart.
    setSize(12);
    p.drag({{20, 100}, {300, 100}});
    setSize(2);
    const std::vector<int> rows{96, 100, 104};
    for (const int y : rows) {
        std::vector<QPoint> path;
        for (int x = 40; x <= 200; x += 8)
            path.push_back({x, y});
        p.quickDrag(path, 3);
    }
    const Picture drawn = p.save(QStringLiteral("quick-right"));
    ASSERT_TRUE(drawn.valid()) << p.h.standardError().toStdString();
    for (const int y : rows)
        for (int x = 40; x <= 200; x += 2)
            EXPECT_EQ(drawn.at(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(drawn.at(30, 100), kBlack);
    p.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}

// Ctrl+Z with the button still held in the middle of a pencil stroke undoes
// the step before it; the stroke goes on, and its release commits all of
// it, drawn before and after the key.
TEST(RasterToolsE2E, UndoInMidStrokeKeepsTheStrokeWhole)
{
    RasterProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_EQ(p.canvas.size(), QSize(400, 300));
    p.chooseTool(QStringLiteral("Pencil"));
    p.drag({{20, 40}, {300, 40}});
    const auto moveTo = [&](QPoint canvasPoint) {
        p.h.mouseMove(p.onScreen(canvasPoint).x(), p.onScreen(canvasPoint).y());
    };
    moveTo({20, 100});
    p.h.mouseDown(1);
    for (int x = 40; x <= 160; x += 20)
        moveTo({x, 100});
    p.key(QStringLiteral("ctrl+z"));
    for (int x = 180; x <= 300; x += 20)
        moveTo({x, 100});
    p.h.mouseUp(1);
    const Picture drawn = p.save(QStringLiteral("midstroke"));
    ASSERT_TRUE(drawn.valid()) << p.h.standardError().toStdString();
    for (int x = 20; x <= 300; x += 5) {
        EXPECT_EQ(drawn.at(x, 100), kBlack) << "the stroke at x " << x;
        EXPECT_EQ(drawn.at(x, 40), kWhite) << "the undone stroke at x " << x;
    }
    // The stroke is one step: undoing it leaves the blank picture.
    p.key(QStringLiteral("ctrl+z"));
    const Picture undone = p.save(QStringLiteral("midstroke-undone"));
    ASSERT_TRUE(undone.valid());
    int notWhite = 0;
    for (int y = 0; y < undone.height; ++y)
        for (int x = 0; x < undone.width; ++x)
            notWhite += undone.at(x, y) != kWhite;
    EXPECT_EQ(notWhite, 0);
    p.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}

// The timed tools stop with their document: a window closed while the
// airbrush sprays and while a bomb explodes. (The floating pixel-grid
// selection's border timer is checked below the window.)
TEST(RasterToolsE2E, ClosingAWindowMidTimedWorkIsClean)
{
    RasterProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_TRUE(p.canvas.isValid());
    const QRect home = p.h.windowGeometry(p.window);
    for (const QString& tool : {QStringLiteral("Airbrush"), QStringLiteral("Bomb")}) {
        SCOPED_TRACE(tool.toStdString());
        // A second window keeps the program running when this one closes;
        // it waits out of the way.
        const QStringList before = p.h.visibleWindows(QStringLiteral("Untitled"));
        p.key(QStringLiteral("ctrl+n"));
        // A new picture asks for its size first: the offered one will do.
        const QString sheet = p.h.waitForWindow(QStringLiteral("^Picture Size$"));
        ASSERT_FALSE(sheet.isEmpty()) << p.h.standardError().toStdString();
        p.h.focus(sheet);
        p.h.key(QStringLiteral("Return"));
        QString spare;
        QElapsedTimer timer;
        timer.start();
        while (spare.isEmpty() && timer.elapsed() < kToolWaitDeadlineMs) {
            for (const QString& id : p.h.visibleWindows(QStringLiteral("Untitled")))
                if (!before.contains(id))
                    spare = id;
            QThread::msleep(100);
        }
        ASSERT_FALSE(spare.isEmpty()) << p.h.standardError().toStdString();
        p.h.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), spare, QStringLiteral("1200"),
                                             QStringLiteral("1000")});
        p.h.run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), p.window});
        p.h.focus(p.window);
        ASSERT_TRUE(p.waitForCanvas());

        p.chooseTool(tool);
        const QPoint centre = p.onScreen({100, 100});
        if (tool == QLatin1String("Airbrush")) {
            p.h.mouseMove(centre.x(), centre.y());
            p.h.mouseDown(1); // held while the window closes
            // Sprayed dots show: the timer runs.
            QElapsedTimer spraying;
            spraying.start();
            while (spraying.elapsed() < kToolWaitDeadlineMs &&
                   p.h.screenshot().copy(QRect(centre - QPoint(8, 8), QSize(17, 17))).convertToFormat(QImage::Format_RGB32) ==
                       whiteSquare())
                QThread::msleep(100);
        } else {
            // With Shift the explosion grows slowly: it runs for seconds.
            p.h.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")});
            p.click({100, 100});
            p.h.run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")});
        }
        p.key(QStringLiteral("ctrl+w"));
        // The work is committed first, so the picture is edited and the
        // program asks: "Don't Save".
        const QString alert = p.h.waitForWindow(QStringLiteral("^Velumo$"));
        ASSERT_FALSE(alert.isEmpty()) << p.h.standardError().toStdString();
        p.h.focus(alert);
        p.h.key(QStringLiteral("ctrl+d"));
        if (tool == QLatin1String("Airbrush"))
            p.h.mouseUp(1);
        timer.restart();
        while (timer.elapsed() < kToolWaitDeadlineMs && p.h.visibleWindows().contains(p.window))
            QThread::msleep(100);
        ASSERT_FALSE(p.h.visibleWindows().contains(p.window));
        QThread::msleep(300); // ticks would come now, if anything still ran
        ASSERT_TRUE(p.h.isRunning()) << p.h.standardError().toStdString();

        p.window = spare;
        p.h.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), spare, QString::number(home.x()),
                                             QString::number(home.y())});
        p.h.focus(p.window);
        ASSERT_TRUE(p.waitForCanvas());
    }
    p.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}

namespace {

// A white 400 x 300 picture with a black square at (60, 60) and a red one
// at (300, 200), each 40 pixels wide.
QString writeSquares(E2EHarness& h, const QString& name)
{
    QImage picture(400, 300, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            picture.setPixel(60 + x, 60 + y, kBlack);
            picture.setPixel(300 + x, 200 + y, qRgb(255, 0, 0));
        }
    }
    const QString path = h.workDir() + QLatin1Char('/') + name;
    picture.save(path, "PNG");
    return path;
}

// Waits until the file, as ImageMagick reads it, passes the check.
bool waitForPicture(E2EHarness& h, const QString& path, const std::function<bool(const Picture&)>& check)
{
    QElapsedTimer timer;
    timer.start();
    do {
        const Picture p = decode(h, path);
        if (p.valid() && check(p))
            return true;
        QThread::msleep(200);
    } while (timer.elapsed() < kToolWaitDeadlineMs);
    return false;
}

// The black square lifted with the selection the window offers (the Image
// group's rectangle selection) and dragged 150 pixels right, left floating.
void floatTheBlackSquare(RasterProgram& p)
{
    p.chooseTool(QStringLiteral("Rectangle Selection"));
    p.drag({{50, 50}, {110, 110}});
    p.drag({{80, 80}, {230, 80}});
}

bool squareMoved(const Picture& p)
{
    return p.at(230, 80) == kBlack && p.at(80, 80) == kWhite;
}

} // namespace

// A colour picked with the eyedropper becomes the colour the tools paint with.
TEST(RasterToolsE2E, TheEyedroppersColourIsThePencilsColour)
{
    E2EHarness h0;
    const QString picture = writeSquares(h0, QStringLiteral("squares.png"));
    RasterProgram p(picture);
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_TRUE(p.canvas.isValid());
    p.chooseTool(QStringLiteral("Eyedropper"));
    p.click({320, 220});
    p.chooseTool(QStringLiteral("Pencil"));
    p.drag({{40, 150}, {200, 150}});
    const Picture painted = p.save(QStringLiteral("painted"));
    ASSERT_TRUE(painted.valid()) << p.h.standardError().toStdString();
    for (int x = 44; x <= 196; x += 8)
        EXPECT_EQ(painted.at(x, 150), qRgb(255, 0, 0)) << x;
    p.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}

// Save and Close take the current tool's unfinished work (a floating
// selection) into the picture before they look at the edited state.
TEST(RasterToolsE2E, SaveAndCloseCommitTheFloatingSelectionFirst)
{
    E2EHarness h0;
    const QString picture = writeSquares(h0, QStringLiteral("work.png"));
    {
        // A plain Save writes the moved square and leaves nothing unsaved:
        // the window then closes without asking, ending the program.
        RasterProgram p(picture);
        ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
        ASSERT_TRUE(p.canvas.isValid());
        floatTheBlackSquare(p);
        p.key(QStringLiteral("ctrl+s"));
        EXPECT_TRUE(waitForPicture(p.h, picture, squareMoved));
        p.key(QStringLiteral("ctrl+w"));
        EXPECT_EQ(p.h.waitForExit(), 0) << "the saved picture still counted as edited";
    }
    writeSquares(h0, QStringLiteral("work.png"));
    {
        // Close with the square floating: the program asks, and Save
        // writes the moved square.
        RasterProgram p(picture);
        ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
        ASSERT_TRUE(p.canvas.isValid());
        floatTheBlackSquare(p);
        p.key(QStringLiteral("ctrl+w"));
        const QString alert = p.h.waitForWindow(QStringLiteral("^Velumo$"));
        ASSERT_FALSE(alert.isEmpty()) << "closed without asking";
        p.h.focus(alert);
        p.h.key(QStringLiteral("Return"));
        EXPECT_TRUE(waitForPicture(p.h, picture, squareMoved));
        EXPECT_EQ(p.h.waitForExit(), 0);
        EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
    }
}

// Revert to Saved ends the floating selection: nothing of it lands on the
// picture read back.
TEST(RasterToolsE2E, RevertDropsTheFloatingSelection)
{
    E2EHarness h0;
    const QString picture = writeSquares(h0, QStringLiteral("revert.png"));
    RasterProgram p(picture);
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    ASSERT_TRUE(p.canvas.isValid());
    p.chooseTool(QStringLiteral("Pencil"));
    p.drag({{40, 200}, {200, 200}}); // an edit, so that there is something to revert
    floatTheBlackSquare(p);
    const int windows = int(p.h.visibleWindows().size());
    p.key(QStringLiteral("alt+f"));
    // The open menu is a window too, which the toolkit names after the
    // program, as the alert is named: the search for the alert passes over it.
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return p.h.visibleWindows().size() > windows; })) << "no File menu";
    EXPECT_TRUE(p.h.visibleWindows(QStringLiteral("^Velumo$")).isEmpty()) << p.h.describeWindows().toStdString();
    p.h.key(QStringLiteral("v"));
    const QString alert = p.h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << p.h.standardError().toStdString();
    p.h.focus(alert);
    p.h.key(QStringLiteral("Return"));
    ASSERT_TRUE(p.h.waitForNoWindow(QStringLiteral("^Velumo$")));
    p.click({20, 280}); // would put down a selection that still floated
    const Picture reverted = p.save(QStringLiteral("reverted"));
    ASSERT_TRUE(reverted.valid()) << p.h.standardError().toStdString();
    EXPECT_EQ(differences(reverted, decode(p.h, picture)), 0);
    p.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(p.h.waitForExit(), 0);
    EXPECT_FALSE(p.h.stderrHasSanitizerReport()) << p.h.standardError().toStdString();
}
