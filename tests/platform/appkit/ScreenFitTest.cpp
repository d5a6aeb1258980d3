#include "platform/appkit/ScreenFit.h"

#include <gtest/gtest.h>

// A framed window moves, and shrinks only when it must, to lie inside the
// screen's area for windows.
TEST(ScreenFit, AFrameMovesAndShrinksOnlyAsFarAsItMustToLieInsideTheArea)
{
    const QRect area(0, 30, 1920, 1050); // a panel takes the top 30
    const struct {
        QRect frame;
        QRect fitted;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},     // inside: stays
        {{0, 0, 800, 600}, {0, 30, 800, 600}},            // under the panel: moves down
        {{1500, 700, 800, 600}, {1120, 480, 800, 600}},   // past the corner: moves back
        {{0, 0, 1922, 1105}, {0, 30, 1920, 1050}},        // larger than the area: shrinks to it
        {{-50, 500, 2500, 300}, {0, 500, 1920, 300}},     // wider only: keeps its height and place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x"
                                        << c.frame.height());
        EXPECT_EQ(platform::ScreenFit::fittedFrame(c.frame, area), c.fitted);
    }
    EXPECT_EQ(platform::ScreenFit::fittedFrame({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10)) << "no screen";
}
