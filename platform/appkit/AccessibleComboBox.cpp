/*
 * Wraps a QComboBox for screen readers. Its name comes from the accessible name, then a buddy
 * label, then the current text, and its value and description fall back to the chosen text. The
 * popup's list view is its only child, and only while visible: childCount, child, indexOfChild and
 * childAt all check listShows. The press and show-menu actions both toggle that list.
 */
#include "AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace platform {

AccessibleComboBox::AccessibleComboBox(QComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

QComboBox* AccessibleComboBox::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

bool AccessibleComboBox::listShows() const
{
    // The view may be null; the list counts as shown only while visible.
    return comboBox()->view() && comboBox()->view()->isVisible();
}

QString AccessibleComboBox::labelText(const QWidget* widget)
{
    if (!widget || !widget->window())
        return QString();
    // The first label in the same window whose buddy is this widget gives the text.
    for (const QLabel* label : widget->window()->findChildren<QLabel*>()) {
        if (label->buddy() != widget)
            continue;
        QString text = label->text();
        // Mnemonic markers go and doubled ampersands stay as one: "&Size && Colour:" comes out as
        // "Size & Colour" after trimming and dropping the colon.
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        text = text.trimmed();
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text;
    }
    return QString();
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    QComboBox* box = comboBox();
    switch (t) {
    case QAccessible::Name:
        if (!box->accessibleName().isEmpty())
            return box->accessibleName();
        if (const QString label = labelText(box); !label.isEmpty())
            return label;
        // With neither an accessible name nor a label, the current text names the box.
        return box->currentText();
    case QAccessible::Value:
        // For an editable box, the line edit's text, which can differ from the current item while
        // the user types.
        return box->isEditable() && box->lineEdit() ? box->lineEdit()->text() : box->currentText();
    case QAccessible::Description:
        // The choice, heard after the name, where nothing else describes
        // the box: its list is not in the tree while closed.
        if (box->accessibleDescription().isEmpty())
            return text(QAccessible::Value);
        return box->accessibleDescription();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleComboBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // Expanded tracks whether the list is visible.
    s.expanded = listShows();
    s.editable = comboBox()->isEditable();
    return s;
}

int AccessibleComboBox::childCount() const
{
    return listShows() ? 1 : 0;
}

QAccessibleInterface* AccessibleComboBox::child(int index) const
{
    return index == 0 && listShows() ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const
{
    return child && listShows() && child->object() == comboBox()->view() ? 0 : -1;
}

QAccessibleInterface* AccessibleComboBox::childAt(int x, int y) const
{
    // Only the open list can be hit, and only inside its rectangle.
    QAccessibleInterface* list = child(0);
    return list && list->rect().contains(x, y) ? list : nullptr;
}

QStringList AccessibleComboBox::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleComboBox::doAction(const QString& actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction()) {
        // Both actions toggle: an open list closes and a closed one opens.
        if (listShows())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

} // namespace platform
