/*
 * Tests VTRSizeControl, which keeps a VTRSlider, a numeric text field and a title label in step.
 * It emits actionSent for user changes but not for programmatic ones. The first fixture drives the
 * slider and field directly. The second shows the control in a window and sends mouse and key
 * events through the window handle. The last tests check how far a key moves a VTRSlider.
 */
#include "VTRSizeControl.h"
#include "VTRSlider.h"
#include "VTRUITestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SizeControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts every actionSent, so tests can check that each user change sends exactly once.
        QObject::connect(&control, &VTRSizeControl::actionSent, [this] { ++actions; });
    }

    // Moves the handle as a drag would: the slider reports a user change.
    void dragSliderTo(double value)
    {
        VTRSlider* slider = control.slider();
        // Turns a value into a fraction of the slider's range and then into an integer position,
        // rounded by the + 0.5. For example, 7.3 in 1..10 is 0.7 of the range.
        const double fraction = (value - slider->minValue()) / (slider->maxValue() - slider->minValue());
        slider->setSliderPosition(int(fraction * VTRSlider::kResolution + 0.5));
    }

    VTRSizeControl control;
    AlertRecorder alerts;
    DebugLogCapture log;
    int actions = 0;
};

TEST_F(SizeControlTest, FreshControlHasSliderOneToTenAndFieldOne)
{
    EXPECT_EQ(control.slider()->minValue(), 1.0);
    EXPECT_EQ(control.slider()->maxValue(), 10.0);
    EXPECT_EQ(control.slider()->doubleValue(), 1.0);
    EXPECT_TRUE(control.slider()->isContinuous());
    // A fresh field shows "1" and accepts up to 999, which is far beyond the slider's 10.
    EXPECT_EQ(control.numericTextField()->text(), "1");
    EXPECT_EQ(control.fetchCurrentValue(), 1.0);
    EXPECT_EQ(control.numericTextField()->maximumValue(), 999.0);
    EXPECT_EQ(control.titleLabel()->text(), "");
    EXPECT_EQ(control.numericTextField()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // There is no layout until applyLayoutConstraints installs one.
    EXPECT_EQ(control.layout(), nullptr);
}

TEST_F(SizeControlTest, DraggingTheSliderWritesTheFieldAndSendsOnEveryStep)
{
    dragSliderTo(7.3);
    // The resolution is fine enough for 7.3 to survive the round trip to within 1e-9.
    EXPECT_NEAR(control.slider()->doubleValue(), 7.3, 1e-9);
    // Without floats the field rounds: 7.3 shows "7" and 8.2 shows "8". Each drag sends one
    // action.
    EXPECT_EQ(control.numericTextField()->text(), "7");
    EXPECT_EQ(actions, 1);
    dragSliderTo(8.2);
    EXPECT_EQ(control.numericTextField()->text(), "8");
    EXPECT_EQ(actions, 2);

    control.setAllowsFloats(true);
    dragSliderTo(7.35);
    // With floats the field shows two decimals, and fetchCurrentValue returns the field's 7.35.
    EXPECT_EQ(control.numericTextField()->text(), "7.35");
    EXPECT_EQ(control.fetchCurrentValue(), 7.35);
}

TEST_F(SizeControlTest, NonContinuousSliderSendsAtTheEndOnly)
{
    // When not continuous, positions set while the handle is down send nothing. Only the release
    // sends, once.
    control.setSliderContinuous(false);
    VTRSlider* slider = control.slider();
    slider->setSliderDown(true);
    slider->setSliderPosition(5000);
    slider->setSliderPosition(6000);
    EXPECT_EQ(actions, 0);
    slider->setSliderDown(false);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(control.numericTextField()->text(), "6"); // 1 + 0.6 * 9 = 6.4
}

TEST_F(SizeControlTest, EditingTheFieldMovesTheSliderAndSendsOnce)
{
    control.numericTextField()->setText(QStringLiteral("500"));
    control.numericTextField()->textDidEndEditing();
    // fetchCurrentValue reads the field, so it keeps 500 while the slider stops at its maximum.
    EXPECT_EQ(control.slider()->doubleValue(), 10.0); // clamped to what the slider can show
    EXPECT_EQ(control.fetchCurrentValue(), 500.0);
    EXPECT_EQ(actions, 1);

    // A correction made by the field is what the control reads afterwards.
    control.numericTextField()->setText(QStringLiteral("lots"));
    // Text that is not a number raises one alert and falls back to the last valid value, 500. The
    // edit still sends an action.
    control.numericTextField()->textDidEndEditing();
    EXPECT_EQ(control.fetchCurrentValue(), 500.0);
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(actions, 2);
}

TEST_F(SizeControlTest, UpdateOnlyNeededRespectsEachPartsRange)
{
    control.updateCurrentValueOnlyNeeded(5);
    EXPECT_EQ(control.slider()->doubleValue(), 5.0);
    EXPECT_EQ(control.numericTextField()->text(), "5");

    control.updateCurrentValueOnlyNeeded(2000); // outside the field's range
    EXPECT_EQ(control.slider()->doubleValue(), 10.0);
    // A value above the field's 999 moves the slider to its end but leaves the field and its last
    // valid value at 5, with an error logged.
    EXPECT_EQ(control.numericTextField()->text(), "5");
    EXPECT_EQ(control.numericTextField()->lastValidValue(), 5.0);
    EXPECT_TRUE(log.contains(QStringLiteral(":ERR *** Error Got ***")));
    EXPECT_EQ(actions, 0); // programmatic changes send nothing
}

TEST_F(SizeControlTest, MissingFieldIsReportedNotFollowed)
{
    // Without a field the update logs a complaint and still moves the slider. fetchCurrentValue
    // then returns 0, and a drag still sends its action.
    delete control.numericTextField();
    control.updateCurrentValueOnlyNeeded(3);
    EXPECT_TRUE(log.contains(QStringLiteral(":ERR No numeric text field found when you update current value")));
    EXPECT_FALSE(log.contains(QStringLiteral("No slider found")));
    EXPECT_EQ(control.slider()->doubleValue(), 3.0);
    EXPECT_EQ(control.fetchCurrentValue(), 0.0);
    dragSliderTo(4); // the action still goes out
    EXPECT_EQ(actions, 1);
}

TEST_F(SizeControlTest, ApplyingALayoutReplacesThePreviousOne)
{
    QPointer<QHBoxLayout> first = new QHBoxLayout;
    first->addWidget(control.titleLabel());
    first->addWidget(control.slider());
    first->addWidget(control.numericTextField());
    control.applyLayoutConstraints(first);
    EXPECT_EQ(control.allLayoutConstraints(), first.data());

    auto* second = new QHBoxLayout;
    second->addWidget(control.numericTextField());
    second->addWidget(control.slider());
    control.applyLayoutConstraints(second);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(control.allLayoutConstraints(), second);
    EXPECT_EQ(control.titleLabel()->parentWidget(), &control);
    EXPECT_EQ(second->indexOf(control.numericTextField()), 0);
}

TEST_F(SizeControlTest, SettersPassValuesToTheParts)
{
    control.setSliderMinValue(2);
    control.setSliderMaxValue(50);
    control.setMinimumValue(2);
    control.setMaximumValue(50);
    control.setCurrentValue(60); // no range check: the slider clamps, the field shows it
    EXPECT_EQ(control.slider()->minValue(), 2.0);
    EXPECT_EQ(control.slider()->maxValue(), 50.0);
    EXPECT_EQ(control.slider()->doubleValue(), 50.0);
    EXPECT_EQ(control.numericTextField()->text(), "60");
    EXPECT_EQ(control.numericTextField()->minimumValue(), 2.0);
    EXPECT_EQ(control.numericTextField()->maximumValue(), 50.0);
}

// The control in a window of its own, driven by mouse and key events that
// reach the window as the display server would hand them over.
class SizeControlInWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(360, 60);
        control = new VTRSizeControl(&window);
        control->setGeometry(20, 10, 320, 40);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // Stretch 1 gives the slider all the width the field does not need. onSlider depends on
        // this width.
        row->addWidget(control->slider(), 1);
        row->addWidget(control->numericTextField());
        control->applyLayoutConstraints(row);
        QObject::connect(control, &VTRSizeControl::actionSent, [this] { ++actions; });
        // The window must be active for key clicks sent to its handle to reach the focused slider.
        ASSERT_TRUE(showAndActivate(window));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A point of the slider, in the window's coordinates.
    QPoint onSlider(double fraction) const
    {
        // The slider's rectangle in window coordinates, because the events are sent to the window
        // handle.
        const QRect slider(control->slider()->mapTo(&window, QPoint(0, 0)), control->slider()->size());
        // A point at the given fraction of the slider's width, at its vertical middle.
        return QPoint(slider.x() + int(fraction * slider.width()), slider.center().y());
    }

    void key(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }

    QWidget window;
    VTRSizeControl* control = nullptr;
    AlertRecorder alerts;
    int actions = 0;
};

