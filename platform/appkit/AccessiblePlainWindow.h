#pragma once

#include <QAccessibleWidget>

namespace platform {

// A window made of a plain widget (About, Preferences, a panel's content
// before it has a panel): a window to a screen reader, not a filler, for
// as long as it is a window. Put into another widget later, it is the
// plain part of that widget it has become, not a hidden window left there.
class AccessiblePlainWindow : public QAccessibleWidget {
public:
    explicit AccessiblePlainWindow(QWidget* widget);

    QAccessible::Role role() const override;
};

} // namespace platform
