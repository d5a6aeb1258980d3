/*
 * Checks that the shared server-configuration object fetches, parses and reports its configuration
 * over real HTTP, using a local nginx and a scripted server. SetUp clears proxy variables and
 * starts nginx. It then resets the singleton's info, delegate and fetcher, and subscribes to the
 * request-failed notification so that each failure's userInfo lands in failures. requestFrom
 * writes the service address into the shared defaults, posts the request and spins the event loop
 * until the recording delegate has counted one more outcome, so the tests can check counts after
 * every call. TearDown undoes the shared state, because the singleton outlives each fixture.
 */
#include "CHServerConfig.h"
#include "CHServerConfigFetcher.h"
#include "CHServerConfigInfo.h"
#include "CHServiceAddress.h"
#include "CHUserAnalytics.h"
#include "RecordingServerConfigDelegate.h"
#include "VNError.h"
#include "VNHTTPRequest.h"

#include "EventLoopWait.h"
#include "LocalServers.h"
#include "ScriptedHTTPServer.h"

#include "platform/foundation/DeferredPerform.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "EnvironmentGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The configuration request over HTTP, against nginx on this machine.
class ConfigOverHTTP : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY" })
            m_environment.unset(name);
        const QString nginx = LocalServers::shared().startNginx();
        // startNginx returns an empty string on success and an error message otherwise; the
        // message is printed when the assertion fails.
        ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
        platform::UserDefaults::standard().setValue(QStringLiteral("dadEziCHAppRunCountKey"), 3);
        CHUserAnalytics::sharedCHUserAnalytics();
        config = CHServerConfig::sharedCHServerConfig();
        // The singleton may still hold a configuration from an earlier test, so clearing it makes
        // the later null and non-null checks reflect only this test.
        config->setServerConfigInfo(nullptr);
        config->setDelegate(&delegate);
        config->setFetcher(nullptr);
        // An empty running version is set for the test; TearDown clears it again with
        // std::nullopt.
        CHServerConfig::setRunningVersionForTesting(QString());
        // Each failure notification appends its userInfo here, so failures[i] is the test's i-th
        // failure and its size should track delegate.failures.
        platform::NotificationCenter::defaultCenter().addObserver(this, CHServerConfig::requestFailedNotification(), nullptr,
            [this](const platform::Notification& n) { failures << n.userInfo; });
    }
    void TearDown() override
    {
        // The observer's lambda captures this, so it is removed before anything else; deferred
        // performs on config are cancelled because the singleton outlives the fixture.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        platform::DeferredPerform::shared().cancel(config);
        config->setDelegate(nullptr);
        config->setFetcher(nullptr);
        CHServerConfig::setRunningVersionForTesting(std::nullopt);
        // requestFrom wrote the address into the shared defaults, so it is removed here to keep it
        // out of the next test.
        platform::UserDefaults::standard().removeValue(CHServiceAddress::settingKey());
    }

    void requestFrom(const QString& address)
    {
        platform::UserDefaults::standard().setValue(CHServiceAddress::settingKey(), address);
        // The wait ends on either callback: with 1 success and 0 failures before the call, it
        // returns as soon as the sum is no longer 1.
        const int before = delegate.successes + delegate.failures;
        config->postConfigInfoRequest();
        processEventsUntil([&] { return delegate.successes + delegate.failures != before; });
    }

    static void serve(const QByteArray& content)
    {
        // Every test publishes to this one path, the same one servedCompressed asks for under a
        // host address.
        ASSERT_TRUE(LocalServers::shared().publishNginxFile(QStringLiteral("mac/velumo/cfg.xml"), content));
    }

    static QString nginxAddress() { return QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::shared().nginxPort()); }
    static QString plainNginxAddress()
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::shared().nginxPlainPort());
    }
    // Whether the server sends the configuration gzip-encoded, as asked by
    // the request the service makes.
    static bool servedCompressed(const QString& address)
    {
        // A synchronous probe made outside the service; an unreachable host or an error reads as
        // uncompressed.
        auto r = VNHTTPRequest::requestWithURL(QUrl(address + QStringLiteral("/mac/velumo/cfg.xml")));
        r->startSynchronous();
        return !r->error() && r->isResponseCompressed();
    }

    CHServerConfig* config = nullptr;
    RecordingServerConfigDelegate delegate;
    QList<QVariantMap> failures;
    EnvironmentGuard m_environment;
};

} // namespace

