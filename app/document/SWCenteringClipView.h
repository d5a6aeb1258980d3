#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

// The viewport of the zooming scroll view: paints the grey surround and a
// shadowed sheet under the canvas, filled with a tiled pattern (or white),
// which shows wherever the picture is transparent.
// Images dropped on the canvas arrive here, because the overlay in front of
// the canvas takes no drops, and are handed to the canvas; a drag over the
// surround is refused.
class SWCenteringClipView : public QWidget {
    Q_OBJECT
public:
    // The surround: a gradient whose two ends are the same calibrated white.
    static constexpr double kSurroundWhite = 0.88;
    // The sheet's shadow: black, moved right and down, blurred.
    static constexpr QPointF kShadowOffset{3, 3};
    static constexpr double kShadowBlurRadius = 15;

    explicit SWCenteringClipView(QWidget* parent = nullptr);
    ~SWCenteringClipView() override;

    QImage bgImagePattern() const { return m_bgImagePattern; }
    void setBgImagePattern(const QImage& pattern);

    // Opacity of the sheet's shadow at a point, for a sheet at `sheet`
    // (both in the clip view's coordinates).
    static double shadowAlpha(const QRectF& sheet, const QPointF& point);
    // Fills `sheet` (in the painter's coordinates) as the sheet under the
    // canvas: the tiled pattern from the sheet's corner, or white. A canvas
    // view that paints every pixel of its own draws this under its picture.
    void drawSheet(QPainter& painter, const QRect& sheet) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* documentView() const;
    double actualMagnification() const;
    void drawShadow(QPainter& painter, const QRegion& exposed, const QRect& sheet) const;

    QImage m_bgImagePattern;
    // Set while a drag event is handed to the canvas: one the canvas ignores
    // comes back up to its parent, this view, and must not be handed on again.
    bool m_forwardingDrag = false;
};
