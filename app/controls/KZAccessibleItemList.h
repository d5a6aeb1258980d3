#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVector>

class KZAccessibleParts;

// A control that draws its own parts, in the accessibility tree: its
// children are its parts (KZAccessibleItem), made when first asked for and
// made anew when the number of parts changes.
class KZAccessibleItemList : public QAccessibleWidget {
public:
    KZAccessibleItemList(QWidget* control, QAccessible::Role role);
    ~KZAccessibleItemList() override;

    // Registers, once, the factory that gives every widget declaring
    // KZAccessibleParts its list. Controls call it when they are made.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The part that holds the keyboard, while the control has the focus.
    QAccessibleInterface* focusChild() const override;

private:
    KZAccessibleParts* parts() const;
    void syncChildren() const;
    mutable QVector<QAccessible::Id> m_children;
};