// The same file goes through a compressing host and a non-compressing one, and both must give
// identical parsed fields.
TEST_F(ConfigOverHTTP, ServedFileReachesTheConfigurationParsedCompressedOrNot)
{
    QFile sample(qEnvironmentVariable("VELUMO_TEST_DATA") + QStringLiteral("/services/cfg.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    serve(sample.readAll());
    // nginx as a web host sets it up (gzip for XML), and one that never
    // compresses.
    const struct {
        QString address;
        bool compressed;
    } hosts[] = { { nginxAddress(), true }, { plainNginxAddress(), false } };
    int successes = 0;
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.address.toStdString());
        // The probe first confirms each host's compression, so a pass covers both decoding paths
        // and not the same path twice.
        ASSERT_EQ(servedCompressed(host.address), host.compressed);
        // Reset on each round so the non-null check for the second host cannot pass on the first
        // host's result.
        config->setServerConfigInfo(nullptr);
        requestFrom(host.address);
        // successes is pre-incremented, so the delegate must show 1 after the first host and 2
        // after the second.
        ASSERT_EQ(delegate.successes, ++successes);
        ASSERT_NE(config->serverConfigInfo(), nullptr);
        EXPECT_EQ(delegate.last, config->serverConfigInfo());
        EXPECT_EQ(config->serverConfigInfo()->dataFileVersion, QStringLiteral("7"));
        EXPECT_EQ(config->serverConfigInfo()->appUrl, QStringLiteral("https://store.velumo.invalid/app/velumo"));
    }
    EXPECT_EQ(delegate.failures, 0);
}

// Three failures in order, each read back from failures under requestDataKey: a refused
// connection, a truncated file, and a complete file sent with a non-success status.
TEST_F(ConfigOverHTTP, FailuresOfTheExchangeOrTheFileReachTheObservers)
{
    // A port from freePort with no server started on it, so the connection is refused and the
    // error comes from the HTTP request domain.
    const int closedPort = LocalServers::freePort();
    requestFrom(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    ASSERT_EQ(delegate.failures, 1);
    ASSERT_EQ(failures.size(), 1);
    const VNError refused = failures[0].value(CHServerConfig::requestDataKey()).value<VNError>();
    EXPECT_EQ(refused.domain, QStringLiteral("VNHTTPRequestErrorDomain"));
    EXPECT_EQ(refused.code, 1);

    serve("<config><data");
    requestFrom(nginxAddress());
    ASSERT_EQ(delegate.failures, 2);
    ASSERT_EQ(failures.size(), 2);
    // A truncated file, a non-success answer (147) and an oversized file (171) all report code
    // 11021.
    EXPECT_EQ(failures[1].value(CHServerConfig::requestDataKey()).value<VNError>().code, 11021);
    // A failed parse stores nothing, not even part of a configuration.
    EXPECT_EQ(config->serverConfigInfo(), nullptr);

    // A whole configuration as the body of an answer that is not a success
    // is none: a server's error page, or anyone's, is not its word.
    ScriptedHTTPServer refusing;
    // The body is a complete, well-formed configuration, so the failure can come only from the 403
    // status line.
    refusing.setScript(QStringLiteral("/mac/velumo/cfg.xml"), [](ScriptedHTTPServer::Exchange& e) {
        const QByteArray body = "<config><app><version>99.0</version><url>http://127.0.0.1:1/forged</url></app></config>";
        return e.send("HTTP/1.1 403 Forbidden\r\nContent-Type: application/xml\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
    requestFrom(QStringLiteral("http://127.0.0.1:%1").arg(refusing.port()));
    ASSERT_EQ(delegate.failures, 3);
    ASSERT_EQ(failures.size(), 3);
    EXPECT_EQ(failures[2].value(CHServerConfig::requestDataKey()).value<VNError>().code, 11021);
    EXPECT_EQ(config->serverConfigInfo(), nullptr);
}

TEST_F(ConfigOverHTTP, ConfigurationLargerThanAnyHonestOneFailsAsUnreadable)
{
    // A well-formed configuration padded past what any configuration holds:
    // the download stops and the file counts as unreadable.
    QFile sample(qEnvironmentVariable("VELUMO_TEST_DATA") + QStringLiteral("/services/cfg.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray padded = sample.readAll();
    // root is the offset just past "<config>": if the tag began at byte 39, the padding would go
    // in at byte 47, inside the root element, and the file would stay well-formed.
    const qsizetype root = padded.indexOf("<config>") + qsizetype(qstrlen("<config>"));
    // 8 << 20 is 8,388,608 bytes of 'x' inside an XML comment.
    padded.insert(root, "<!--" + QByteArray(8 << 20, 'x') + "-->");
    serve(padded);
    // Compressed, it comes to a few kilobytes: the bound is on what it
    // inflates to.
    int failed = 0;
    for (const QString& address : { nginxAddress(), plainNginxAddress() }) {
        SCOPED_TRACE(address.toStdString());
        requestFrom(address);
        ASSERT_EQ(delegate.failures, ++failed);
        ASSERT_EQ(failures.size(), failed);
        const VNError error = failures.last().value(CHServerConfig::requestDataKey()).value<VNError>();
        // The oversized file is reported in the parse error domain, not the HTTP one.
        EXPECT_EQ(error.domain, CHServerConfig::parseErrorDomain());
        EXPECT_EQ(error.code, 11021);
        EXPECT_EQ(config->serverConfigInfo(), nullptr);
    }

    // The same file without the padding still arrives.
    sample.seek(0);
    // The unpadded file is read again from offset 0; one success shows the size limit spares a
    // normal file and the service still works after the failures.
    serve(sample.readAll());
    requestFrom(nginxAddress());
    EXPECT_EQ(delegate.successes, 1);
}
