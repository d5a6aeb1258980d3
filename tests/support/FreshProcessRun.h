#pragma once

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

// Some objects exist once per process and are never freed (the online
// services' singletons): a test of how they come to be must see them made
// for the first time, whichever tests ran before it in this binary. Such a
// test runs itself again, alone, in a child process of this binary:
//
//     if (!isFreshProcessChild()) {
//         runInFreshProcess("Suite.Name");
//         return;
//     }
//     ... the test itself ...
inline bool isFreshProcessChild()
{
    return qEnvironmentVariableIsSet("VELUMO_FRESH_PROCESS_TEST");
}

inline void runInFreshProcess(const QString& test, int timeoutMs = 300000)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELUMO_FRESH_PROCESS_TEST"), test);
    // The child runs the one test it is named, whichever part of a run in
    // parts (gtest's shards) the parent is.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    // Started by fork and exec (see ChildProcess for why not the toolkit's
    // process class); killed when it outlives the time-out.
    const QStringList entries = environment.toStringList();
    const ChildProcess::Result child = ChildProcess::run(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test}, timeoutMs, &entries);
    const std::string output = QString::fromLocal8Bit(child.output).toStdString();
    EXPECT_EQ(child.exitCode, 0) << output;
    EXPECT_NE(child.output.indexOf("[  PASSED  ] 1 test"), -1) << output;
}