TEST_F(SizeControlInWindowTest, AClickOnTheTrackMovesTheHandleThere)
{
    // A click on the track jumps the handle there instead of paging. 0.75 of 1..10 is about 7.75,
    // and the bounds allow for the handle's width.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, onSlider(0.75));
    // Three quarters of the way from 1 to 10, give or take the handle's width.
    EXPECT_GT(control->slider()->doubleValue(), 6.5);
    EXPECT_LT(control->slider()->doubleValue(), 9.0);
    const int shown = control->numericTextField()->text().toInt();
    // The field shows the slider's value rounded to an integer.
    EXPECT_EQ(shown, int(std::lround(control->slider()->doubleValue())));
    EXPECT_GE(actions, 1);

    // Near the left end the value rounds to the minimum, so the field shows "1".
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, onSlider(0.02));
    EXPECT_EQ(control->numericTextField()->text(), "1");
}

TEST_F(SizeControlInWindowTest, ArrowKeysMoveByOneOfTheRange)
{
    // The click gives the slider focus, and actions is reset so only key presses are counted.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, onSlider(0.02));
    ASSERT_EQ(QApplication::focusWidget(), control->slider());
    actions = 0;
    const struct {
        Qt::Key key;
        double value;
    } steps[] = {
        {Qt::Key_Right, 2.0}, {Qt::Key_Right, 3.0}, {Qt::Key_Up, 4.0},    {Qt::Key_Left, 3.0},
        {Qt::Key_End, 10.0},  {Qt::Key_Right, 10.0}, {Qt::Key_PageDown, 1.0}, {Qt::Key_PageUp, 10.0},
        {Qt::Key_Home, 1.0},  {Qt::Key_Down, 1.0},
    };
    // Right and Up add one step and Left and Down take one off. End, Home, PageUp and PageDown
    // jump to an end of the 1..10 range. Right at 10 and Down at 1 stay put.
    int moved = 0;
    double last = control->slider()->doubleValue();
    for (const auto& step : steps) {
        key(step.key);
        EXPECT_DOUBLE_EQ(control->slider()->doubleValue(), step.value) << int(step.key);
        EXPECT_EQ(control->numericTextField()->text(), QString::number(step.value)) << int(step.key);
        // Counts only the steps that changed the value, which is the number of actions expected.
        moved += step.value != last;
        last = step.value;
    }
    EXPECT_EQ(actions, moved); // a key at an end sends nothing
}

