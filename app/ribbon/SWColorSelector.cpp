/*
 * Shows the front and back colours as two overlapping SWColorWells, with a small button that swaps
 * them. Mouse entry and movement reach hoverAt, which marks at most one well as hovered and
 * repaints both. Any SWColorSet notification also repaints them, whichever well posted it. The
 * swap goes through setColor, so each well announces its new colour.
 */
#include "SWColorSelector.h"

#include "KZTexturalButton.h"
#include "SWColorWell.h"

#include "platform/appkit/ImageResource.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/foundation/NotificationCenter.h"

#include <QEnterEvent>
#include <QMouseEvent>

SWColorSelector::SWColorSelector(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Color"));
    setAccessibleDescription(QStringLiteral("Front and back colours"));
    // The front well first: the keyboard visits it first, as the eye does,
    // and an order of creation stays when the selector moves to another
    // window, where one set by hand would not. Raised, it lies over the
    // back one. Their first colours are no change to announce.
    m_frontWell = new SWColorWell(this);
    m_frontWell->setAccessibleName(QStringLiteral("Front Color"));
    m_frontWell->setGeometry(0, 0, kWellSide, kWellSide);
    m_frontWell->showColor(Qt::black);
    m_backWell = new SWColorWell(this);
    m_backWell->setAccessibleName(QStringLiteral("Back Color"));
    // The back well is offset by half a side in both directions, so only its lower right part
    // shows beside the front well.
    m_backWell->setGeometry(kWellSide / 2, kWellSide / 2, kWellSide, kWellSide);
    m_backWell->showColor(Qt::white);
    m_frontWell->raise();

    m_switchButton = new KZTexturalButton(QStringLiteral("btn_color"), 1, this);
    const QList<QImage> arrows = platform::ImageResource::load(QStringLiteral("switchcolors"));
    if (!arrows.isEmpty())
        m_switchButton->setImage(arrows.last());
    m_switchButton->setImagePosition(1);
    m_switchButton->setAccessibleName(QStringLiteral("Switch Colors"));
    m_switchButton->setAccessibleDescription(QStringLiteral("Swap the front and back colours"));
    // The 12-pixel button sits level with the top of the front well, 2 pixels to its right.
    m_switchButton->setGeometry(kWellSide + 2, 0, 12, 12);
    m_switchButton->setTarget(this);
    m_switchButton->setAction(QStringLiteral("switchColor:"));
    // Registers a responder action under the same name the button sends, so a click reaches
    // switchColor.
    platform::Responder::addAction(QStringLiteral("switchColor:"), [this](QObject* sender) { switchColor(sender); });

    // The tracking area is built from the selector's rectangle as it is at this moment.
    platform::TrackingArea::addToView(this, new platform::TrackingArea(QRectF(rect()), kTrackingOptions, this));
    // With no sender given, the selector hears SWColorSet from every well; the destructor's
    // removeObserver ends this.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, SWColorWell::kColorSetNotification, nullptr,
        [this](const platform::Notification&) { updateWells(nullptr); });
}

SWColorSelector::~SWColorSelector()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

QSize SWColorSelector::sizeHint() const
{
    // The width is the back well's right edge plus the 2-pixel gap; the height is the back well's
    // bottom edge.
    return QSize(kWellSide + kWellSide / 2 + 2, kWellSide + kWellSide / 2);
}

void SWColorSelector::mouseEntered(QEvent* event)
{
    if (event && event->type() == QEvent::Enter)
        hoverAt(static_cast<QEnterEvent*>(event)->position().toPoint());
    else if (event && event->type() == QEvent::MouseMove)
        mouseMoved(static_cast<QMouseEvent*>(event));
}

void SWColorSelector::mouseMoved(QMouseEvent* event)
{
    if (event)
        hoverAt(event->position().toPoint());
}

void SWColorSelector::hoverAt(const QPoint& location)
{
    if (!m_frontWell || !m_backWell)
        return;
    // The front well is tested first because it lies on top: a point inside both wells marks only
    // the front one.
    if (m_frontWell->geometry().contains(location)) {
        m_frontWell->setIsHovered(true);
        m_backWell->setIsHovered(false);
    } else {
        m_backWell->setIsHovered(m_backWell->geometry().contains(location));
        m_frontWell->setIsHovered(false);
    }
    // Both wells are repainted, because a hover mark may just have moved from one to the other.
    updateWells(this);
}

void SWColorSelector::mouseExited(QEvent*)
{
    if (m_frontWell)
        m_frontWell->setIsHovered(false);
    if (m_backWell)
        m_backWell->setIsHovered(false);
    updateWells(this);
}

void SWColorSelector::mouseDown(QMouseEvent*)
{
    updateWells(this);
}

void SWColorSelector::mousePressEvent(QMouseEvent* event)
{
    mouseDown(event);
}

void SWColorSelector::updateWells(QObject*)
{
    if (m_frontWell)
        m_frontWell->update();
    if (m_backWell)
        m_backWell->update();
}

void SWColorSelector::switchColor(QObject*)
{
    if (!m_frontWell || !m_backWell)
        return;
    // Both colours are read before either is set; setting the back well first would otherwise lose
    // the front colour. Each setColor posts SWColorSet, so observers hear the swap twice.
    const QColor front = m_frontWell->color();
    const QColor back = m_backWell->color();
    m_backWell->setColor(front);
    m_frontWell->setColor(back);
    updateWells(this);
}
