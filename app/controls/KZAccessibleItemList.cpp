/*
 * Lists the parts of a self-drawing control as the accessible children of its widget. A factory,
 * installed once with Qt's accessibility, gives this list to each widget that inherits
 * KZAccessibleParts. The list registers one KZAccessibleItem per part, in part order, so a child's
 * index equals its part index. Children are rebuilt lazily whenever a query finds that the part
 * count has changed.
 */
#include "KZAccessibleItemList.h"

#include "KZAccessibleItem.h"
#include "KZAccessibleParts.h"

namespace {
QAccessibleInterface* partsFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (auto* parts = dynamic_cast<KZAccessibleParts*>(widget))
        return new KZAccessibleItemList(widget, parts->accessiblePartsRole());
    return nullptr;
}
} // namespace

KZAccessibleItemList::KZAccessibleItemList(QWidget* control, QAccessible::Role role)
    : QAccessibleWidget(control, role)
{
}

KZAccessibleItemList::~KZAccessibleItemList()
{
    for (QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

void KZAccessibleItemList::install()
{
    // A function-local static runs its initializer once, so the repeated calls from each new
    // control register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(partsFactory);
        return true;
    }();
    (void)installed;
}

KZAccessibleParts* KZAccessibleItemList::parts() const
{
    return dynamic_cast<KZAccessibleParts*>(widget());
}

void KZAccessibleItemList::syncChildren() const
{
    KZAccessibleParts* p = parts();
    const int count = p ? p->accessiblePartCount() : 0;
    // Items hold only their index, so an unchanged count leaves each one correct; a count going
    // from 3 to 5 deletes all three items and registers five new ones.
    if (m_children.size() == count)
        return;
    for (QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
    m_children.clear();
    for (int i = 0; i < count; ++i)
        m_children << QAccessible::registerAccessibleInterface(new KZAccessibleItem(widget(), i));
}

int KZAccessibleItemList::childCount() const
{
    syncChildren();
    return m_children.size();
}

QAccessibleInterface* KZAccessibleItemList::child(int index) const
{
    syncChildren();
    return index >= 0 && index < m_children.size() ? QAccessible::accessibleInterface(m_children[index]) : nullptr;
}

int KZAccessibleItemList::indexOfChild(const QAccessibleInterface* child) const
{
    syncChildren();
    for (int i = 0; i < m_children.size(); ++i) {
        if (QAccessible::accessibleInterface(m_children[i]) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* KZAccessibleItemList::childAt(int x, int y) const
{
    syncChildren();
    for (int i = 0; i < m_children.size(); ++i) {
        QAccessibleInterface* item = QAccessible::accessibleInterface(m_children[i]);
        // Item rectangles are in screen coordinates, as is the point asked about.
        if (item && item->rect().contains(x, y))
            return item;
    }
    return nullptr;
}

QAccessibleInterface* KZAccessibleItemList::focusChild() const
{
    KZAccessibleParts* p = parts();
    if (!p || !widget()->hasFocus())
        return QAccessibleWidget::focusChild();
    // With no key part, child(-1) answers null.
    return child(p->accessibleKeyPart());
}
