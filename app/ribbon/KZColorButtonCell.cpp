#include "KZColorButtonCell.h"

#include <QPainter>
#include <QPolygonF>

KZColorButtonCell::KZColorButtonCell()
{
    // The cell's image gives the swatch its size and place; the colour is
    // drawn over it as the cell is painted (see drawImage).
    setImage(groundImage());
    setImagePosition(ImageOnly);
    if (identifier().isEmpty()) {
        setIdentifier(defaultIdentifier());
        // On/off, not momentary: a momentary skin never leaves its normal
        // look, so the active button and the chosen swatch could not show
        // that they are the chosen ones.
        constructWithCustomControlType(OnOff);
    }
}

void KZColorButtonCell::setColor(const QColor& color)
{
    m_color = color;
    setEnabled(color.isValid());
}

void KZColorButtonCell::setAlternateImage(const QImage&)
{
}

void KZColorButtonCell::drawColorBackgroundInBounds(QPainter& painter, const QRectF& bounds)
{
    const QPointF topLeft = bounds.topLeft(), topRight = bounds.topRight();
    const QPointF bottomLeft = bounds.bottomLeft(), bottomRight = bounds.bottomRight();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF({bottomLeft, topLeft, topRight}));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({bottomRight, bottomLeft, topRight}));
}

QImage KZColorButtonCell::groundImage()
{
    // What lies under the colour is the same for every colour: drawn once.
    static const QImage ground = [] {
        QImage image(kImageSide, kImageSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(6, 6, 32, 32), Qt::white);
        drawColorBackgroundInBounds(p, kWell);
        return image;
    }();
    return ground;
}

QImage KZColorButtonCell::colorImage(const QColor& color)
{
    QImage image = groundImage().copy();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(kWell, color.isValid() ? color : disabledControlTextColor());
    p.end();
    return image;
}

void KZColorButtonCell::drawImage(QPainter& painter, const QImage&, const QRectF& frame, QWidget* view)
{
    // The swatch's picture is made as it is painted and let go after: a
    // palette shows dozens of swatches, and a picture kept by each (or by
    // colour) held a third of a megabyte for as long as the window lived.
    // The cell has no alternate image: its colour shows in every state.
    ButtonCell::drawImage(painter, colorImage(m_color), frame, view);
}

void KZColorButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view)
{
    // The skinned cell lays its bezel down first itself; a second bezel
    // underneath would double the translucent hover and pressed layers.
    KZTexturalButtonCell::drawWithFrame(painter, frame, view);
}
