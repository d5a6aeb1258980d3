#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

class KZAccessibleParts;

// One part of a control (a segment, a matrix cell) in the accessibility
// tree: a checkable button with its own extents that can be pressed. The
// control draws its parts itself, so they have no widgets of their own;
// everything is asked of the control's KZAccessibleParts while it lives.
class KZAccessibleItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    KZAccessibleItem(QWidget* control, int part);

    int part() const { return m_part; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The control's parts while the control lives and still has this part;
    // null once it is gone (or being destroyed) or has fewer parts.
    KZAccessibleParts* parts() const;

    QPointer<QWidget> m_control;
    int m_part;
};
