/*
 * Base class shared by the tools: it subscribes each tool to controller key paths through lambdas
 * that forward changes to observeValueForKeyPath, copies the four shared settings into fields and
 * asks the document to refresh. It also keeps the redraw rectangle as the union of the newest and
 * previous areas, and offers canvas helpers for hit tests, pixel corners and access to the main
 * image.
 */
#include "SWTool.h"

#include "KZToolboxController.h"
#include "SWImageDataSource.h"
#include "SWToolEnvironment.h"

#include "platform/foundation/Geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <typeinfo>

SWTool::SWTool(KZToolboxController* controller)
    : m_toolboxController(controller)
{
    // A null controller gives width 0 and no observers.
    m_lineWidth = controller ? double(controller->lineWidth()) : 0.0;
    resetRedrawRect();
    for (const QString* key : {&KZToolboxController::kLineWidth, &KZToolboxController::kForegroundColor,
                               &KZToolboxController::kBackgroundColor, &KZToolboxController::kFillStyle})
        observeControllerKeyPath(*key);
}

SWTool::~SWTool()
{
    m_document = nullptr;
    // Removes the observers, whose lambdas capture this.
    if (m_toolboxController)
        m_toolboxController->removeObserver(this);
}

void SWTool::observeControllerKeyPath(const QString& keyPath)
{
    if (!m_toolboxController)
        return;
    // keyPath is captured by value, so the lambda outlives the caller's string.
    m_toolboxController->addObserver(this, keyPath,
                                     [this, keyPath](const QVariant& value) { observeValueForKeyPath(keyPath, value); });
}

void SWTool::observeValueForKeyPath(const QString& keyPath, const QVariant& newValue)
{
    if (keyPath == KZToolboxController::kLineWidth) {
        // Read as an integer, so any fraction of the width is dropped.
        setLineWidth(double(newValue.toLongLong()));
    } else if (keyPath == KZToolboxController::kForegroundColor) {
        setFrontColor(newValue.value<QColor>());
    } else if (keyPath == KZToolboxController::kBackgroundColor) {
        setBackColor(newValue.value<QColor>());
    } else if (keyPath == KZToolboxController::kFillStyle) {
        const qint64 v = newValue.toLongLong();
        // Each flag forces the other bit on before comparing with 17, so the other bit's state
        // does not change the result.
        setShouldFill((v | KZToolboxController::StrokeBit) == 17, (v | KZToolboxController::FillBit) == 17);
    } else {
        return;
    }
    // Unknown keys return early and cause no refresh.
    scheduleDocumentRefresh();
}

void SWTool::setShouldFill(bool fill, bool stroke)
{
    m_shouldFill = fill;
    m_shouldStroke = stroke;
}

void SWTool::resetRedrawRect()
{
    m_savedRect = QRectF(DBL_MAX, DBL_MAX, 0, 0);
    m_redrawRect = QRectF(DBL_MAX, DBL_MAX, 0, 0);
}

bool SWTool::isEqualToTool(const SWTool* other) const
{
    // Compares dynamic types: two tools of the same class are equal whatever their settings.
    return other && typeid(*this) == typeid(*other);
}

void SWTool::mouseHasMoved(const QPointF&, QMouseEvent*)
{
}

QRectF SWTool::addRectToRedrawRect(const QRectF& rect)
{
    // Joins the new area with the previous one so the old preview's pixels are redrawn too, then
    // widens the result by one pixel.
    m_redrawRect = platform::unionRect(rect, m_savedRect);
    m_savedRect = rect;
    m_redrawRect.setWidth(m_redrawRect.width() + 1);
    return m_redrawRect;
}

QRectF SWTool::addRedrawRectFromPoint(const QPointF& p, const QPointF& q)
{
    const double w = lineWidth();
    // The segment's box grown by half the line width plus one pixel.
    const auto trunc32 = [](double v) -> double {
        if (!std::isfinite(v))
            return 0.0;
        return double(int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX))));
    };
    // With p (10, 10), q (20, 15) and width 4: x and y are round(10 − 2 − 1) = 7, width 10 + 4 + 2
    // = 16, height 5 + 4 + 2 = 11.
    const QRectF r(std::round(std::min(p.x(), q.x()) - w / 2 - 1), std::round(std::min(p.y(), q.y()) - w / 2 - 1),
                   std::fabs(trunc32(p.x() - q.x())) + w + 2, std::fabs(trunc32(p.y() - q.y())) + w + 2);
    return addRectToRedrawRect(r);
}

QPainterPath SWTool::pathFromPoint(const QPointF&, const QPointF&)
{
    return m_path;
}

void SWTool::handleKeyDown(QKeyEvent*)
{
}

void SWTool::scheduleDocumentRefresh()
{
    if (m_document)
        m_document->scheduleRefreshDisplay();
}

bool SWTool::pointLiesOnCanvas(const QPointF& point, const SWImageDataSource* dataSource)
{
    if (!dataSource)
        return false;
    const QRectF canvas = dataSource->drawableRect();
    // Half-open: a point on the right or bottom edge lies off the canvas.
    return point.x() >= canvas.left() && point.y() >= canvas.top() && point.x() < canvas.right() &&
           point.y() < canvas.bottom();
}

QPointF SWTool::pixelUnder(const QPointF& point)
{
    return QPointF(std::floor(point.x()), std::floor(point.y()));
}

void SWTool::keepMainImage(SWImageDataSource* dataSource)
{
    // Picture and marks are kept together, so writes through writeKeptMainImage reach the matching
    // marks.
    m_mainImage = dataSource ? &dataSource->mainImage() : nullptr;
    m_mainMarks = dataSource ? &dataSource->mainImageMarks() : nullptr;
}
