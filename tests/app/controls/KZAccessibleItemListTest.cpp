/*
 * Checks that a widget which implements the KZAccessibleParts callbacks, once
 * KZAccessibleItemList::install() has run, is given an accessible list whose children are its
 * parts. The PartsRow control answers every callback from three public fields, so the tests change
 * count, chosen and disabledPart directly and read back the role, name, screen rect, checked and
 * disabled states, hit testing and the press action through the QAccessible interfaces. The second
 * test checks that items follow a changed count and that an item kept after its part or control
 * has gone answers nothing.
 */
#include "KZAccessibleItemList.h"
#include "KZAccessibleParts.h"

#include "ControlTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <gtest/gtest.h>

namespace {
// A control that draws a row of 20-pixel parts named "p0", "p1", ... and
// declares nothing else: that alone must put its parts in the tree.
class PartsRow : public QWidget, public KZAccessibleParts {
public:
    // Installed in the constructor, before any test asks QAccessible for the row's interface.
    PartsRow() { KZAccessibleItemList::install(); }

    QAccessible::Role accessiblePartsRole() const override { return QAccessible::List; }
    int accessiblePartCount() const override { return count; }
    QString accessiblePartName(int part) const override { return QStringLiteral("p%1").arg(part); }
    // Part n covers x 20n to 20n + 19 at the row's full height, so in a 24-pixel row part 1 is the
    // rect (20, 0, 20, 24).
    QRect accessiblePartRect(int part) const override { return QRect(part * 20, 0, 20, height()); }
    bool isAccessiblePartChecked(int part) const override { return part == chosen; }
    bool isAccessiblePartEnabled(int part) const override { return part != disabledPart; }
    // A press only records the part, which then reads back as checked through
    // isAccessiblePartChecked.
    void pressAccessiblePart(int part) override { chosen = part; }

    int count = 3;
    // -1 matches no part, since parts are numbered from 0.
    int chosen = -1;
    int disabledPart = -1;
};

void press(QAccessibleInterface* item)
{
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}
} // namespace

TEST(KZAccessibleItemList, ADeclaringControlListsItsPartsWithNamesExtentsAndPresses)
{
    auto* row = new PartsRow;
    ControlHost host(row, QRect(10, 10, 60, 24));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    // Item rects are in screen coordinates, so each expectation is offset by the row's global
    // origin.
    const QPoint origin = row->mapToGlobal(QPoint(0, 0));
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = list->child(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("p%1").arg(i));
        EXPECT_EQ(item->rect(), QRect(origin + QPoint(20 * i, 0), QSize(20, 24)));
        EXPECT_EQ(item->role(), QAccessible::Button);
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), i);
        // Hit testing 5 pixels into each part must give back the same item object.
        EXPECT_EQ(list->childAt(origin.x() + 20 * i + 5, origin.y() + 5), item);
    }

    press(list->child(1));
    EXPECT_EQ(row->chosen, 1);
    EXPECT_TRUE(list->child(1)->state().checked);
    EXPECT_FALSE(list->child(0)->state().checked);

    // A disabled part, or a disabled control, is not pressed.
    row->disabledPart = 2;
    EXPECT_TRUE(list->child(2)->state().disabled);
    press(list->child(2));
    // Part 2 is disabled, so pressing it leaves the choice at 1.
    EXPECT_EQ(row->chosen, 1);
    row->setEnabled(false);
    // With the whole control disabled, even the enabled part 0 is not pressed.
    press(list->child(0));
    EXPECT_EQ(row->chosen, 1);
}

TEST(KZAccessibleItemList, PartsFollowTheCountAndOutliveNoControl)
{
    auto* row = new PartsRow;
    auto host = std::make_unique<ControlHost>(row, QRect(10, 10, 60, 24));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(row);
    ASSERT_EQ(list->childCount(), 3);

    row->count = 5;
    // The count is read on each query, so changing the field alone gives five children.
    ASSERT_EQ(list->childCount(), 5);
    EXPECT_EQ(list->child(4)->text(QAccessible::Name), QStringLiteral("p4"));

    // An item kept by a screen reader across the control's end answers
    // nothing and presses nothing.
    const QAccessible::Id kept = QAccessible::uniqueId(list->child(4));
    row->count = 2;
    QAccessibleInterface* stale = QAccessible::accessibleInterface(kept);
    // The id may already be unregistered, in which case the lookup gives null and there is nothing
    // left to check.
    if (stale) {
        EXPECT_FALSE(stale->isValid());
        EXPECT_TRUE(stale->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(stale->rect().isNull());
        press(stale);
        EXPECT_EQ(row->chosen, -1);
    }
    EXPECT_EQ(list->childCount(), 2);

    QAccessibleInterface* item = list->child(1);
    const QAccessible::Id itemId = QAccessible::uniqueId(item);
    // Resetting the host ends the control; the kept item, if still registered, must be invalid,
    // without a window, and take a press without effect.
    host.reset();
    if (QAccessibleInterface* left = QAccessible::accessibleInterface(itemId)) {
        EXPECT_FALSE(left->isValid());
        EXPECT_TRUE(left->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(left->window(), nullptr);
        press(left);
    }
}
