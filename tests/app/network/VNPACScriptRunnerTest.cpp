// Proxy auto-configuration scripts run in a program of their own: the
// process that asks never maps the script engine or its libraries.
#include "VNPACScriptRunner.h"

#include "FreshProcessRun.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
QByteArray mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

const char* const kScriptEngineFiles[] = {"libQt6Qml.so", "velumo-pacscript"};
} // namespace

// Other tests of this binary run scripts: what the process maps is seen
// in a process of its own.
TEST(PACScriptRunner, TheScriptEngineNeverLoadsInTheAskingProcess)
{
    if (!isFreshProcessChild()) {
        runInFreshProcess(QStringLiteral("PACScriptRunner.TheScriptEngineNeverLoadsInTheAskingProcess"));
        return;
    }
    EXPECT_FALSE(VNPACScriptRunner::proxiesForURL(QString(), QUrl(QStringLiteral("http://10.0.0.1/")), 1000ms));
    const auto proxies = VNPACScriptRunner::proxiesForURL(
        QStringLiteral("function FindProxyForURL(u, h) { return isPlainHostName(h) ? 'DIRECT' : 'PROXY p.test:3128; DIRECT'; }"),
        QUrl(QStringLiteral("http://a.test/x")), 5000ms);
    ASSERT_TRUE(proxies);
    ASSERT_EQ(proxies->size(), 2);
    EXPECT_EQ(proxies->at(0), (VNProxy{QStringLiteral("p.test"), 3128, VNProxy::TypeHTTP}));
    EXPECT_TRUE(proxies->at(1).isDirect());
    const QByteArray after = mappedFiles();
    ASSERT_FALSE(after.isEmpty());
    for (const char* file : kScriptEngineFiles)
        EXPECT_FALSE(after.contains(file)) << file;
}