TEST(VTRSliderSteps, AKeyMovesAPowerOfTenThatCrossesTheRangeInFiveToFiftySteps)
{
    const struct {
        double min, max, step;
    } cases[] = {
        {1, 10, 1}, {0, 1, 0.1}, {1, 999, 100}, {0, 49, 1}, {0, 50, 10}, {5, 5, 0}, {10, 1, 0},
    };
    // The expected step is a power of ten that crosses the range in five to fifty steps. 0..49
    // gives 1 (49 steps), while 0..50 gives 10 (5 steps) even though 1 would take 50. 1..999 gives
    // 100, about 10 steps. An empty or reversed range gives 0.
    for (const auto& c : cases) {
        VTRSlider slider;
        slider.setMinValue(c.min);
        slider.setMaxValue(c.max);
        EXPECT_DOUBLE_EQ(slider.stepValue(), c.step) << c.min << ".." << c.max;
    }
}

TEST(VTRSliderSteps, AKeyFromBetweenStepsLandsOnTheNextStep)
{
    QWidget window;
    auto* slider = new VTRSlider(&window);
    slider->setGeometry(10, 10, 200, 24);
    slider->setMinValue(1);
    slider->setMaxValue(10);
    // 7.3 lies between steps of 1. Right goes to 8 rather than 8.3, and Left from 7.3 goes to 7
    // rather than 6.3.
    slider->setDoubleValue(7.3);
    ASSERT_TRUE(showAndActivate(window));
    slider->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 8.0);
    slider->setDoubleValue(7.3);
    QTest::keyClick(window.windowHandle(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 7.0);
}

} // namespace
