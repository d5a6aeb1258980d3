#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace platform {

// A combo box as a screen reader meets it: named for what it chooses (its
// accessible name, else the label that names it), with the chosen item as
// its value and, unless it has a description of its own, its description;
// its list is in the tree only while it is open, so a closed box leaves no
// items behind for a reader to come across.
class AccessibleComboBox : public QAccessibleWidget {
public:
    explicit AccessibleComboBox(QComboBox* box);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // The text of the label whose buddy the widget is, without its
    // mnemonic and closing colon; empty when no label names it.
    static QString labelText(const QWidget* widget);

private:
    QComboBox* comboBox() const;
    bool listShows() const;
};

} // namespace platform
