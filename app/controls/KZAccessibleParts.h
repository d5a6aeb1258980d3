#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

// What a control that draws its own parts (segments, matrix cells) declares
// of them, so that each part shows in the accessibility tree as a pressable,
// checkable button that a screen reader or a test finds by its name. A
// control that inherits this gets its parts listed by KZAccessibleItemList
// (installed once with KZAccessibleItemList::install()), with no accessible
// classes of its own.
class KZAccessibleParts {
public:
    virtual ~KZAccessibleParts() = default;

    // The role of the control as the parts' container (a list, a tab list).
    virtual QAccessible::Role accessiblePartsRole() const = 0;
    // The role of each part: a button, checked while chosen; or a page tab,
    // selected while its page shows.
    virtual QAccessible::Role accessiblePartRole() const { return QAccessible::Button; }
    virtual int accessiblePartCount() const = 0;
    virtual QString accessiblePartName(int part) const = 0;
    virtual QString accessiblePartDescription(int) const { return QString(); }
    // In the control's own coordinates; a null rectangle for a part not shown.
    virtual QRect accessiblePartRect(int part) const = 0;
    virtual bool isAccessiblePartChecked(int part) const = 0;
    virtual bool isAccessiblePartEnabled(int) const { return true; }
    // What a click on the part does.
    virtual void pressAccessiblePart(int part) = 0;
    // The part that holds the keyboard while the control has the focus; -1
    // for none (a control that takes no focus).
    virtual int accessibleKeyPart() const { return -1; }
};
