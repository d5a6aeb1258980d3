#include "KZTexturalPopUpButton.h"

#include "GoldenImage.h"

#include <QAbstractItemView>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(KZTexturalPopUpButton, HoverAndAnOpenMenuGiveTheBits13AndTheTitleIsTheChosenLevel)
{
    auto* popUp = new KZTexturalPopUpButton(false, "scalebutton_btn_popup");
    for (const char* level : {"25%", "50%", "100%", "200%", "400%", "800%", "1600%"})
        popUp->addItem(level);
    popUp->setCurrentIndex(2);
    ControlHost host(popUp, QRect(10, 10, 70, 22), QSize(120, 60));
    ASSERT_TRUE(popUp->cell()->skin());
    EXPECT_EQ(popUp->currentText(), "100%");
    EXPECT_EQ(popUp->cell()->stateBits(), 1u);
    expectMatchesGolden("popup_normal", controlPicture(host, popUp));

    QTest::mouseMove(popUp, QPoint(30, 10));
    EXPECT_EQ(popUp->cell()->stateBits(), 1u | 4u);
    popUp->showPopup();
    EXPECT_EQ(popUp->cell()->stateBits(), 13u);
    popUp->hidePopup();
    EXPECT_EQ(popUp->cell()->stateBits(), 5u);
    expectMatchesGolden("popup_hover", controlPicture(host, popUp));
    popUp->setState(1);
    EXPECT_EQ(popUp->cell()->stateBits(), 7u);
    QTest::mouseMove(&host.window, QPoint(115, 55));
    EXPECT_EQ(popUp->cell()->stateBits(), 3u);
}

TEST(KZTexturalPopUpButton, WithoutAnIdentifierThereIsNoSkinButTheTitleKeepsItsColour)
{
    KZTexturalPopUpButton popUp(false, QString());
    EXPECT_FALSE(popUp.cell()->skin());
    EXPECT_EQ(popUp.cell()->textColor(), QColor(Qt::white));
}

// The zoom pop-up takes a smaller font as it is made: showing the button
// builds no menu for it, and the menu has the font once it opens.
TEST(KZTexturalPopUpButton, AFontGivenBeforeLayoutReachesTheMenuWhenItFirstOpens)
{
    auto* popUp = new KZTexturalPopUpButton(false, "scalebutton_btn_popup");
    for (const char* level : {"25%", "100%", "400%"})
        popUp->addItem(level);
    QFont small = popUp->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    popUp->setFontBeforeLayout(small);
    // In a window of the program's own style, as the zoom pop-up is.
    QWidget window;
    window.resize(120, 60);
    popUp->setParent(&window);
    popUp->setGeometry(10, 10, 70, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(popUp->font().pointSizeF(), small.pointSizeF());
    EXPECT_TRUE(popUp->findChildren<QAbstractItemView*>().isEmpty());

    popUp->showPopup();
    EXPECT_EQ(popUp->view()->font().pointSizeF(), small.pointSizeF());
    popUp->hidePopup();

    // A font given later reaches the menu as the toolkit hands it on.
    QFont smaller = small;
    smaller.setPointSizeF(6);
    popUp->setFont(smaller);
    EXPECT_EQ(popUp->view()->font().pointSizeF(), 6.0);
}
