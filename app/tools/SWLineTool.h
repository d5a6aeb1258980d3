#pragma once

#include "SWDraggedShapeTool.h"

// The straight line ("Line"): previewed in the buffer image while the mouse
// is down and drawn once more into the picture at the mouse-up. Shift snaps
// it to horizontal, vertical or a 45-degree diagonal.
class SWLineTool : public SWDraggedShapeTool {
public:
    explicit SWLineTool(KZToolboxController* controller);

    QCursor cursor() override { return QCursor(Qt::CrossCursor); }
    QString description() const override { return QStringLiteral("Line"); }
    QPainterPath pathFromPoint(const QPointF& from, const QPointF& to) override;

    double pathWidth() const { return m_pathWidth; }

protected:
    void paintShape(QImage& image, const QPainterPath& line) override;
};
