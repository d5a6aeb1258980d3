#include "E2EHarness.h"

#include <QFile>

#include <gtest/gtest.h>

// The control kit's on-screen test (a checkerboard and a magnifier away from
// their window's corner, read back from a grab of the display) run on the
// display server, as a program of its own, at the scales 1 and 2.
TEST(ControlKitOnScreen, CheckerboardAndMagnifierShowTheirSquaresAtScaleOneAndTwo)
{
    const QString unitTests = QStringLiteral(VELUMO_BUILD_DIR "/tests/tests_vtrui");
    ASSERT_TRUE(QFile::exists(unitTests)) << unitTests.toStdString();
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        E2EHarness h;
        h.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        ASSERT_TRUE(h.launch({QStringLiteral("--gtest_filter=CheckerboardOnScreen.SquaresShowAwayFromTheWindowCorner")}, unitTests));
        const int exitCode = h.waitForExit();
        QFile output(h.workDir() + QStringLiteral("/program-stdout.txt"));
        const QString report = output.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(output.readAll()) : QString();
        EXPECT_EQ(exitCode, 0) << report.toStdString() << h.standardError().toStdString();
        EXPECT_TRUE(report.contains(QLatin1String("[  PASSED  ] 1 test."))) << report.toStdString();
    }
}
