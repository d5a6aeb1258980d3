/*
 * A colour well that posts SWColorSet around every press, release, click, deactivation and
 * setColor. It keeps an accessible description naming its colour, passes its mouse presses and
 * releases on to the view it sits in, and paints a rounded swatch over a hover or pressed image.
 */
#include "SWColorWell.h"

#include "KZColorWords.h"

#include "platform/appkit/ColorPanel.h"
#include "platform/appkit/FocusRing.h"
#include "platform/appkit/ImageResource.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

const QString SWColorWell::kColorSetNotification = QStringLiteral("SWColorSet");

namespace {
// The best representation for the screen (the last one loaded is the
// sharpest).
QImage bundleImage(const QString& name)
{
    const QList<QImage> images = platform::ImageResource::load(name);
    // Returns a null image when nothing loads; paintEvent then draws no image.
    return images.isEmpty() ? QImage() : images.last();
}
} // namespace

SWColorWell::SWColorWell(QWidget* parent)
    : platform::ColorWell(parent)
    , m_hovImage(bundleImage(QStringLiteral("hoveredwell")))
    , m_pressedImage(bundleImage(QStringLiteral("pressedwell")))
{
    // Moves over the well pass on to the selector that tracks the hover.
    setMouseTracking(true);
    // Describes the base class's starting colour, before any showColor call.
    describeColor();
}

void SWColorWell::describeColor()
{
    setAccessibleDescription(KZColorWords::name(color()));
}

void SWColorWell::showColor(const QColor& color)
{
    platform::ColorWell::setColor(color);
    describeColor();
}

void SWColorWell::performClick()
{
    // Posting before and after lets observers see the state both before and after the click's
    // effect.
    postColorSet();
    platform::ColorWell::performClick();
    postColorSet();
}

void SWColorWell::postColorSet()
{
    platform::NotificationCenter::defaultCenter().post(kColorSetNotification, nullptr);
}

void SWColorWell::setColor(const QColor& color)
{
    // The description is updated before the notification goes out, so observers find it current.
    showColor(color);
    postColorSet();
}

void SWColorWell::deactivate()
{
    postColorSet();
    platform::ColorWell::deactivate();
    platform::ColorPanel::shared().close();
}

void SWColorWell::passToSuperview(QMouseEvent* event)
{
    QWidget* superview = parentWidget();
    if (!superview)
        return;
    // Only the local position is mapped into the parent's coordinates; the scene and global
    // positions are kept. The event is delivered synchronously.
    QMouseEvent passed(event->type(), mapToParent(event->position()), event->scenePosition(),
                       event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(superview, &passed);
}

void SWColorWell::mousePressEvent(QMouseEvent* event)
{
    postColorSet();
    platform::ColorWell::mousePressEvent(event);
    // The well handles the press before the parent hears of it.
    passToSuperview(event);
}

void SWColorWell::mouseReleaseEvent(QMouseEvent* event)
{
    platform::ColorWell::mouseReleaseEvent(event);
    passToSuperview(event);
    postColorSet();
}

void SWColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Hovered, the swatch grows by one pixel on each side. Example: a 24 by 24 well shows a 16 by
    // 16 swatch, or 18 by 18 while hovered.
    const qreal inset = m_isHovered ? 3 : 4;
    QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The pressed image wins over the hover image while the well is active.
    const QImage& look = isActive() ? m_pressedImage : m_isHovered ? m_hovImage : QImage();
    if (!look.isNull())
        p.drawImage(QPointF(0, 0), look);
    // The half-pixel shift puts the 1-pixel grey outline on pixel centres, so it stays crisp.
    r.translate(0.5, 0.5);
    QPainterPath path;
    path.addRoundedRect(r, 4, 4);
    p.fillPath(path, color());
    p.strokePath(path, QPen(Qt::gray, 1.0));
    if (platform::FocusRing::shows(this))
        platform::FocusRing::draw(p, QRectF(rect()));
}
