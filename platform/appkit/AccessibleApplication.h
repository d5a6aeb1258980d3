#pragma once

#include <QAccessibleApplication>
#include <QObjectList>

namespace platform {

// The program at the root of the accessibility tree. Its children are the
// windows the user can see: a dialog that was closed but is kept for the
// next time (a sheet, the font panel) is hidden, not gone, and would
// otherwise stay in the tree with everything in it, its last focused item
// still marked as focused, for a screen reader to read out.
class AccessibleApplication : public QAccessibleApplication {
public:
    // Makes this the program's root, once; before the first window is shown.
    static void install();

    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* child(int index) const override;

private:
    static QObjectList shownWindows();
};

} // namespace platform
