/*
 * Gives buttons that select a page an interface as a page tab. mark sets a dynamic property that
 * isMarked tests, and drops any interface made earlier so that the next query builds an
 * AccessiblePageTab. The name falls back to the button's text, or its tool button's action text,
 * without mnemonics; the description falls back to the tool tip. Selection follows the checked
 * state, and press clicks the button while it is enabled.
 */
#include "AccessiblePageTab.h"

#include <QAbstractButton>
#include <QAction>
#include <QRegularExpression>
#include <QToolButton>

namespace platform {

namespace {
// The dynamic property name that mark writes and isMarked reads.
const char* const kPageTabProperty = "accessiblePageTab";
} // namespace

AccessiblePageTab::AccessiblePageTab(QAbstractButton* button)
    : QAccessibleWidget(button, QAccessible::PageTab)
{
}

void AccessiblePageTab::mark(QAbstractButton* button)
{
    if (!button)
        return;
    button->setProperty(kPageTabProperty, true);
    // The toolkit may have made the button's interface already (as soon as
    // the button got its text, while a client listens): it goes, and the
    // factory makes the next.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
    // Only an interface of another kind is deleted; marking the same button twice keeps the
    // existing page tab.
    if (made && !dynamic_cast<AccessiblePageTab*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

bool AccessiblePageTab::isMarked(const QObject* object)
{
    // Both the property and being a QAbstractButton are required, so the property set on another
    // kind of object has no effect.
    return object && object->property(kPageTabProperty).toBool() && qobject_cast<const QAbstractButton*>(object);
}

QAbstractButton* AccessiblePageTab::button() const
{
    return static_cast<QAbstractButton*>(widget());
}

QString AccessiblePageTab::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && button()->accessibleName().isEmpty()) {
        // A tool button of a tool bar shows its action's text.
        QString name = button()->text();
        if (auto* tool = qobject_cast<QToolButton*>(button()); tool && tool->defaultAction())
            name = tool->defaultAction()->text();
        // Same mnemonic handling as for labels: "&General" becomes "General" and "&&" shows as
        // "&".
        name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    if (t == QAccessible::Description && button()->accessibleDescription().isEmpty())
        return button()->toolTip();
    return QAccessibleWidget::text(t);
}

QAccessible::State AccessiblePageTab::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    // Selected follows the checked state: an unchecked button reads as not selected.
    s.selected = button()->isChecked();
    return s;
}

QStringList AccessiblePageTab::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void AccessiblePageTab::doAction(const QString& actionName)
{
    if (actionName == pressAction()) {
        // On a disabled button the press does nothing but is still consumed.
        if (button()->isEnabled())
            button()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

} // namespace platform
