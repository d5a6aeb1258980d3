#include "SWCenteringClipView.h"

#include "SWScalingScrollView.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QScopedValueRollback>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
// The blur spreads like a Gaussian whose deviation is half the radius.
constexpr double kShadowSigma = SWCenteringClipView::kShadowBlurRadius / 2;
// Beyond three deviations the shadow is below a level of 1/255.
const int kShadowReach = int(std::ceil(3 * kShadowSigma)) + 1;

// The share of a Gaussian of deviation kShadowSigma that lies below t.
// Plain arithmetic (a rational approximation of the error function, off by
// less than 3e-7, far below one level in 255): the shadow is worked out for
// every exposed column and row, and needs nothing of the maths library.
double shareBelow(double t)
{
    const double u = std::abs(t) / (kShadowSigma * std::numbers::sqrt2);
    const double p = 1
        + u * (0.0705230784 + u * (0.0422820123 + u * (0.0092705272 + u * (0.0001520143 + u * (0.0002765672 + u * 0.0000430638)))));
    double tail = 1 / p; // 1 - erf(u) is p to the power -16
    for (int square = 0; square < 4; ++square)
        tail *= tail;
    return t < 0 ? 0.5 * tail : 1 - 0.5 * tail;
}

// Share of a blurred line from `low` to `high` that covers x.
double blurredSpan(double x, double low, double high)
{
    return shareBelow(x - low) - shareBelow(x - high);
}
} // namespace

SWCenteringClipView::SWCenteringClipView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setAutoFillBackground(false);
    // Every pixel is painted below: nothing needs clearing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SWCenteringClipView::~SWCenteringClipView() = default;

void SWCenteringClipView::setBgImagePattern(const QImage& pattern)
{
    m_bgImagePattern = pattern;
    update();
}

QWidget* SWCenteringClipView::documentView() const
{
    const auto* scrollView = qobject_cast<const SWScalingScrollView*>(parentWidget());
    return scrollView ? scrollView->documentView() : nullptr;
}

double SWCenteringClipView::actualMagnification() const
{
    const auto* scrollView = qobject_cast<const SWScalingScrollView*>(parentWidget());
    return scrollView ? scrollView->actualMagnification() : 1.0;
}

double SWCenteringClipView::shadowAlpha(const QRectF& sheet, const QPointF& point)
{
    const QRectF shadow = sheet.translated(kShadowOffset);
    return blurredSpan(point.x(), shadow.left(), shadow.right()) *
           blurredSpan(point.y(), shadow.top(), shadow.bottom());
}

void SWCenteringClipView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // The surround, from the bottom edge up.
    const QColor surround = QColor::fromRgbF(float(kSurroundWhite), float(kSurroundWhite), float(kSurroundWhite));
    QLinearGradient gradient(0, height(), 0, 0);
    gradient.setColorAt(0, surround);
    gradient.setColorAt(1, surround);
    painter.fillRect(event->rect(), gradient);
    QWidget* sheetView = documentView();
    if (!sheetView || !sheetView->isVisible() || sheetView->geometry().isEmpty())
        return;
    const QRect sheet = sheetView->geometry();
    drawShadow(painter, event->region(), sheet);
    drawSheet(painter, sheet);
}

void SWCenteringClipView::drawSheet(QPainter& painter, const QRect& sheet) const
{
    // The tile follows the zoom like the canvas does: one pattern pixel to
    // one canvas pixel.
    if (m_bgImagePattern.isNull()) {
        painter.fillRect(sheet, Qt::white);
        return;
    }
    QBrush tiles(m_bgImagePattern);
    const double scale = actualMagnification();
    tiles.setTransform(QTransform(scale, 0, 0, scale, sheet.x(), sheet.y()));
    painter.fillRect(sheet, tiles);
}

void SWCenteringClipView::drawShadow(QPainter& painter, const QRegion& exposed, const QRect& sheet) const
{
    // Only the band around the sheet shows: the sheet covers the rest.
    const QRect reach = sheet.translated(kShadowOffset.toPoint())
                            .adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach);
    const QRegion band = (exposed & reach) - QRegion(sheet);
    const double ratio = devicePixelRatioF();
    const QRectF sheetF(sheet);
    std::vector<double> columns;
    for (const QRect& area : band) {
        const QSize size = (QSizeF(area.size()) * ratio).toSize();
        if (size.isEmpty())
            continue;
        QImage shade(size, QImage::Format_ARGB32_Premultiplied);
        if (shade.isNull())
            continue;
        shade.setDevicePixelRatio(ratio);
        const QRectF shadow = sheetF.translated(kShadowOffset);
        // Device pixel centres, in the clip view's coordinates.
        columns.resize(size_t(size.width()));
        for (int i = 0; i < size.width(); ++i)
            columns[size_t(i)] = blurredSpan(area.x() + (i + 0.5) / ratio, shadow.left(), shadow.right());
        for (int row = 0; row < size.height(); ++row) {
            const double weight = blurredSpan(area.y() + (row + 0.5) / ratio, shadow.top(), shadow.bottom());
            auto* pixels = reinterpret_cast<QRgb*>(shade.scanLine(row));
            for (int i = 0; i < size.width(); ++i)
                pixels[i] = QRgb(weight * columns[size_t(i)] * 255.0 + 0.5) << 24;
        }
        painter.drawImage(area.topLeft(), shade);
    }
}

namespace {
// The same drag event, addressed to the canvas in its own widget coordinates.
template <typename Event>
void forwardDrag(QWidget* from, QWidget* to, Event* event, bool& forwarding)
{
    if (forwarding) {
        event->ignore();
        return;
    }
    const QScopedValueRollback<bool> guard(forwarding, true);
    const QPointF position = to->mapFrom(from, event->position());
    Event forwarded(position.toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                    event->modifiers());
    // Straight to the canvas's own handler: sent through the application,
    // an event the canvas ignores would travel up to its parent, this view.
    static_cast<QObject*>(to)->event(&forwarded);
    event->setDropAction(forwarded.dropAction());
    event->setAccepted(forwarded.isAccepted());
}

bool overCanvas(QWidget* canvas, const QPointF& position)
{
    return canvas && canvas->isVisible() && QRectF(canvas->geometry()).contains(position);
}
} // namespace

void SWCenteringClipView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering the clip view is entering the drag's way to the canvas: the
    // moves that follow decide where a drop is taken.
    QWidget* canvas = documentView();
    if (!canvas) {
        event->ignore();
        return;
    }
    forwardDrag(this, canvas, event, m_forwardingDrag);
}

void SWCenteringClipView::dragMoveEvent(QDragMoveEvent* event)
{
    QWidget* canvas = documentView();
    if (!overCanvas(canvas, event->position())) {
        event->ignore();
        return;
    }
    forwardDrag(this, canvas, event, m_forwardingDrag);
}

void SWCenteringClipView::dropEvent(QDropEvent* event)
{
    QWidget* canvas = documentView();
    if (!overCanvas(canvas, event->position())) {
        event->ignore();
        return;
    }
    if (m_forwardingDrag) {
        event->ignore();
        return;
    }
    const QScopedValueRollback<bool> guard(m_forwardingDrag, true);
    const QPointF position = canvas->mapFrom(this, event->position());
    QDropEvent forwarded(position, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
    static_cast<QObject*>(canvas)->event(&forwarded);
    event->setDropAction(forwarded.dropAction());
    event->setAccepted(forwarded.isAccepted());
}
