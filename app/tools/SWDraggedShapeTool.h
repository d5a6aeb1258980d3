#pragma once

#include "SWDrawnArea.h"
#include "SWTool.h"

#include <QColor>
#include <QPen>

#include <utility>

// A shape dragged out from the press point (the line and the ellipse):
// previewed in the buffer image while the mouse is down and drawn once more
// into the picture at the mouse-up, where the undo history learns of it.
class SWDraggedShapeTool : public SWTool {
public:
    using SWTool::SWTool;

    void performDrawAtPoint(const QPointF& point, SWImageDataSource* dataSource, int phase,
                            QMouseEvent* event) override;

protected:
    // The colours of the gesture, taken at the press.
    virtual void takeColors();
    // Paints the shape built by pathFromPoint() into image (not null).
    virtual void paintShape(QImage& image, const QPainterPath& shape) = 0;

    // Starts m_path afresh at the current line width; the two ends that
    // shape it, moved onto pixel centres for thin outlines.
    std::pair<QPointF, QPointF> startPath(const QPointF& from, const QPointF& to);
    // Butt caps and mitred joins, as a plain stroke of a path has them.
    QPen outlinePen() const;

    QColor m_primaryColor;
    double m_pathWidth = 0.0;

private:
    SWDrawnArea m_bufferRecord;
};
