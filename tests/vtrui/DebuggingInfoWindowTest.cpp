/*
 * Checks when the debugging window is triggered: by these cases, Shift together with Command is
 * needed, whatever else is held. It also checks that each call to showDebuggingInfoWindow records
 * one alert with a fixed message and the given text as its informative text, an empty text
 * included.
 */
#include "DebuggingInfoWindow.h"
#include "VTRUITestSupport.h"

#include "platform/foundation/ModifierFlags.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ModifierFlags;

// Control is the key labelled Ctrl (Command in the flags); Super (Control
// in the flags) is the desktop's.
TEST(DebuggingInfoWindow, TriggeredByShiftAndTheCtrlKeyWhateverElseIsHeld)
{
    // Shift with Control gives false: Control in the flags is the desktop key, so it cannot stand
    // in for Command.
    const struct {
        uint32_t flags;
        bool triggered;
    } cases[] = {
        {Shift | Command, true},
        {Shift | Command | Option, true},
        {Shift | Control | Option | Command, true},
        {Shift, false},
        {Command, false},
        {Shift | Control, false},
        {Shift | Option, false},
        {0, false},
    };
    // Failing flags are printed in hex so the bits can be read off.
    for (const auto& c : cases)
        EXPECT_EQ(DebuggingInfoWindow::isTriggered(c.flags), c.triggered) << std::hex << c.flags;
}

TEST(DebuggingInfoWindow, ShowsTheTextUnderItsMessage)
{
    AlertRecorder recorder;
    DebuggingInfoWindow::showDebuggingInfoWindow(QStringLiteral("{VTRUI Info: x}\n\nUpload Tag:{}"));
    // An empty text still gives an alert, the second of the two.
    DebuggingInfoWindow::showDebuggingInfoWindow(QString());
    ASSERT_EQ(recorder.count(), 2);
    EXPECT_EQ(recorder.alerts().at(0).messageText, "Debugging Information.");
    EXPECT_EQ(recorder.alerts().at(0).informativeText, "{VTRUI Info: x}\n\nUpload Tag:{}");
    EXPECT_EQ(recorder.alerts().at(1).messageText, "Debugging Information.");
    EXPECT_TRUE(recorder.alerts().at(1).informativeText.isEmpty());
}

} // namespace
