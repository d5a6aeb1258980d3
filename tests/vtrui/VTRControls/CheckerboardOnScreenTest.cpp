// The checkerboard and the magnifier as the screen shows them: placed away
// from their window's corner, painted by the toolkit for the window, and
// read back through the screen's own grab. Runs here on the offscreen
// screen; the end-to-end tests run it again on a display server, at the
// scales 1 and 2 (QT_SCALE_FACTOR).
#include "NPCheckerboard.h"
#include "NPMagnifierView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr double kSquare = 16.0;
const QColor kWhite(255, 255, 255);
const QColor kGrey(209, 209, 209); // 0.82 of full

class BoardView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        NPCheckerboard::drawCheckerboardWithSquareSize(QSizeF(kSquare, kSquare), QRectF(rect()), painter);
    }
};

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// The colour a square of a board whose origin is at the widget's origin
// has at the point (in the widget's coordinates): white in the top-left and
// bottom-right quarter of each tile, grey in the other two.
QColor expectedSquare(const QPointF& p)
{
    const bool right = std::fmod(p.x(), kSquare) >= kSquare / 2;
    const bool lower = std::fmod(p.y(), kSquare) >= kSquare / 2;
    return right == lower ? kWhite : kGrey;
}

struct Miss {
    int count = 0;
    QString first;
};

// Every quarter's middle at points of the widget for which keep() holds,
// read from the grab of its window.
Miss compareSquares(const QImage& grab, const QWidget& widget, double scale,
                    const std::function<bool(const QPointF&)>& keep = {})
{
    Miss miss;
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    for (double y = kSquare / 4; y < widget.height(); y += kSquare / 2) {
        for (double x = kSquare / 4; x < widget.width(); x += kSquare / 2) {
            const QPointF p(x, y);
            if (keep && !keep(p))
                continue;
            const QPoint device(int(std::floor((at.x() + x) * scale)), int(std::floor((at.y() + y) * scale)));
            const QColor shown = grab.pixelColor(device);
            if (!near(shown, expectedSquare(p))) {
                if (miss.count++ == 0)
                    miss.first = QStringLiteral("(%1, %2) shows %3").arg(x).arg(y).arg(shown.name());
            }
        }
    }
    return miss;
}

// The scale this run was asked for (QT_SCALE_FACTOR), 1 when none.
double requestedScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

TEST(CheckerboardOnScreen, SquaresShowAwayFromTheWindowCorner)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Checkerboard"));
    window.resize(600, 400);
    window.setAutoFillBackground(true);
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);

    auto* board = new BoardView(&window);
    board->setGeometry(250, 100, 136, 104); // a part tile at the right and bottom ends

    // The magnifier over captured pixels that are all transparent but the
    // centre one: the squares must show through.
    auto* magnifier = new NPMagnifierView(&window);
    magnifier->setGeometry(40, 220, 144, 144);
    QImage pixels(9, 9, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    pixels.setPixelColor(4, 4, Qt::red);
    magnifier->updateMagnifierInfo(NPMagnifierInfo(pixels, Qt::red, 1.0));

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const double scale = window.devicePixelRatioF();
    ASSERT_DOUBLE_EQ(scale, requestedScale());
    window.repaint();

    const QImage grab = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(grab.isNull());
    ASSERT_GE(grab.width(), int(600 * scale) - 1);

    const Miss onBoard = compareSquares(grab, *board, scale);
    EXPECT_EQ(onBoard.count, 0) << "first: " << onBoard.first.toStdString() << " at scale " << scale;
    // Nothing of it beyond its own rectangle.
    EXPECT_TRUE(near(grab.pixelColor(int(248 * scale), int(150 * scale)), Qt::black));
    EXPECT_TRUE(near(grab.pixelColor(int(388 * scale), int(150 * scale)), Qt::black));

    // Inside the face, away from the centre cell and the colour text.
    const auto behindClearPixels = [](const QPointF& p) {
        const QPointF fromCentre = p - QPointF(72, 72);
        const bool inFace = std::hypot(fromCentre.x(), fromCentre.y()) < 56;
        const bool centreCell = QRectF(60, 60, 24, 24).contains(p);
        const bool colourText = p.y() > 84;
        return inFace && !centreCell && !colourText;
    };
    const Miss inLoupe = compareSquares(grab, *magnifier, scale, behindClearPixels);
    EXPECT_EQ(inLoupe.count, 0) << "first: " << inLoupe.first.toStdString() << " at scale " << scale;
    const QPoint centre = magnifier->mapTo(&window, QPoint(72, 72));
    EXPECT_EQ(grab.pixelColor(int(centre.x() * scale), int(centre.y() * scale)), QColor(Qt::red));
}

} // namespace
