/*
 * Presents a ColorWell as a checkable button whose checked state follows isActive. The press
 * action clicks the well; other actions go to the widget default.
 */
#include "AccessibleColorWell.h"

#include "ColorWell.h"

namespace platform {

AccessibleColorWell::AccessibleColorWell(ColorWell* well)
    : QAccessibleWidget(well, QAccessible::Button)
{
}

ColorWell* AccessibleColorWell::well() const
{
    return static_cast<ColorWell*>(widget());
}

QAccessible::State AccessibleColorWell::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    // Checked mirrors the well's active flag, not any button check state.
    s.checked = well()->isActive();
    return s;
}

QStringList AccessibleColorWell::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleColorWell::doAction(const QString& actionName)
{
    if (actionName == pressAction()) {
        // On a disabled well the press does nothing, yet it is still consumed and not passed to
        // the base.
        if (well()->isEnabled())
            well()->performClick();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

} // namespace platform
