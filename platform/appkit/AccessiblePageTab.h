#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace platform {

// A checkable button that shows one page of a window among others (a pane
// of the preferences): a page tab to a screen reader, "selected" while its
// page shows, pressed to show it.
class AccessiblePageTab : public QAccessibleWidget {
public:
    explicit AccessiblePageTab(QAbstractButton* button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Marks the button as a page tab for the program's accessibility
    // factory (AccessibleWidgetFactory); an interface made for it before
    // is replaced.
    static void mark(QAbstractButton* button);
    static bool isMarked(const QObject* object);

private:
    QAbstractButton* button() const;
};

} // namespace platform
