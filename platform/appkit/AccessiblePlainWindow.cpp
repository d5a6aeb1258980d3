#include "AccessiblePlainWindow.h"

namespace platform {

AccessiblePlainWindow::AccessiblePlainWindow(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Window)
{
}

QAccessible::Role AccessiblePlainWindow::role() const
{
    // What the toolkit makes of a plain widget that is no window.
    return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
}

} // namespace platform
