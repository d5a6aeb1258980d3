#pragma once

#include "SWDraggedShapeTool.h"

#include <QColor>

// The ellipse ("Ellipse"): the oval in the rectangle dragged from the press
// point, filled and outlined by the fill style, never anti-aliased. Shift
// makes it a circle. Previewed in the buffer image, drawn once more into the
// picture at the mouse-up.
class SWEllipseTool : public SWDraggedShapeTool {
public:
    explicit SWEllipseTool(KZToolboxController* controller);

    QCursor cursor() override { return QCursor(Qt::CrossCursor); }
    QString description() const override { return QStringLiteral("Ellipse"); }
    QPainterPath pathFromPoint(const QPointF& from, const QPointF& to) override;
    bool shouldShowFillOptions() const override { return true; }

protected:
    void takeColors() override;
    void paintShape(QImage& image, const QPainterPath& oval) override;

private:
    QColor m_secondaryColor;
};
