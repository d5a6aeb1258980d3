/*
 * Implements a colour-showing widget that, when activated, ties itself to the shared colour panel.
 * activate() gives the panel the well's colour, connects the panel's colorChanged signal back to
 * setColor() and brings the panel forward; deactivate() cuts that connection. A file-level list of
 * guarded pointers tracks the active wells, so an exclusive activation can deactivate the others.
 * A mouse release inside the widget, or Space, Return or Enter pressed without Ctrl, Alt or Meta,
 * goes through toggleActivation(). The destructor disconnects and leaves the list, so the panel's
 * signal no longer reaches the deleted well.
 */
#include "ColorWell.h"

#include "ColorPanel.h"
#include "FocusRing.h"

#include <QList>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace platform {

namespace {
// A function-local static, built on first use; a QPointer entry turns null if its well is
// destroyed while still listed.
QList<QPointer<ColorWell>>& activeWells()
{
    static QList<QPointer<ColorWell>> wells;
    return wells;
}
} // namespace

ColorWell::ColorWell(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

ColorWell::~ColorWell()
{
    QObject::disconnect(m_panelConnection);
    activeWells().removeAll(QPointer<ColorWell>(this));
}

void ColorWell::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorWell::activate(bool exclusive)
{
    if (exclusive) {
        // Copied: a deactivation may change the list.
        const QList<QPointer<ColorWell>> others = activeWells();
        for (const QPointer<ColorWell>& other : others) {
            // Null entries and this well are skipped. If this well is already active, the m_active
            // check below returns, so an exclusive call only deactivates the others.
            if (other && other != this)
                other->deactivate();
        }
    }
    if (m_active)
        return;
    m_active = true;
    activeWells().append(this);
    ColorPanel& panel = ColorPanel::shared();
    panel.setColor(m_color);
    m_panelConnection = connect(&panel, &ColorPanel::colorChanged, this, [this](const QColor& picked) {
        if (m_active)
            setColor(picked);
    });
    panel.orderFront();
    update();
}

void ColorWell::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    QObject::disconnect(m_panelConnection);
    activeWells().removeAll(QPointer<ColorWell>(this));
    update();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_active ? QColor(0x3b, 0x99, 0xfc) : QColor(Qt::gray));
    p.setBrush(m_color);
    p.drawRect(r.adjusted(3, 3, -3, -3));
    if (FocusRing::shows(this))
        FocusRing::draw(p, QRectF(rect()));
}

void ColorWell::mousePressEvent(QMouseEvent* event)
{
    // The press is remembered so the release can decide; a press with another button, or while
    // disabled, never toggles.
    m_pressed = event->button() == Qt::LeftButton && isEnabled();
    event->accept();
}

void ColorWell::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!rect().contains(event->position().toPoint()))
        return;
    toggleActivation();
}

void ColorWell::performClick()
{
    toggleActivation();
}

void ColorWell::toggleActivation()
{
    if (m_active)
        deactivate();
    else
        activate(true);
}

void ColorWell::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = event->key();
    if (plain && isEnabled() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (!event->isAutoRepeat())
            performClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace platform
