/*
 * Runs HTTPReadStream through real local proxies to a local nginx at /hello.txt: squid as an HTTP
 * proxy and as a CONNECT tunnel, squid's port that asks for credentials, and dante as a SOCKS
 * proxy. The fixture starts nginx before each test, and each test starts the proxy it needs from
 * the shared LocalServers. through() builds the stream, and runStream() collects its header, body,
 * and end or failure. A ScriptedHTTPServer plays the proxy where a test must control the proxy's
 * answer or read the request it received.
 */
#include "StreamTestRunner.h"

#include "LocalServers.h"
#include "ScriptedHTTPServer.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class ProxyStream : public ::testing::Test {
protected:
    // startNginx() returns an empty string on success and the problem otherwise; the assertion
    // stops the test before any stream runs.
    void SetUp() override
    {
        const QString nginx = LocalServers::shared().startNginx();
        ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
    }
    static QString plainUrl() { return QStringLiteral("http://127.0.0.1:%1/hello.txt").arg(LocalServers::shared().nginxPort()); }
    static QString tlsUrl() { return QStringLiteral("https://127.0.0.1:%1/hello.txt").arg(LocalServers::shared().nginxTLSPort()); }
    static std::shared_ptr<HTTPReadStream> through(const QString& url, ProxySettings::Type type, int port,
        const QString& proxyAuthorization = QString())
    {
        HTTPMessage m = HTTPMessage::request("GET", QUrl(url));
        if (!proxyAuthorization.isEmpty())
            m.setHeaderField("Proxy-Authorization", proxyAuthorization);
        auto s = HTTPReadStream::create(m);
        ProxySettings proxy;
        proxy.type = type;
        proxy.host = QStringLiteral("127.0.0.1");
        proxy.port = port;
        s->setProxy(proxy);
        TLSSettings tls;
        tls.validatesCertificateChain = false;
        s->setTLSSettings(tls);
        return s;
    }
    // Basic credentials: base64 of user:password as UTF-8, with the user and password taken from
    // LocalServers.
    static QString basic() { return "Basic " + (LocalServers::userName() + ":" + LocalServers::password()).toUtf8().toBase64(); }
};

} // namespace

TEST_F(ProxyStream, SquidCarriesPlainRequestsAndTunnels)
{
    const QString problem = LocalServers::shared().startSquid();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const int port = LocalServers::shared().squidPort();

    // An http URL goes through a proxy of HTTP type; squid's Via field in the answer shows that it
    // passed through the proxy.
    auto plain = runStream(through(plainUrl(), ProxySettings::Type::HTTP, port));
    ASSERT_TRUE(plain.ended) << plain.error.description.toStdString();
    EXPECT_EQ(plain.header.statusCode(), 200);
    EXPECT_EQ(plain.body, "Hello from nginx\n");
    EXPECT_TRUE(plain.header.headerFields().contains("Via"));

    // An https URL goes through a proxy of HTTPS type, carried in a CONNECT tunnel.
    auto tunnel = runStream(through(tlsUrl(), ProxySettings::Type::HTTPS, port));
    ASSERT_TRUE(tunnel.ended) << tunnel.error.description.toStdString();
    EXPECT_EQ(tunnel.body, "Hello from nginx\n");
    // Inside the tunnel nginx answers directly.
    EXPECT_FALSE(tunnel.header.headerFields().contains("Via"));
}

TEST_F(ProxyStream, SquidAskingForCredentialsAnswersEvenACONNECT)
{
    const QString problem = LocalServers::shared().startSquid();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const int port = LocalServers::shared().squidAuthPort();

    // Unlike the refusals further down, a 407 to CONNECT ends the stream with the proxy's header,
    // so its Proxy-Authenticate offers can be read.
    auto tunnelRefused = runStream(through(tlsUrl(), ProxySettings::Type::HTTPS, port));
    ASSERT_TRUE(tunnelRefused.ended) << tunnelRefused.error.description.toStdString();
    EXPECT_EQ(tunnelRefused.header.statusCode(), 407);
    const QStringList offered = tunnelRefused.header.headerFields().values("Proxy-Authenticate");
    // Each scheme must be offered exactly once.
    EXPECT_TRUE(offered.filter("Basic").size() == 1) << offered.join(" | ").toStdString();
    EXPECT_TRUE(offered.filter("Digest").size() == 1);
    EXPECT_TRUE(offered.filter("NTLM").size() == 1);

    auto plainRefused = runStream(through(plainUrl(), ProxySettings::Type::HTTP, port));
    EXPECT_EQ(plainRefused.header.statusCode(), 407);

    // With Basic credentials the tunnel opens and nginx answers.
    auto tunnel = runStream(through(tlsUrl(), ProxySettings::Type::HTTPS, port, basic()));
    ASSERT_TRUE(tunnel.ended) << tunnel.error.description.toStdString();
    EXPECT_EQ(tunnel.header.statusCode(), 200);
    EXPECT_EQ(tunnel.body, "Hello from nginx\n");

    auto plain = runStream(through(plainUrl(), ProxySettings::Type::HTTP, port, basic()));
    EXPECT_EQ(plain.header.statusCode(), 200);

    // Credentials with the wrong password are refused with 407 again.
    auto wrong = runStream(through(plainUrl(), ProxySettings::Type::HTTP, port, "Basic " + QByteArray("velumo:wrong").toBase64()));
    EXPECT_EQ(wrong.header.statusCode(), 407);
}

