/*
 * Draws a round magnifier: a checkerboard under the magnified image, a faint grid, a marked centre
 * cell and a ring border, plus a box giving the sampled colour's channels. updateMagnifierInfo
 * stores the info and works out the colour box's text, font and frame at once, and paintEvent
 * reuses them on every repaint. Line widths are derived from the device pixel ratio, so grid lines
 * and the ring keep a fixed width in device pixels at any scale.
 */
#include "NPMagnifierView.h"

#include "NPCheckerboard.h"
#include "VTRDebug.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Keeps each check to one line: the function name comes as a C string and is handed to
// VTRDebug::verify as Latin-1, with an empty third argument.
void verifyMagnifier(bool condition, const QString& message, const char* function, int line)
{
    VTRDebug::verify(condition, message, QString(), QString::fromLatin1(function), line);
}

} // namespace

NPMagnifierView::NPMagnifierView(QWidget* parent)
    : QWidget(parent)
{
    customInit();
}

void NPMagnifierView::customInit()
{
    // Black at 80% opacity, used both to fill the face under the content and to stroke the ring.
    m_borderColor = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f);
    // paintEvent paints only inside the ellipse, so with a translucent background the corners
    // outside the circle show whatever is beneath the widget.
    setAttribute(Qt::WA_TranslucentBackground);
}

void NPMagnifierView::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

QSizeF NPMagnifierView::neededImageSize() const
{
    // One sixteenth of the view per axis: a 160×160 view asks for a 10×10 image, which paintEvent
    // stretches over the whole view, so each image pixel covers 16×16 logical units.
    return QSizeF(width() * 0.0625, height() * 0.0625);
}

QRectF NPMagnifierView::centerCellRect(const QSizeF& size)
{
    // A kCellSize square centred in size; for a 100-wide size and a cell of 10 its left edge is
    // (100 − 10) / 2 = 45.
    return QRectF((size.width() - kCellSize) / 2.0, (size.height() - kCellSize) / 2.0, kCellSize, kCellSize);
}

QString NPMagnifierView::colorText(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Each channel of the RGB form goes from 0..1 to 0..255 and is rounded, so alpha 0.5 gives
    // lround(127.5) = 128 and opaque red reads "255 0 0 255".
    auto channel = [](float value) { return int(std::lround(value * 255.0f)); };
    return QString::asprintf("%d %d %d %d", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()),
                             channel(rgb.alphaF()));
}

void NPMagnifierView::updateMagnifierInfo(const NPMagnifierInfo& info)
{
    // The info is stored even when the check fails; paintEvent checks the image again before
    // drawing it.
    verifyMagnifier(!info.image().isNull() && info.color().isValid() && info.zoomFactor() > 0.0, QString(),
           "NPMagnifierView::updateMagnifierInfo", __LINE__);
    m_magnifierInfo = info;
    // The colour box is worked out here rather than in paintEvent, so paintEvent needs no font
    // measuring.
    updateColorInfo();
    update();
}

void NPMagnifierView::updateColorInfo()
{
    // Without info or with an invalid colour the previous text and box are kept as they are.
    const bool hasColor = m_magnifierInfo && m_magnifierInfo->color().isValid();
    verifyMagnifier(hasColor, QString(), "NPMagnifierView::updateColorInfo", __LINE__);
    if (!hasColor)
        return;
    m_colorString = colorText(m_magnifierInfo->color());
    m_colorStringFont = font();
    m_colorStringFont.setPixelSize(12);
    const QSizeF textSize = QFontMetricsF(m_colorStringFont).size(Qt::TextSingleLine, m_colorString);
    const double w = std::ceil(textSize.width());
    const double h = std::ceil(textSize.height());
    // The box is centred across the width, with its top 50 units above the bottom edge; it comes
    // from the size at this call, so a later resize moves it only at the next updateMagnifierInfo.
    m_colorStringFrame = QRectF((width() - w) / 2.0, height() - 50.0, w, h);
    m_colorStringBoxPath = QPainterPath();
    // The box reaches 5 units past the text on each side and 2 above and below, with corners of
    // radius 3.
    m_colorStringBoxPath.addRoundedRect(m_colorStringFrame.adjusted(-5.0, -2.0, 5.0, 2.0), 3.0, 3.0);
}

double NPMagnifierView::backingScaleFactor() const
{
    return devicePixelRatioF();
}

