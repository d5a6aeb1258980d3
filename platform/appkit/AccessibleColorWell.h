#pragma once

#include <QAccessibleWidget>

namespace platform {

class ColorWell;

// A colour well as a screen reader meets it: a button that is pressed to
// open the colour panel for it (checked while it is the active well),
// described by the colour it holds.
class AccessibleColorWell : public QAccessibleWidget {
public:
    explicit AccessibleColorWell(ColorWell* well);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ColorWell* well() const;
};

} // namespace platform
