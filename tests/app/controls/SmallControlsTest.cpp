/*
 * Tests that small controls let clicks pass to the widget behind them, keep showing a set face
 * state after a click, and draw no title. Each click test stacks a control over a button of the
 * same size and sends the click through the window, so Qt picks the widget under the point. The
 * face and title tests check state after painting and compare a drawn image pixel for pixel.
 */
#include "KZClickThroughTextField.h"
#include "KZClickThroughView.h"
#include "KZFaceButton.h"
#include "KZWhiteLabel.h"
#include "NSNoTitleButtonCell.h"

#include "ControlTestSupport.h"

#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

// Clicks go through the window, which finds the widget under the point.
TEST(KZClickThroughView, ClicksOnTheViewReachWhatLiesBehindButItsSubviewsTakeTheirs)
{
    auto* container = new QWidget;
    auto* behind = new QPushButton("Behind", container);
    behind->setGeometry(0, 0, 120, 40);
    // Made after the button with the same geometry, so it is stacked above it and covers the whole
    // button.
    auto* over = new KZClickThroughView(container);
    over->setGeometry(0, 0, 120, 40);
    auto* inside = new QPushButton("In", over);
    inside->setGeometry(80, 0, 40, 40);
    int behindClicks = 0;
    int insideClicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    QObject::connect(inside, &QPushButton::clicked, [&] { ++insideClicks; });
    ControlHost host(container, QRect(0, 0, 120, 40));

    // The click goes to the window, not a widget, so hit-testing decides who gets it. (20,20) is
    // outside the subview, which spans x 80 to 120.
    QTest::mouseClick(container->window()->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(behindClicks, 1);
    // (100,20) falls inside the subview, which takes the click, so the count behind stays at 1.
    QTest::mouseClick(container->window()->windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(insideClicks, 1);
    EXPECT_EQ(behindClicks, 1);
}

TEST(KZClickThroughTextField, AClickOnTheFieldReachesTheControlBehindIt)
{
    auto* container = new QWidget;
    auto* behind = new QPushButton("Behind", container);
    behind->setGeometry(0, 0, 120, 40);
    auto* field = new KZClickThroughTextField(QStringLiteral("Caption"), container);
    field->setGeometry(0, 0, 120, 40);
    int clicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++clicks; });
    ControlHost host(container, QRect(0, 0, 120, 40));
    QTest::mouseClick(container->window()->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    // The field did not take focus or change its text, so it was not the click's target.
    EXPECT_FALSE(field->hasFocus()) << "the field took no part in the click";
    EXPECT_EQ(field->text(), "Caption");
}

TEST(KZWhiteLabel, NeverTakesAClick)
{
    auto* container = new QWidget;
    auto* behind = new QPushButton("Behind", container);
    behind->setGeometry(0, 0, 120, 40);
    auto* label = new KZWhiteLabel("Caption", container);
    label->setGeometry(0, 0, 120, 40);
    int clicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++clicks; });
    ControlHost host(container, QRect(0, 0, 120, 40));
    QTest::mouseClick(container->window()->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST(KZFaceButton, ShowsItsFaceStateWhateverAClickDid)
{
    auto* face = new KZFaceButton("Grid");
    ControlHost host(face, QRect(0, 0, 100, 30));
    face->setFaceState(1);
    (void)face->grab();
    EXPECT_EQ(face->checkState(), Qt::Checked);
    // A plain checkable button would toggle on this click, but the face state set above still
    // decides what is shown.
    QTest::mouseClick(face, Qt::LeftButton, {}, QPoint(8, 15));
    (void)face->grab();
    EXPECT_EQ(face->checkState(), Qt::Checked);
    // A face state of -1 shows as partly checked, as 1 shows as checked.
    face->setFaceState(-1);
    (void)face->grab();
    EXPECT_EQ(face->checkState(), Qt::PartiallyChecked);
}

TEST(NSNoTitleButtonCell, DrawsNoTitle)
{
    NSNoTitleButtonCell cell;
    cell.setTitle("MMMM");
    // Both the plain and the attributed title are set, so neither can draw text.
    cell.setAttributedTitle({"MMMM", QColor(Qt::white), std::nullopt});
    QImage image(60, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(0, 0, 60, 20), nullptr);
    painter.end();
    // The expected image is the same size and format, all transparent, so any drawn pixel fails
    // the test.
    EXPECT_EQ(image, [] {
        QImage blank(60, 20, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }());
}
