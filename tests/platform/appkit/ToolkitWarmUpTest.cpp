#include "platform/appkit/ToolkitWarmUp.h"

#include "FreshProcessRun.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <gtest/gtest.h>

// The font configuration is read once per process: the test needs a process
// in which no font was used yet, so that the main thread's first measure
// meets the reading on the other thread.
TEST(ToolkitWarmUp, TheFirstTextMeasuredMeetsTheFontReadingBesideIt)
{
    if (!isFreshProcessChild()) {
        runInFreshProcess(QStringLiteral("ToolkitWarmUp.TheFirstTextMeasuredMeetsTheFontReadingBesideIt"));
        return;
    }
    int width = 0;
    QStringList families;
    {
        const platform::ToolkitWarmUp warmUp;
        // The toolkit here reads its fonts through the font configuration.
        EXPECT_TRUE(warmUp.started());
        width = QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("Untitled"));
        families = QFontDatabase::families();
    }
    EXPECT_GT(width, 0);
    EXPECT_FALSE(families.isEmpty());
    // Once the reading is over, the fonts are the same ones.
    EXPECT_EQ(QFontDatabase::families(), families);
    EXPECT_EQ(QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("Untitled")), width);
}