TEST_F(ProxyStream, DanteCarriesPlainAndTLS)
{
    const QString problem = LocalServers::shared().startDante();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const int port = LocalServers::shared().dantePort();
    // The same SOCKS port carries both the plain and the TLS request.
    for (const QString& url : { plainUrl(), tlsUrl() }) {
        SCOPED_TRACE(url.toStdString());
        auto got = runStream(through(url, ProxySettings::Type::SOCKS, port));
        ASSERT_TRUE(got.ended) << got.error.description.toStdString();
        EXPECT_EQ(got.body, "Hello from nginx\n");
    }
}

TEST_F(ProxyStream, ProxyOfTheOtherSchemeIsNotUsed)
{
    // An HTTP proxy port that nothing listens on is ignored for an https URL.
    auto direct = runStream(through(tlsUrl(), ProxySettings::Type::HTTP, LocalServers::freePort()));
    EXPECT_TRUE(direct.ended) << direct.error.description.toStdString();
}

// Whatever a proxy says in place of a tunnel is its own word: the stream
// fails with the proxy's status in its message, and hands out nothing of
// what the proxy sent as if the server had said it.
TEST_F(ProxyStream, ARefusedTunnelIsAFailureNotTheServersAnswer)
{
    // Answers CONNECT with a 403 whose body is XML that could pass for a real file, so the test
    // can check that the stream never hands it out.
    ScriptedHTTPServer proxy;
    const QByteArray forged = "<config><app><version>99.0</version></app></config>";
    proxy.setScript(QStringLiteral("CONNECT"), [forged](ScriptedHTTPServer::Exchange& e) {
        return e.send("HTTP/1.1 403 Forbidden\r\nContent-Type: application/xml\r\nContent-Length: "
            + QByteArray::number(forged.size()) + "\r\n\r\n" + forged);
    });
    // Squid is needed for the second case.
    const QString problem = LocalServers::shared().startSquid();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const struct {
        const char* name;
        QString url;
        int proxyPort;
        const char* status;
    } cases[] = {
        { "scripted proxy, 403 with a body", tlsUrl(), proxy.port(), "403" },
        // squid's own error page for a port where nothing listens.
        { "squid, closed port", QStringLiteral("https://127.0.0.1:%1/cfg.xml").arg(LocalServers::freePort()),
            LocalServers::shared().squidPort(), "503" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = through(c.url, ProxySettings::Type::HTTPS, c.proxyPort);
        auto refused = runStream(stream);
        // Both refusals end in failure with ProxyRefusedTunnel and the proxy's status in the
        // description; neither that status nor the proxy's body reaches the caller.
        ASSERT_TRUE(refused.failed);
        EXPECT_EQ(refused.error.domain, NetworkError::NetworkDomain);
        EXPECT_EQ(refused.error.code, NetworkError::ProxyRefusedTunnel);
        EXPECT_TRUE(refused.error.description.contains(QLatin1String(c.status))) << refused.error.description.toStdString();
        EXPECT_TRUE(refused.body.isEmpty());
        EXPECT_EQ(refused.header.statusCode(), 0);
        EXPECT_FALSE(stream->proxyRefusedTunnel());
    }
}

// The tunnel to an IPv6 literal asks for it in brackets, in the CONNECT
// line and its Host field, as a proxy reads an authority.
TEST_F(ProxyStream, TunnelsToAnIPv6LiteralBracketTheAddress)
{
    if (!LocalServers::hasIPv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1) to listen on";
    const QString problem = LocalServers::shared().startSquid();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    // The URL brackets the literal as URLs require; the test checks that the stream brackets it
    // again in the request it sends.
    const QString url = QStringLiteral("https://[::1]:%1/hello.txt").arg(LocalServers::shared().nginxTLSPort());
    auto tunnel = runStream(through(url, ProxySettings::Type::HTTPS, LocalServers::shared().squidPort()));
    ASSERT_TRUE(tunnel.ended) << tunnel.error.description.toStdString();
    EXPECT_EQ(tunnel.header.statusCode(), 200);
    EXPECT_EQ(tunnel.body, "Hello from nginx\n");

    // The scripted proxy records the request head; its 403 only ends the exchange.
    ScriptedHTTPServer proxy;
    proxy.setScript(QStringLiteral("CONNECT"), [](ScriptedHTTPServer::Exchange& e) {
        return e.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    });
    // The stream's result is not checked here, only what the proxy received.
    runStream(through(url, ProxySettings::Type::HTTPS, proxy.port()));
    ASSERT_FALSE(proxy.requestHeads().isEmpty());
    const QByteArray head = proxy.requestHeads().first();
    // For nginx's TLS port p, the expected authority is [::1]:p.
    const QByteArray authority = "[::1]:" + QByteArray::number(LocalServers::shared().nginxTLSPort());
    EXPECT_TRUE(head.startsWith("CONNECT " + authority + " HTTP/1.1\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nHost: " + authority + "\r\n")) << head.toStdString();
}
