/*
 * Gives the application object an AccessibleApplication whose children are the visible top-level
 * windows. The list is rebuilt on each call of childCount, indexOfChild and child, so each answer
 * reflects the windows shown at that moment. Pop-ups, desktop windows and windows without an
 * accessible object are left out.
 */
#include "AccessibleApplication.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

namespace {
QAccessibleInterface* applicationFactory(const QString&, QObject* object)
{
    // Only qApp itself gets the interface; nullptr for anything else leaves that object to other
    // factories or the toolkit's default.
    return object && object == qApp ? new AccessibleApplication : nullptr;
}
} // namespace

void AccessibleApplication::install()
{
    // A static local's initializer runs once, so repeated install calls register the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(applicationFactory);
        return true;
    }();
    (void)installed;
}

QObjectList AccessibleApplication::shownWindows()
{
    QObjectList windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Pop-up menus stay out, as the toolkit leaves them out.
        if (!window->isVisible() || window->type() == Qt::Popup || window->type() == Qt::Desktop)
            continue;
        // Windows without a root interface or root object are skipped, keeping the list to objects
        // that child() can turn back into interfaces.
        if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object())
            windows.append(root->object());
    }
    return windows;
}

int AccessibleApplication::childCount() const
{
    return int(shownWindows().size());
}

int AccessibleApplication::indexOfChild(const QAccessibleInterface* child) const
{
    // -1 for a null child or one not among the shown windows, such as a hidden sheet.
    return child ? int(shownWindows().indexOf(child->object())) : -1;
}

QAccessibleInterface* AccessibleApplication::child(int index) const
{
    const QObjectList windows = shownWindows();
    return index >= 0 && index < windows.size() ? QAccessible::queryAccessibleInterface(windows.at(index)) : nullptr;
}

} // namespace platform
