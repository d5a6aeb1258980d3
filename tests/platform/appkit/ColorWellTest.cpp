/*
 * Covers a colour list kept in memory without a name, and how colour wells take turns with the
 * shared colour panel. Only the active well takes the colours the panel reports as picked, and
 * activating a well opens the panel with that well's colour. Each well test deactivates its well
 * or closes the panel at the end, since the panel outlives the test.
 */
#include "platform/appkit/ColorList.h"
#include "platform/appkit/ColorPanel.h"
#include "platform/appkit/ColorWell.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(ColorList, AnUnnamedListInMemoryTakesReplacesInsertsAndRemovesColours)
{
    platform::ColorList list{QString()};
    EXPECT_EQ(list.name(), QString(""));
    list.setColorForKey(QColor(1, 2, 3), "a");
    list.setColorForKey(QColor(4, 5, 6), "b");
    list.setColorForKey(QColor(7, 8, 9), "a"); // replaced in place
    EXPECT_EQ(list.allKeys(), QStringList({"a", "b"}));
    EXPECT_EQ(*list.colorWithKey("a"), QColor(7, 8, 9));
    list.insertColor(QColor(0, 0, 0, 0), "clear", 0);
    list.insertColor(QColor(9, 9, 9), "b", 99); // moves, clipped to the end
    EXPECT_EQ(list.allKeys(), QStringList({"clear", "a", "b"}));
    list.removeColorWithKey("a");
    // A key that is absent is passed over and the list is left as it was.
    list.removeColorWithKey("missing");
    EXPECT_EQ(list.allKeys(), QStringList({"clear", "b"}));
}

TEST(ColorWell, AClickMakesItTheOneActiveWellThatTakesPickedColours)
{
    QWidget window;
    auto* first = new platform::ColorWell(&window);
    auto* second = new platform::ColorWell(&window);
    first->setGeometry(0, 0, 40, 20);
    second->setGeometry(50, 0, 40, 20);
    first->setColor(QColor(10, 20, 30));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::ColorPanel& panel = platform::ColorPanel::shared();

    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(panel.isVisible());
    // Activating hands the well's colour to the panel.
    EXPECT_EQ(panel.color(), QColor(10, 20, 30));
    panel.userDidPickColor(QColor(200, 0, 0), true);
    EXPECT_EQ(first->color(), QColor(200, 0, 0));

    // The other well takes over; the first no longer follows the panel.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    panel.userDidPickColor(QColor(0, 0, 200), true);
    EXPECT_EQ(first->color(), QColor(200, 0, 0));
    EXPECT_EQ(second->color(), QColor(0, 0, 200));

    // A second click deactivates; a press released outside does nothing.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(second->isActive());
    QTest::mousePress(first, Qt::LeftButton);
    // The release lands at (100, 100), outside the 40 by 20 well, so no click is made.
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(first->isActive());
    panel.close();
}

// From the keyboard: Space or Return on the well that holds the keyboard
// does what a click does; other keys do nothing to it.
TEST(ColorWell, SpaceAndReturnActAsAClick)
{
    QWidget window;
    auto* well = new platform::ColorWell(&window);
    well->setGeometry(0, 0, 40, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::ColorPanel& panel = platform::ColorPanel::shared();
    QTest::keyClick(well, Qt::Key_A);
    EXPECT_FALSE(well->isActive());
    QTest::keyClick(well, Qt::Key_Space);
    EXPECT_TRUE(well->isActive());
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(well, Qt::Key_Return);
    EXPECT_FALSE(well->isActive());
    // Keypad Enter also acts as a click, and brings the well back to active.
    QTest::keyClick(well, Qt::Key_Enter);
    EXPECT_TRUE(well->isActive());
    QTest::keyClick(well, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(well->isActive()) << "Ctrl+Space is no click";
    well->deactivate();
    panel.close();
}
