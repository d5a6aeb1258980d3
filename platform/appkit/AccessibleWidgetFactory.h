#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace platform {

// The program's own accessible interfaces for widgets the toolkit presents
// poorly: a window made of a plain widget (a "filler" to a screen reader)
// is a window, every combo box is an AccessibleComboBox, a colour well is an
// AccessibleColorWell, and buttons marked as page tabs are AccessiblePageTab.
class AccessibleWidgetFactory {
public:
    // Installs the factory, once; before the first window is shown.
    static void install();

    static QAccessibleInterface* create(const QString& className, QObject* object);
};

} // namespace platform
