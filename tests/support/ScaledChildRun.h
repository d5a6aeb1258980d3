#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

// The screen's scale is fixed when the application starts, so a test at
// two (or one and a half) device pixels per logical pixel runs one test of
// this binary again in a child process with QT_SCALE_FACTOR set. Call it
// first thing in the test: it returns true in that child, which is then to
// skip.
inline bool isScaledChild() { return qEnvironmentVariableIsSet("QT_SCALE_FACTOR"); }

// Runs the named test (suite.name) in a child at the ratio given (as
// QT_SCALE_FACTOR takes it, e.g. "1.5"), and checks that it saw that ratio
// (it prints "device pixel ratio R") and passed.
inline void runAtDevicePixelRatio(const QString& ratio, const QString& test, int timeoutMs = 300000)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), ratio);
    // The child runs the one test it is named, whichever part of a run in
    // parts (gtest's shards) the parent is.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForFinished(timeoutMs));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("device pixel ratio ") + ratio + QLatin1Char('\n'))) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

inline void runAtTwoDevicePixelsPerPoint(const QString& test, int timeoutMs = 300000)
{
    runAtDevicePixelRatio(QStringLiteral("2"), test, timeoutMs);
}