void NPMagnifierView::paintEvent(QPaintEvent*)
{
    // Order of layers: border colour, checkerboard, image, grid, ring, then the colour box on top
    // outside the ellipse clip.
    QPainter painter(this);
    const QRectF bounds(rect());
    if (m_magnifierInfo) {
        const QImage& image = m_magnifierInfo->image();
        verifyMagnifier(!image.isNull(), QString(), "NPMagnifierView::paintEvent", __LINE__);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath face;
        face.addEllipse(bounds);
        painter.setClipPath(face);
        painter.fillRect(bounds, m_borderColor);

        painter.save();
        QPainterPath inner;
        // The inner ellipse, 1 unit smaller, leaves a 1-unit band of the border colour showing
        // around the content.
        inner.addEllipse(bounds.adjusted(1.0, 1.0, -1.0, -1.0));
        painter.setClipPath(inner, Qt::IntersectClip);
        // The checkerboard shows through wherever the image is transparent.
        NPCheckerboard::drawCheckerboardWithSquareSize(QSizeF(kCellSize, kCellSize), bounds, painter);
        painter.restore();

        if (!image.isNull()) {
            painter.save();
            // Both hints off, so each image pixel stays a hard-edged block instead of being
            // blended with its neighbours.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawImage(bounds, image);
            painter.restore();
        }

        drawGridsInRect(bounds, painter);

        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        double scale = backingScaleFactor();
        double w = 2.0;
        if (scale > 0.0) {
            // The ring is 2 device pixels wide: at a scale of 2 the pen is 1.0 logical unit. A
            // scale of zero or below keeps 2.0 and logs an error.
            w = 2.0 / scale;
        } else {
            VTRDebug::errorMessage(QStringLiteral("*** Error Got ***"), QString(),
                                   QStringLiteral("NPMagnifierView::paintEvent"), __LINE__);
        }
        painter.setPen(QPen(m_borderColor, w));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen width, so the whole stroke stays inside bounds and isn't cut by
        // the clip.
        painter.drawEllipse(bounds.adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
        painter.restore();
        painter.restore();
    }
    if (!m_colorString.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(m_colorStringBoxPath, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f));
        painter.setFont(m_colorStringFont);
        painter.setPen(Qt::white);
        painter.drawText(m_colorStringFrame, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_colorString);
        painter.restore();
    }
}

void NPMagnifierView::drawGridsInRect(const QRectF& rect, QPainter& context) const
{
    // Grid lines sit at whole multiples of kCellSize from 0, so they meet the cells only when the
    // rect starts at the origin.
    verifyMagnifier(rect.topLeft() == QPointF(0, 0), QString(), "NPMagnifierView::drawGridsInRect", __LINE__);
    const double scale = backingScaleFactor();
    verifyMagnifier(scale > 0.0, QString(), "NPMagnifierView::drawGridsInRect", __LINE__);
    // Width of one device pixel in logical units; 1.0 when the scale is unusable.
    const double pixel = scale > 0.0 ? 1.0 / scale : 1.0;
    const double w = rect.width();
    const double h = rect.height();
    const QRectF centre = centerCellRect(rect.size());

    context.save();
    context.setRenderHint(QPainter::Antialiasing, false);
    context.setPen(QPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.2f), 2.0 * pixel));
    // One line past the far edge: with w 100 and a cell of 10 this is floor(11) + 1 = 12 lines, at
    // x = 0, 10, …, 110.
    const int verticals = int(std::floor(w / kCellSize + 1.0)) + 1;
    for (int i = 0; i < verticals; ++i) {
        const double x = i * kCellSize;
        // Lines that cross the centre cell are drawn as two pieces, above and below it, so nothing
        // is drawn across the cell's inside.
        if (x >= centre.left() && x <= centre.right()) {
            context.drawLine(QPointF(x, 0.0), QPointF(x, centre.top()));
            context.drawLine(QPointF(x, centre.bottom()), QPointF(x, h));
        } else {
            context.drawLine(QPointF(x, 0.0), QPointF(x, h));
        }
    }
    const int horizontals = int(std::floor(h / kCellSize + 1.0)) + 1;
    for (int i = 0; i < horizontals; ++i) {
        const double y = i * kCellSize;
        if (y >= centre.top() && y <= centre.bottom()) {
            context.drawLine(QPointF(0.0, y), QPointF(centre.left(), y));
            context.drawLine(QPointF(centre.right(), y), QPointF(w, y));
        } else {
            context.drawLine(QPointF(0.0, y), QPointF(w, y));
        }
    }

    // One device pixel of black inside the centre cell's edge, white outside.
    const QRectF outer = centre.adjusted(-pixel, -pixel, pixel, pixel);
    // A 2-device-pixel pen straddles the rectangle's edge; clipping to that rectangle keeps only
    // its inner half, so each band is exactly one device pixel wide.
    context.save();
    context.setClipRect(outer, Qt::IntersectClip);
    context.setPen(QPen(Qt::white, 2.0 * pixel));
    context.setBrush(Qt::NoBrush);
    context.drawRect(outer);
    context.restore();
    context.save();
    context.setClipRect(centre, Qt::IntersectClip);
    context.setPen(QPen(Qt::black, 2.0 * pixel));
    context.setBrush(Qt::NoBrush);
    context.drawRect(centre);
    context.restore();
    context.restore();
}
