// What a screen reader is told of the widgets the program's accessibility
// factory presents itself: windows of plain widgets, combo boxes, page-tab
// buttons and colour wells.
#include "platform/appkit/AccessiblePageTab.h"
#include "platform/appkit/AccessibleWidgetFactory.h"
#include "platform/appkit/ColorWell.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// The factory in place before any widget is made, as the program's
// application object puts it: an interface the toolkit made before stays
// the toolkit's for the widget's life.
class AccessibleWidgetFactoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::AccessibleWidgetFactory::install(); }
};

QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}
} // namespace

// A window made of a plain widget is a window, not a filler; a dialog stays
// a dialog.
TEST_F(AccessibleWidgetFactoryTest, APlainWidgetWindowIsAWindow)
{
    QWidget window(nullptr, Qt::Window);
    window.setWindowTitle(QStringLiteral("General"));
    QDialog dialog;
    QWidget inside(&window);
    EXPECT_EQ(accessible(&window)->role(), QAccessible::Window);
    EXPECT_EQ(accessible(&window)->text(QAccessible::Name), QStringLiteral("General"));
    EXPECT_EQ(accessible(&dialog)->role(), QAccessible::Dialog);
    EXPECT_NE(accessible(&inside)->role(), QAccessible::Window);

    // Made as a window, then put into another one hidden (a panel's
    // content before its panel): no hidden window is left in the tree.
    auto* content = new QWidget;
    content->setWindowTitle(QStringLiteral("Brush Chooser"));
    EXPECT_EQ(accessible(content)->role(), QAccessible::Window);
    content->setParent(&window);
    content->hide();
    EXPECT_EQ(accessible(content)->role(), QAccessible::Client);
}

// A combo box is named by its accessible name, else by the label that
// names it (without mnemonic and colon), never by its choice, which is its
// value and description; its list is in the tree only while it is open.
TEST_F(AccessibleWidgetFactoryTest, AComboBoxIsNamedForItsPurposeAndHasNoListWhileClosed)
{
    QWidget window;
    auto* form = new QFormLayout(&window);
    auto* labelled = new QComboBox;
    labelled->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG")});
    form->addRow(QStringLiteral("Save pictures &as:"), labelled);
    auto* named = new QComboBox;
    named->addItems({QStringLiteral("100%"), QStringLiteral("400%")});
    named->setAccessibleName(QStringLiteral("Zoom Level"));
    form->addRow(named);
    auto* bare = new QComboBox;
    bare->addItem(QStringLiteral("Percent"));
    form->addRow(bare);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* box = accessible(labelled);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Save pictures as"));
    EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("PNG"));
    EXPECT_EQ(box->text(QAccessible::Description), QStringLiteral("PNG"));
    EXPECT_EQ(accessible(named)->text(QAccessible::Name), QStringLiteral("Zoom Level"));
    named->setCurrentIndex(1);
    EXPECT_EQ(accessible(named)->text(QAccessible::Description), QStringLiteral("400%"));
    EXPECT_EQ(accessible(bare)->text(QAccessible::Name), QStringLiteral("Percent")) << "nothing else to go by";

    EXPECT_EQ(box->childCount(), 0);
    EXPECT_FALSE(box->state().expanded);
    box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelled->view()->isVisible(); }));
    EXPECT_TRUE(box->state().expanded);
    ASSERT_EQ(box->childCount(), 1);
    EXPECT_EQ(box->child(0)->object(), labelled->view());
    EXPECT_EQ(box->indexOfChild(box->child(0)), 0);
    labelled->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !labelled->view()->isVisible(); }));
    EXPECT_EQ(box->childCount(), 0);
    EXPECT_EQ(box->child(0), nullptr);
}

// A button marked as a page tab is one, selected while checked, and
// pressing it shows its page.
TEST_F(AccessibleWidgetFactoryTest, APageTabIsSelectedWhileItsPageShows)
{
    QToolButton button;
    auto* action = new QAction(QStringLiteral("&Advanced"), &button);
    action->setCheckable(true);
    button.setDefaultAction(action);
    platform::AccessiblePageTab::mark(&button);
    QAccessibleInterface* tab = accessible(&button);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), QStringLiteral("Advanced"));
    EXPECT_TRUE(tab->state().selectable);
    EXPECT_FALSE(tab->state().selected);
    EXPECT_FALSE(tab->state().checkable) << "no check box";
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(tab->state().selected);
}

// A colour well is a button: pressed, it opens the colour panel for itself.
TEST_F(AccessibleWidgetFactoryTest, AColourWellIsAButtonThatIsPressed)
{
    QWidget window;
    auto* well = new platform::ColorWell(&window);
    well->setAccessibleName(QStringLiteral("Front Color"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* button = accessible(well);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Front Color"));
    EXPECT_FALSE(button->state().checked);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(well->isActive());
    EXPECT_TRUE(button->state().checked);
    well->deactivate();
}
