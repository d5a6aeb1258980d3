/*
 * Presents one drawn part of a control to the accessibility layer as a leaf button that can be
 * pressed. Every answer is read live from the control's KZAccessibleParts through parts(). An item
 * therefore follows changes to its part's name, state or place, and turns blank and invalid once
 * the control dies or its part count drops to its index or below. Rectangles are turned from the
 * control's coordinates into screen coordinates, and the one action, Qt's press, is handed back to
 * the control's own press handler.
 */
#include "KZAccessibleItem.h"

#include "KZAccessibleParts.h"

#include <QAccessible>
#include <QWindow>

KZAccessibleItem::KZAccessibleItem(QWidget* control, int part)
    : m_control(control)
    , m_part(part)
{
}

KZAccessibleParts* KZAccessibleItem::parts() const
{
    // Asked anew each time: while the control is being destroyed its parts
    // side is already gone, and the cast then finds nothing.
    auto* parts = dynamic_cast<KZAccessibleParts*>(m_control.data());
    return parts && m_part < parts->accessiblePartCount() ? parts : nullptr;
}

bool KZAccessibleItem::isValid() const
{
    return parts();
}

QWindow* KZAccessibleItem::window() const
{
    // The handle of the control's top-level window; null once the control is gone.
    return m_control ? m_control->window()->windowHandle() : nullptr;
}

QAccessibleInterface* KZAccessibleItem::parent() const
{
    return m_control ? QAccessible::queryAccessibleInterface(m_control) : nullptr;
}

QString KZAccessibleItem::text(QAccessible::Text t) const
{
    KZAccessibleParts* p = parts();
    if (!p)
        return QString();
    if (t == QAccessible::Name)
        return p->accessiblePartName(m_part);
    if (t == QAccessible::Description)
        return p->accessiblePartDescription(m_part);
    return QString();
}

QRect KZAccessibleItem::rect() const
{
    KZAccessibleParts* p = parts();
    if (!p)
        return QRect();
    const QRect local = p->accessiblePartRect(m_part);
    if (local.isNull())
        return QRect();
    // Accessible rectangles are in screen coordinates: a part at (10, 4) sized 30×20, in a control
    // whose origin lies at (200, 100) on screen, becomes (210, 104) sized 30×20.
    return QRect(m_control->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role KZAccessibleItem::role() const
{
    KZAccessibleParts* p = parts();
    // Button when the parts are gone, the same as the default part role.
    return p ? p->accessiblePartRole() : QAccessible::Button;
}

QAccessible::State KZAccessibleItem::state() const
{
    QAccessible::State s;
    KZAccessibleParts* p = parts();
    if (!p)
        return s;
    // Tabs report selection and other parts report a checked state, both read from
    // isAccessiblePartChecked.
    if (p->accessiblePartRole() == QAccessible::PageTab) {
        s.selectable = true;
        s.selected = p->isAccessiblePartChecked(m_part);
    } else {
        s.checkable = true;
        s.checked = p->isAccessiblePartChecked(m_part);
    }
    s.disabled = !m_control->isEnabled() || !p->isAccessiblePartEnabled(m_part);
    s.invisible = !m_control->isVisible();
    s.focusable = m_control->focusPolicy() & Qt::TabFocus;
    // Only the part that holds the keyboard is focused, and only while the control itself has the
    // focus.
    s.focused = m_control->hasFocus() && p->accessibleKeyPart() == m_part;
    return s;
}

void* KZAccessibleItem::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList KZAccessibleItem::actionNames() const
{
    return {pressAction()};
}

void KZAccessibleItem::doAction(const QString& actionName)
{
    KZAccessibleParts* p = parts();
    // A disabled part is not pressed, as a click on it would not be.
    if (p && actionName == pressAction() && m_control->isEnabled() && p->isAccessiblePartEnabled(m_part))
        p->pressAccessiblePart(m_part);
}
