/*
 * Moves a keyboard cursor among a control's drawn parts and presses them. The control calls
 * focusIn, focusOut, keyPress and paint from its own events. Part facts are asked of
 * KZAccessibleParts each time, so the cursor m_part is checked with canTake before use, and
 * firstPart replaces it once its part is gone, disabled or hidden. Each move repaints the control
 * and, while it has the focus, scrolls the part into view and sends a focus event that names the
 * part as the accessible child.
 */
#include "KZPartKeyboard.h"

#include "KZAccessibleParts.h"

#include "platform/appkit/FocusRing.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <cstdlib>
#include <limits>

KZPartKeyboard::KZPartKeyboard(QWidget* control, KZAccessibleParts* parts)
    : m_control(control)
    , m_parts(parts)
{
}

bool KZPartKeyboard::isShowing() const
{
    return m_control && m_control->hasFocus() && canTake(m_part);
}

bool KZPartKeyboard::canTake(int part) const
{
    // A part can hold the keyboard only when it exists, is enabled and is shown; a null rectangle
    // means not shown.
    return part >= 0 && part < m_parts->accessiblePartCount() && m_parts->isAccessiblePartEnabled(part)
        && !m_parts->accessiblePartRect(part).isNull();
}

int KZPartKeyboard::firstPart() const
{
    // Preference: the first checked usable part, then the current one, then the first usable part;
    // -1 when no part is usable.
    const int count = m_parts->accessiblePartCount();
    for (int part = 0; part < count; ++part) {
        if (canTake(part) && m_parts->isAccessiblePartChecked(part))
            return part;
    }
    if (canTake(m_part))
        return m_part;
    for (int part = 0; part < count; ++part) {
        if (canTake(part))
            return part;
    }
    return -1;
}

bool KZPartKeyboard::focusIn()
{
    setPart(firstPart());
    return m_part >= 0;
}

void KZPartKeyboard::focusOut()
{
    if (m_control)
        m_control->update();
}

void KZPartKeyboard::setPart(int part)
{
    if (!m_control)
        return;
    m_part = canTake(part) ? part : firstPart();
    m_control->update();
    // Scrolling and announcing wait for the focus, so a part set while the control is unfocused
    // only changes the ring drawn later.
    if (m_control->hasFocus()) {
        scrollIntoView();
        announce();
    }
}

int KZPartKeyboard::nearestPart(int key) const
{
    if (!canTake(m_part))
        return firstPart();
    const QPoint from = m_parts->accessiblePartRect(m_part).center();
    int best = m_part;
    qint64 bestCost = std::numeric_limits<qint64>::max();
    for (int part = 0; part < m_parts->accessiblePartCount(); ++part) {
        if (part == m_part || !canTake(part))
            continue;
        const QPoint to = m_parts->accessiblePartRect(part).center();
        // How far the part lies the asked way, and how far off that line.
        int along = 0;
        int across = 0;
        switch (key) {
        case Qt::Key_Left: along = from.x() - to.x(); across = to.y() - from.y(); break;
        case Qt::Key_Right: along = to.x() - from.x(); across = to.y() - from.y(); break;
        case Qt::Key_Up: along = from.y() - to.y(); across = to.x() - from.x(); break;
        case Qt::Key_Down: along = to.y() - from.y(); across = to.x() - from.x(); break;
        default: return m_part;
        }
        // Parts level with or behind the current one are skipped; when none remain, best stays the
        // current part.
        if (along <= 0)
            continue;
        // A part straight in line wins over a nearer one off it.
        const qint64 cost = qint64(along) + 4 * qint64(std::abs(across));
        // From a centre at (50, 10), pressing Right, a part at (80, 10) costs 30 and one at (60,
        // 20) costs 10 + 4×10 = 50, so the farther, level part wins. The qint64 sum cannot
        // overflow on int coordinates.
        if (cost < bestCost) {
            bestCost = cost;
            best = part;
        }
    }
    return best;
}

bool KZPartKeyboard::keyPress(QKeyEvent* event)
{
    // Shift is let through, while a key held with Control, Alt or Meta is left to the control.
    if (!m_control || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        setPart(nearestPart(event->key()));
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!canTake(m_part))
            m_part = firstPart();
        if (canTake(m_part)) {
            // Held by a guard: the press may close the pop-up the control is in.
            const QPointer<QWidget> control = m_control;
            m_parts->pressAccessiblePart(m_part);
            if (control)
                control->update();
        }
        // The key is taken even when no part could be pressed.
        return true;
    default:
        return false;
    }
}

void KZPartKeyboard::paint(QPainter& painter) const
{
    if (isShowing() && platform::FocusRing::shows(m_control))
        platform::FocusRing::draw(painter, QRectF(m_parts->accessiblePartRect(m_part)));
}

void KZPartKeyboard::announce() const
{
    if (!canTake(m_part))
        return;
    // The child index equals the part index, matching the order in which the accessible list
    // registers its items.
    QAccessibleEvent event(m_control.data(), QAccessible::Focus);
    event.setChild(m_part);
    QAccessible::updateAccessibility(&event);
}

void KZPartKeyboard::scrollIntoView() const
{
    // A part scrolled out of sight is brought in, as a focused control is.
    for (QWidget* up = m_control->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || (area->widget() != m_control && !area->widget()->isAncestorOf(m_control)))
            continue;
        const QRect rect = m_parts->accessiblePartRect(m_part);
        const QPoint centre = m_control->mapTo(area->widget(), rect.center());
        // Margins of half the part's size plus 2 around its centre bring the whole part, with a
        // little room, into sight. Only the nearest enclosing scroll area that holds the control
        // is asked.
        area->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + 2, rect.height() / 2 + 2);
        return;
    }
}
