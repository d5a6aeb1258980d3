/*
 * Tests how VNHTTPRequest picks, keeps, reuses and gives up network connections, and how it
 * chooses a proxy from the request, the environment or a proxy script. The HTTPRequestConnection
 * fixture clears the proxy environment around each test and owns a ScriptedHTTPServer and a
 * temporary directory for scripts and special files. get() runs a synchronous GET and expects no
 * error, and needServers() starts the local nginx (and squid on request) through LocalServers.
 * NamedHosts replaces NetworkConnection's name lookup with answers the test controls and removes
 * it again in TearDown. Several tests also call VNProxy, VNSystemProxySettings and
 * VNPACScriptRunner directly, without a request.
 */
#include "RequestTestSupport.h"

#include "ClientSockets.h"
#include "LocalServers.h"
#include "ScriptedHTTPServer.h"
#include "VNPACScriptRunner.h"
#include "VNSystemProxySettings.h"

#include "platform/network/NetworkConnection.h"
#include "platform/network/SharedConnections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/socket.h>
#include <netinet/in.h>

using namespace std::chrono_literals;

namespace {

// Fixture shared by every test here except the NamedHosts ones, which derive from it.
class HTTPRequestConnection : public ::testing::Test {
protected:
    // The environment is cleared both before and after, so a proxy variable set by one test
    // (several proxy cases call qputenv) cannot send another test's requests through a proxy.
    void SetUp() override { clearProxyEnvironment(); }
    void TearDown() override { clearProxyEnvironment(); }

    // startSynchronous returns only once the request has ended, so the result can be checked at
    // once. gtest builds the streamed message only when the expectation fails, so error() is
    // dereferenced only when it is set. The request is returned even on error, so the caller can
    // still inspect it.
    static std::shared_ptr<VNHTTPRequest> get(const QString& url)
    {
        auto r = VNHTTPRequest::requestWithURL(QUrl(url));
        r->startSynchronous();
        EXPECT_FALSE(r->error()) << url.toStdString() << ": " << r->error()->message.toStdString();
        return r;
    }

    // An empty string from LocalServers means the server runs; any other string is the problem it
    // met, shown in the failure. Squid is started only for callers that route through it.
    static void needServers(bool squid)
    {
        const QString nginx = LocalServers::shared().startNginx();
        ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
        if (squid) {
            const QString problem = LocalServers::shared().startSquid();
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
    }
    static QString nginxURL(const QString& path)
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(LocalServers::shared().nginxPort()).arg(path);
    }

    // A server per test, so its accepted-connection count covers only that test's requests.
    ScriptedHTTPServer server;
    // Holds the proxy scripts and the FIFO written by the tests; it is removed with the fixture.
    QTemporaryDir dir;
};

} // namespace

// "/connection" answers with the server's number for the connection the request came over, so
// equal bodies mean both requests used one connection.
TEST_F(HTTPRequestConnection, RequestsInTurnToOneServerShareAConnection)
{
    auto first = get(server.url(QStringLiteral("/connection")));
    auto second = get(server.url(QStringLiteral("/connection")));
    EXPECT_EQ(first->responseData(), second->responseData());
    EXPECT_EQ(server.acceptedConnections(), 1);
    // A request that took no pool entry reports 0, as the POST below does, so a nonzero ID shows
    // the GET was pooled.
    EXPECT_NE(first->connectionID(), 0u);
    EXPECT_EQ(first->connectionID(), second->connectionID());
    EXPECT_TRUE(first->connectionCanBeReused());

    // Another port is another connection.
    ScriptedHTTPServer other;
    // The second server listens on another port, so its request cannot be given the first server's
    // kept connection.
    auto elsewhere = get(other.url(QStringLiteral("/connection")));
    EXPECT_NE(elsewhere->connectionID(), first->connectionID());

    // A POST does not ask for a kept connection and takes no pool entry.
    auto post = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/connection"))));
    post->setRequestMethod(QStringLiteral("POST"));
    post->startSynchronous();
    EXPECT_EQ(post->connectionID(), 0u);
    // "2": the POST did not reuse the kept connection and came over the server's second one.
    EXPECT_EQ(post->responseData(), "2");
}

// A kept connection's last stream is closed by the next request on the
// connection, on whichever thread that request runs, while the thread of
// the stream's own request may still have a delivery of its events queued.
// Requests on the network thread and on this one take turns on one
// connection.
TEST_F(HTTPRequestConnection, AKeptConnectionPassesBetweenThreads)
{
    // Each turn sends one request on the network thread and then one on this thread, ten turns and
    // twenty requests in all.
    const QString url = server.url(QStringLiteral("/connection"));
    for (int turn = 0; turn < 10; ++turn) {
        SCOPED_TRACE(turn);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto queued = VNHTTPRequest::requestWithURL(QUrl(url));
        queued->setDelegate(delegate);
        queued->startAsynchronous();
        ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
        EXPECT_EQ(delegate->events().last(), QStringLiteral("finished"));
        // "1" from both requests means each went over the server's first connection, so the kept
        // connection passed from one thread to the other and back.
        EXPECT_EQ(queued->responseData(), "1");
        EXPECT_EQ(get(url)->responseData(), "1");
    }
    // One accepted connection after twenty requests: no turn had to open a new one.
    EXPECT_EQ(server.acceptedConnections(), 1);
}

// A kept connection the server has let go of (closed at its idle time-out,
// or spoken on unasked: a late second answer, an idle 408) carries nothing
// more: the next request goes over a new connection, reaches the server
// once, whatever its method, and gets the server's answer to it.
TEST_F(HTTPRequestConnection, AKeptConnectionTheServerLetGoOfCarriesNothingMore)
{
    // Only nginx is needed, for its short keep-alive port; squid plays no part.
    needServers(false);
    std::mutex lock;
    std::condition_variable changed;
    // speak and spoken, under lock, form a handshake between this thread and a server script
    // thread: the test raises speak when the script may go on, the script raises spoken when it
    // has.
    bool speak = false;
    bool spoken = false;
    // After what its scripts use, so it stops before they go.
    ScriptedHTTPServer own;
    // Builds a script that answers "first", then waits for speak, sends extra (nothing at all for
    // an empty extra) and sets spoken. extra and close are copied into the script, as they outlive
    // this call; lock, changed, speak and spoken are shared by reference. The 60-second wait
    // bounds how long a failing test can keep a server thread.
    const auto afterTheAnswer = [&](const QByteArray& extra, bool close) {
        return [&, extra, close](ScriptedHTTPServer::Exchange& e) {
            if (!e.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"))
                return false;
            std::unique_lock guard(lock);
            changed.wait_for(guard, std::chrono::seconds(60), [&] { return speak; });
            e.send(extra);
            spoken = true;
            changed.notify_all();
            // Returning false has the server close the connection, as "/read-and-close" below
            // relies on; true keeps it open, leaving the late answer waiting on it unread.
            return !close;
        };
    };
    own.setScript(QStringLiteral("/closes"), afterTheAnswer(QByteArray(), true));
    own.setScript(QStringLiteral("/late"), afterTheAnswer("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nSMUGGLED", false));
    own.setScript(QStringLiteral("/idle-408"),
        afterTheAnswer("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true));
    // Answers "<method> reached", so the response shows which method arrived, e.g. "PATCH
    // reached".
    own.setScript(QStringLiteral("/target"), [](ScriptedHTTPServer::Exchange& e) {
        const QByteArray body = e.method + " reached";
        e.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return true;
    });
    const int nginxPort = LocalServers::shared().nginxShortKeepAlivePort();
    // Counts nginx access-log lines for this method on /post, or -1 when the log cannot be read,
    // so an unreadable log can never pass the check that the count grew.
    const auto nginxLines = [](const QByteArray& method) {
        QFile log(LocalServers::shared().nginxAccessLogPath());
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("\"" + method + " /post HTTP/1.1\"")) : -1;
    };
    // Counts request heads for the method on /target. The trailing space matches the path exactly,
    // and the method prefix keeps e.g. POST lines out of a PATCH count.
    const auto scriptedLines = [&](const QByteArray& method) {
        int n = 0;
        for (const QByteArray& head : own.requestHeads())
            n += head.startsWith(method + " /target ") ? 1 : 0;
        return n;
    };
    // A null first marks nginx, which closes its kept connection by itself after its one-second
    // keep-alive; each scripted entry names the GET path whose script acts after its answer.
    const struct {
        const char* server;
        const char* first; // the path of the GET whose connection is kept
        bool closes; // the server closes it (else: bytes wait on it)
    } servers[] = {
        { "nginx, 1 s keep-alive", nullptr, true },
        { "scripted, closes", "/closes", true },
        { "scripted, late second answer", "/late", false },
        { "scripted, idle 408", "/idle-408", true },
    };
    // PATCH and POST carry a body, so the resend rules for requests with bodies are covered as
    // well.
    const struct {
        const char* method;
        QByteArray body;
    } methods[] = { { "GET", {} }, { "DELETE", {} }, { "PATCH", "x=1" }, { "POST", "order=1" } };
    for (const auto& s : servers) {
        const bool nginx = !s.first;
        const int port = nginx ? nginxPort : own.port();
        for (const auto& m : methods) {
            const std::string label = std::string(s.server) + ", then " + m.method;
            SCOPED_TRACE(label);
            // Emptying the pool makes the first GET below open the kept connection that this case
            // then tests, not reuse one from the last case.
            platform::SharedConnections::shared().closeAll();
            {
                std::lock_guard guard(lock);
                // Reset under the lock, as the script thread of the last case may still read these
                // flags.
                speak = spoken = false;
            }
            const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
            auto first = get(base + (nginx ? QStringLiteral("/hello.txt") : QString::fromLatin1(s.first)));
            ASSERT_TRUE(first->connectionCanBeReused());
            // A scripted server acts only when told: the test lets it speak and waits until it
            // has, so the close or late bytes exist before the next request is sent.
            if (!nginx) {
                std::unique_lock guard(lock);
                speak = true;
                changed.notify_all();
                ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return spoken; }));
            }
            // The kernel has the server's close, or its bytes, for the kept socket.
            ASSERT_TRUE(waitUntil([&] {
                // CLOSE_WAIT means the peer's close has reached this side while the socket is
                // still open here; otherwise the late bytes must sit unread in the socket. Waiting
                // for either keeps the test from sending before the client could know.
                return s.closes ? ClientSockets::anyInState(port, ClientSockets::CloseWait) : ClientSockets::anyWithBytesWaiting(port);
            }));

            const QByteArray method = m.method;
            // Counted before the request, so the check below sees exactly the arrivals this
            // request caused.
            const int before = nginx ? nginxLines(method) : scriptedLines(method);
            auto r = VNHTTPRequest::requestWithURL(QUrl(base + (nginx ? QStringLiteral("/post") : QStringLiteral("/target"))));
            r->setRequestMethod(QString::fromLatin1(m.method));
            if (!m.body.isEmpty())
                r->appendPostData(m.body);
            // A POST asks for no kept connection of its own; this one does.
            r->setShouldAttemptPersistentConnection(true);
            // Sent on this thread, to the same host and port as the kept connection.
            r->startSynchronous();
            ASSERT_FALSE(r->error()) << r->error()->message.toStdString();
            EXPECT_EQ(r->connectionID(), first->connectionID());
            // No retry, together with the single arrival checked below, shows the request was not
            // first sent on the dead connection and then sent again.
            EXPECT_EQ(r->retryCount(), 0);
            EXPECT_EQ(r->responseStatusCode(), 200);
            // nginx answers its /post location with "posted\n" for each method used here; the
            // scripted server echoes the method.
            EXPECT_EQ(r->responseData(), nginx ? QByteArray("posted\n") : method + " reached");
            // Once at the server: the log line of an answer may follow it.
            ASSERT_TRUE(waitUntil([&] { return (nginx ? nginxLines(method) : scriptedLines(method)) > before; }));
            // Exactly one more line: a second arrival would mean the request reached the server
            // twice.
            EXPECT_EQ(nginx ? nginxLines(method) : scriptedLines(method), before + 1);
        }
    }
    // Leaves no connection to nginx or to own in the pool once this test ends.
    platform::SharedConnections::shared().closeAll();
}

// The table says which requests are sent a second time: POST, PATCH (with or without a body) and
// DELETE reach the server once, GET and PUT twice. Each case runs on a fresh and on a kept
// connection.
TEST_F(HTTPRequestConnection, ARequestTheServerReadIsResentOnlyWhenRepeatableOnAFreshOrAKeptConnection)
{
    // The server reads the request and closes without a word: it may well
    // have acted on it, whether the connection was made for this request or
    // kept from an earlier one.
    const struct {
        const char* method;
        QByteArray body;
        int expected;
    } cases[] = {
        { "POST", "order=1", 1 },
        { "PATCH", "x", 1 },
        { "PATCH", QByteArray(), 1 },
        { "DELETE", QByteArray(), 1 },
        { "GET", QByteArray(), 2 },
        { "PUT", "same again", 2 },
    };
    for (const bool kept : { false, true }) {
        for (const auto& c : cases) {
            const std::string label = std::string(c.method) + (c.body.isEmpty() ? " without a body" : " with a body")
                + (kept ? " on a kept connection" : " on a fresh connection");
            // A server of its own for each case, so no connection of another
            // case is in the pool.
            ScriptedHTTPServer own;
            std::mutex lock;
            QList<int> arrivals; // the server's connection number of each arrival
            // Notes the connection number of each arrival of the case's method, then returns
            // false, so the server closes without any answer.
            own.setScript(QStringLiteral("/read-and-close"), [&](ScriptedHTTPServer::Exchange& e) {
                std::lock_guard guard(lock);
                if (e.method == c.method)
                    arrivals.append(e.connection);
                return false;
            });
            // The body of GET /connection is the server's number for the connection it used, the
            // connection the case's request should reuse.
            QByteArray keptConnection;
            if (kept)
                keptConnection = get(own.url(QStringLiteral("/connection")))->responseData();
            auto r = VNHTTPRequest::requestWithURL(QUrl(own.url(QStringLiteral("/read-and-close"))));
            r->setRequestMethod(QString::fromLatin1(c.method));
            // On the fresh pass no connection is kept, so the request opens the server's first
            // connection, number 1.
            r->setShouldAttemptPersistentConnection(kept);
            if (!c.body.isEmpty())
                r->appendPostData(c.body);
            r->startSynchronous();
            ASSERT_TRUE(r->error()) << label;
            EXPECT_EQ(r->error()->code, VNHTTPRequest::ConnectionFailureErrorType) << label;
            // Held while reading, as server threads append to arrivals under the same lock.
            std::lock_guard guard(lock);
            // Resending does not help: each case ends with a connection failure, whether one
            // arrival or two.
            ASSERT_EQ(arrivals.size(), c.expected) << label;
            // The first arrival came over the connection the case meant.
            EXPECT_EQ(QByteArray::number(arrivals.first()), kept ? keptConnection : QByteArray("1")) << label;
            // A second arrival came over a fresh connection.
            if (arrivals.size() == 2) {
                EXPECT_NE(arrivals[1], arrivals[0]) << label;
            }
        }
    }
}

// Per the table, only "timeout=15, max=100" makes the connection reusable and sets its timeout to
// 15 s; "max=5" and a lone "timeout=7" leave it not reusable with 60 s.
TEST_F(HTTPRequestConnection, KeepAliveHeaderDecidesReuseAndItsTimeOut)
{
    const struct {
        const char* header;
        bool reusable;
        double seconds;
    } cases[] = {
        { "timeout=15, max=100", true, 15.0 },
        { "timeout=15, max=5", false, 60.0 },
        { "timeout=7", false, 60.0 },
    };
    for (const auto& c : cases) {
        // A fresh server per case, so a connection kept by an earlier case cannot answer it.
        ScriptedHTTPServer fresh;
        // The header value has spaces, commas and '=' in it, so it is percent-encoded to fit in
        // the query.
        auto r = get(fresh.url(QStringLiteral("/keepalive?h=") + QString::fromLatin1(QUrl::toPercentEncoding(c.header))));
        EXPECT_EQ(r->connectionCanBeReused(), c.reusable) << c.header;
        EXPECT_DOUBLE_EQ(r->persistentConnectionTimeoutSeconds(), c.seconds) << c.header;
    }
}

TEST_F(HTTPRequestConnection, AConnectionCutBeforeTheBodyEndsIsAFailure)
{
    // The same cut with a Content-Length body and with a chunked one.
    for (const QString& path : { QStringLiteral("/truncate"), QStringLiteral("/truncate-chunked") }) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto r = VNHTTPRequest::requestWithURL(QUrl(server.url(path)));
        r->setDelegate(delegate);
        r->startSynchronous();
        ASSERT_TRUE(r->error()) << path.toStdString();
        EXPECT_EQ(r->error()->code, VNHTTPRequest::ConnectionFailureErrorType) << path.toStdString();
        // No "finished" and no response data: the bytes that did arrive are not handed over as a
        // full response.
        EXPECT_EQ(delegate->count(QStringLiteral("finished")), 0) << path.toStdString();
        EXPECT_TRUE(r->responseData().isEmpty()) << path.toStdString();
    }
}

TEST_F(HTTPRequestConnection, ASecureBodyCutWithoutACloseNoticeBlamesTheCutNotTheCertificate)
{
    needServers(false);
    const QString certificate = LocalServers::shared().certificateFile();
    ScriptedHTTPServer secure;
    // The key is read from key.pem beside the certificate file.
    ASSERT_TRUE(secure.enableTLS(certificate, QFileInfo(certificate).dir().filePath(QStringLiteral("key.pem"))));
    // Forty of the hundred bytes announced, then the connection goes
    // without the secure session's close notice.
    secure.setScript(QStringLiteral("/cut"), [](ScriptedHTTPServer::Exchange& e) {
        e.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(40, 'x'));
        ::shutdown(e.fd, SHUT_RDWR);
        return false;
    });
    auto r = VNHTTPRequest::requestWithURL(QUrl(secure.url(QStringLiteral("/cut"))));
    // Certificate checks are off, so they cannot fail the request; only the cut can.
    r->setValidatesSecureCertificate(false);
    r->startSynchronous();
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, VNHTTPRequest::ConnectionFailureErrorType);
    // The top-level error is the plain connection failure; the cut itself is described by the
    // underlying error checked below.
    EXPECT_EQ(r->error()->message, QStringLiteral("A connection failure occurred"));
    ASSERT_TRUE(r->error()->underlyingError);
    EXPECT_EQ(r->error()->underlyingError->domain, platform::NetworkError::NetworkDomain);
    EXPECT_EQ(r->error()->underlyingError->code, platform::NetworkError::BodyCutShort);
    EXPECT_EQ(r->error()->underlyingError->message, QStringLiteral("The connection was closed before the end of the response body"));
}

TEST_F(HTTPRequestConnection, RefusedConnectionFailsWithCode1)
{
    // A free port has no listener, so the connection is refused.
    const int closedPort = LocalServers::freePort();
    auto r = VNHTTPRequest::requestWithURL(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    r->startSynchronous();
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, VNHTTPRequest::ConnectionFailureErrorType);
    EXPECT_EQ(r->error()->message, QStringLiteral("A connection failure occurred"));
    ASSERT_TRUE(r->error()->underlyingError);
}

TEST_F(HTTPRequestConnection, ProxiesComeFromTheRequestTheEnvironmentOrAScript)
{
    needServers(true);
    // Squid adds a Via header to the answers it relays, which is how each case below shows whether
    // it went through it.
    const int squid = LocalServers::shared().squidPort();
    // Writes a script into the temporary directory and returns its file URL.
    const auto writeScript = [&](const QString& name, const QString& body) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
        return QUrl::fromLocalFile(f.fileName());
    };
    // nginx also serves one script, to fetch it over HTTP.
    {
        QFile served(LocalServers::shared().nginxDocumentPath(QStringLiteral("proxy.pac")));
        ASSERT_TRUE(served.open(QIODevice::WriteOnly));
        served.write(QStringLiteral("function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:%1'; }").arg(squid).toUtf8());
        // Readable by other users too, so a server process under another account can serve it.
        served.setPermissions(served.permissions() | QFile::ReadOther);
    }
    const struct {
        const char* name;
        std::function<void(VNHTTPRequest&)> setup;
        bool throughSquid;
    } cases[] = {
        { "fixed proxy", [&](VNHTTPRequest& r) { r.setProxyHost(QStringLiteral("127.0.0.1")); r.setProxyPort(squid); }, true },
        { "environment", [&](VNHTTPRequest&) { qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(squid)); }, true },
        { "environment, host excluded", [&](VNHTTPRequest&) {
             qputenv("http_proxy", QByteArray("127.0.0.1:") + QByteArray::number(squid));
             qputenv("no_proxy", "localhost, 127.0.0.1");
         }, false },
        { "script: PROXY", [&](VNHTTPRequest& r) {
             r.setPACurl(writeScript(QStringLiteral("proxy.pac"),
                 QStringLiteral("function FindProxyForURL(url, host) { return isPlainHostName(host) ? 'DIRECT' : 'PROXY 127.0.0.1:%1; DIRECT'; }").arg(squid)));
         }, true },
        { "script over HTTP", [&](VNHTTPRequest& r) { r.setPACurl(QUrl(nginxURL(QStringLiteral("/proxy.pac")))); }, true },
        { "environment names a script", [&](VNHTTPRequest&) {
             // http_proxy names port 1, where the request would fail; as the case expects success
             // through squid, the script named by auto_proxy must be the one used.
             qputenv("auto_proxy", nginxURL(QStringLiteral("/proxy.pac")).toUtf8());
             qputenv("http_proxy", "127.0.0.1:1");
         }, true },
        { "environment names a script file", [&](VNHTTPRequest&) {
             // The upper-case name is read too; the script says DIRECT.
             qputenv("AUTO_PROXY", writeScript(QStringLiteral("direct-env.pac"),
                 QStringLiteral("function FindProxyForURL(url, host) { return 'DIRECT'; }")).toString().toUtf8());
         }, false },
        { "script: DIRECT", [&](VNHTTPRequest& r) {
             r.setPACurl(writeScript(QStringLiteral("direct.pac"), QStringLiteral("function FindProxyForURL(url, host) { return 'DIRECT'; }")));
         }, false },
        { "script that never ends", [&](VNHTTPRequest& r) {
             // The request succeeds directly, even though the script never returns before the
             // request's timeout.
             r.setTimeOutSeconds(2);
             r.setPACurl(writeScript(QStringLiteral("loop.pac"), QStringLiteral("function FindProxyForURL(url, host) { for (;;) {} }")));
         }, false },
        { "script that throws", [&](VNHTTPRequest& r) {
             r.setPACurl(writeScript(QStringLiteral("throw.pac"), QStringLiteral("function FindProxyForURL(url, host) { throw 'no'; }")));
         }, false },
        { "script that is not one", [&](VNHTTPRequest& r) { r.setPACurl(writeScript(QStringLiteral("junk.pac"), QStringLiteral("}}} not a script"))); }, false },
    };
    for (const auto& c : cases) {
        // Cleared per case, so one case's variables do not carry over; within a case both passes
        // set them again.
        clearProxyEnvironment();
        for (bool synchronous : { true, false }) {
            auto delegate = std::make_shared<RecordingDelegate>();
            auto r = VNHTTPRequest::requestWithURL(QUrl(nginxURL(QStringLiteral("/hello.txt"))));
            r->setDelegate(delegate);
            // The setup runs before the start, so the proxy choice is made with it in place.
            c.setup(*r);
            if (synchronous)
                r->startSynchronous();
            else
                r->startAsynchronous();
            // A synchronous request has already ended here, so the same wait serves both passes.
            ASSERT_TRUE(waitUntil([&] { return delegate->ended(); })) << c.name;
            ASSERT_FALSE(r->error()) << c.name << ": " << r->error()->message.toStdString();
            EXPECT_EQ(r->responseData(), "Hello from nginx\n") << c.name;
            EXPECT_EQ(r->responseHeaders().contains(QStringLiteral("Via")), c.throughSquid) << c.name << (synchronous ? " (synchronous)" : "");
        }
    }
}

TEST_F(HTTPRequestConnection, SocksProxyCarriesTheRequest)
{
    needServers(false);
    const QString dante = LocalServers::shared().startDante();
    ASSERT_TRUE(dante.isEmpty()) << dante.toStdString();
    auto r = VNHTTPRequest::requestWithURL(QUrl(nginxURL(QStringLiteral("/hello.txt"))));
    r->setProxyHost(QStringLiteral("127.0.0.1"));
    r->setProxyPort(LocalServers::shared().dantePort());
    // Same nginx request as the HTTP proxy cases, but carried through the local SOCKS server.
    r->setProxyType(VNProxy::TypeSOCKS);
    r->startSynchronous();
    ASSERT_FALSE(r->error()) << r->error()->message.toStdString();
    EXPECT_EQ(r->responseData(), "Hello from nginx\n");
}

TEST_F(HTTPRequestConnection, ASpecialFileNamedAsTheScriptHoldsNothingUp)
{
    const QString fifo = dir.filePath(QStringLiteral("proxy.pac"));
    // A reader that opens a FIFO waits until some writer opens it, so the script read might never
    // end alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should a read wait for a writer of the FIFO, writers come along after
    // a while and let it go on (with nothing), so the test ends either way.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool released = false;
    // Waits 30 s for the test to finish. If not, it sets released and opens the write end every
    // 100 ms; a non-blocking open for writing fails while no reader is waiting, so fd < 0 is
    // expected then. Each writer that closes gives a waiting reader end of file.
    std::thread releaser([&] {
        std::unique_lock guard(lock);
        if (finished.wait_for(guard, 30s, [&] { return done; }))
            return;
        released = true;
        while (!finished.wait_for(guard, 100ms, [&] { return done; })) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });

    // The FIFO may block on open; /dev/zero never runs out of bytes. Neither may hold a request
    // back.
    for (const QString& script : { fifo, QStringLiteral("/dev/zero") }) {
        SCOPED_TRACE(script.toStdString());
        auto scriptedDelegate = std::make_shared<RecordingDelegate>();
        auto scripted = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/hello"))));
        scripted->setDelegate(scriptedDelegate);
        scripted->setPACurl(QUrl::fromLocalFile(script));
        // Five seconds bounds the request, so a read that never ends cannot keep it going.
        scripted->setTimeOutSeconds(5);
        scripted->startAsynchronous();
        // A request without a script, started second, must still end alongside the scripted one.
        auto otherDelegate = std::make_shared<RecordingDelegate>();
        auto other = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/connection"))));
        other->setDelegate(otherDelegate);
        other->startAsynchronous();
        ASSERT_TRUE(waitUntil([&] { return otherDelegate->ended() && scriptedDelegate->ended(); }));
        EXPECT_EQ(otherDelegate->events().last(), QStringLiteral("finished"));
        // Unread, the script gives no proxy: the request goes direct.
        EXPECT_EQ(scriptedDelegate->events().last(), QStringLiteral("finished"));
        EXPECT_EQ(scripted->responseData(), QByteArray("hello"));

        // On the main thread, too.
        auto synchronous = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/hello"))));
        synchronous->setPACurl(QUrl::fromLocalFile(script));
        synchronous->setTimeOutSeconds(5);
        synchronous->startSynchronous();
        ASSERT_FALSE(synchronous->error()) << synchronous->error()->message.toStdString();
        EXPECT_EQ(synchronous->responseData(), QByteArray("hello"));
    }
    {
        std::lock_guard guard(lock);
        done = true;
    }
    finished.notify_all();
    releaser.join();
    // released stays false only when both scripts were given up on within 30 s without help from
    // the writer thread.
    EXPECT_FALSE(released);
}

TEST_F(HTTPRequestConnection, ScriptAnswersAndEnvironmentSettingsAreRead)
{
    // "PROXY nope" has no port and is dropped, so five entries give four. The lower-case "direct"
    // is read as DIRECT, SOCKS5 becomes TypeSOCKS and the IPv6 address loses its brackets.
    const QList<VNProxy> parsed = VNProxy::parsePACResult(QStringLiteral(" PROXY a.test:8080 ; SOCKS5 [::1]:1080;direct; PROXY nope; HTTPS b.test:443 "));
    ASSERT_EQ(parsed.size(), 4);
    EXPECT_EQ(parsed[0], (VNProxy { QStringLiteral("a.test"), 8080, VNProxy::TypeHTTP }));
    EXPECT_EQ(parsed[1], (VNProxy { QStringLiteral("::1"), 1080, VNProxy::TypeSOCKS }));
    EXPECT_TRUE(parsed[2].isDirect());
    EXPECT_EQ(parsed[3], (VNProxy { QStringLiteral("b.test"), 443, VNProxy::TypeHTTPS }));

    // Per the table: an https URL uses only the https setting, a setting without a scheme is an
    // HTTP proxy, socks5 without a port gets 1080, and no_proxy ".example.test" or "*" sends the
    // request direct. "ample.test" does not match app.example.test, as it is no whole trailing
    // part of the name.
    const QUrl plain(QStringLiteral("http://app.example.test/x")), secure(QStringLiteral("https://app.example.test/x"));
    const struct {
        QUrl url;
        const char *http, *https, *noProxy;
        std::optional<QList<VNProxy>> expected;
    } cases[] = {
        { plain, "", "", "", QList<VNProxy>() },
        { plain, "http://p.test:3128", "", "", QList<VNProxy> { { QStringLiteral("p.test"), 3128, VNProxy::TypeHTTP } } },
        { secure, "http://p.test:3128", "", "", QList<VNProxy>() },
        { secure, "", "p.test:8443", "", QList<VNProxy> { { QStringLiteral("p.test"), 8443, VNProxy::TypeHTTP } } },
        { plain, "socks5://s.test", "", "", QList<VNProxy> { { QStringLiteral("s.test"), 1080, VNProxy::TypeSOCKS } } },
        { plain, "http://p.test:3128", "", ".example.test", QList<VNProxy>() },
        { plain, "http://p.test:3128", "", "other.test,*", QList<VNProxy>() },
        { plain, "http://p.test:3128", "", "ample.test", QList<VNProxy> { { QStringLiteral("p.test"), 3128, VNProxy::TypeHTTP } } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VNSystemProxySettings::proxiesForURL(c.url, QString::fromLatin1(c.http), QString::fromLatin1(c.https), QString::fromLatin1(c.noProxy)),
            c.expected)
            << c.http << " " << c.https << " " << c.noProxy;
    }
    // A script's address: one that can be fetched or read, nothing else.
    const struct {
        const char* setting;
        const char* expected;
    } scripts[] = {
        { "", "" },
        { "http://wpad.test/proxy.pac", "http://wpad.test/proxy.pac" },
        { "https://wpad.test:8443/p", "https://wpad.test:8443/p" },
        { "file:///etc/proxy.pac", "file:///etc/proxy.pac" },
        { "ftp://wpad.test/proxy.pac", "" },
        { "wpad.test/proxy.pac", "" },
        { "http:///proxy.pac", "" },
    };
    // Only http, https and file addresses are kept; ftp, a missing scheme and an http address
    // without a host give an empty URL.
    for (const auto& c : scripts)
        EXPECT_EQ(VNSystemProxySettings::autoConfigurationURL(QString::fromLatin1(c.setting)), QUrl(QString::fromLatin1(c.expected))) << c.setting;
}

TEST_F(HTTPRequestConnection, ScriptsRunWithoutReachingOutAndWithinTheirTime)
{
    const QUrl url(QStringLiteral("http://10.1.2.3/page"));
    const struct {
        const char* script;
        std::optional<QString> firstHost;
    } cases[] = {
        { "function FindProxyForURL(u, h) { return isInNet(h, '10.0.0.0', '255.0.0.0') ? 'PROXY in.test:1' : 'DIRECT'; }", QStringLiteral("in.test") },
        { "function FindProxyForURL(u, h) { return shExpMatch(u, 'http://10.*/pa?e') ? 'PROXY m.test:2' : 'DIRECT'; }", QStringLiteral("m.test") },
        // A name is never looked up on a script's behalf.
        { "function FindProxyForURL(u, h) { return dnsResolve('host.invalid') === null ? 'PROXY n.test:3' : 'DIRECT'; }", QStringLiteral("n.test") },
        { "function FindProxyForURL(u, h) { return typeof XMLHttpRequest == 'undefined' ? 'PROXY s.test:4' : 'DIRECT'; }", QStringLiteral("s.test") },
        { "function FindProxyForURL(u, h) { while (true) {} }", std::nullopt },
        { "var x = 1;", std::nullopt },
        { "function FindProxyForURL(u, h) { return 42; }", std::nullopt },
    };
    for (const auto& c : cases) {
        // Each script gets one second. A script that loops, defines no FindProxyForURL, or answers
        // with a number gives no result at all, not an empty list.
        const auto proxies = VNPACScriptRunner::proxiesForURL(QString::fromLatin1(c.script), url, 1000ms);
        if (!c.firstHost) {
            EXPECT_FALSE(proxies) << c.script;
            continue;
        }
        ASSERT_TRUE(proxies && !proxies->isEmpty()) << c.script;
        EXPECT_EQ(proxies->first().host, *c.firstHost) << c.script;
    }
}

// Trace: hop1 goes over connection 1 and gets a 302. hop2, sent over kept connection 1, finds it
// closed, is sent again over connection 2 and gets a 302. hop3 and hop4 fare the same on
// connections 3 and 4. That gives four connections and three redirects.
TEST_F(HTTPRequestConnection, EveryHopOfARedirectChainMayRetryOnAFreshConnection)
{
    // Each connection answers one request; the next one sent on it finds
    // it closed without a word, as a server's idle time-out leaves it.
    std::mutex lock;
    // Shared by the server's connection threads, hence the lock.
    QSet<int> answered;
    const auto hop = [&](const QByteArray& next) {
        return [&, next](ScriptedHTTPServer::Exchange& e) {
            {
                std::lock_guard guard(lock);
                if (answered.contains(e.connection))
                    return false;
                answered.insert(e.connection);
            }
            if (next.isEmpty())
                return e.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhome");
            return e.send("HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\n\r\n");
        };
    };
    server.setScript(QStringLiteral("/hop1"), hop("/hop2"));
    server.setScript(QStringLiteral("/hop2"), hop("/hop3"));
    server.setScript(QStringLiteral("/hop3"), hop("/hop4"));
    server.setScript(QStringLiteral("/hop4"), hop(QByteArray()));
    auto r = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/hop1"))));
    r->startSynchronous();
    ASSERT_FALSE(r->error()) << r->error()->message.toStdString();
    EXPECT_EQ(r->responseData(), QByteArray("home"));
    EXPECT_EQ(r->redirectCount(), 3);
    EXPECT_EQ(server.acceptedConnections(), 4);
}

namespace {

// Builds the IPv4 loopback address for a port, in network byte order; length tells the connection
// to use only the sockaddr_in part of the storage.
platform::NetworkConnection::Address loopback(int port)
{
    platform::NetworkConnection::Address address;
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(quint16(port));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.length = sizeof(sockaddr_in);
    return address;
}

// Names answered by the test itself, never by a resolver: "slow.test"
// waits until released, "two.test" has a dead address before the live one.
class NamedHosts : public HTTPRequestConnection {
protected:
    // The lookup is set on NetworkConnection itself, so it answers every connection until TearDown
    // removes it.
    void SetUp() override
    {
        HTTPRequestConnection::SetUp();
        const int live = server.port();
        const int dead = LocalServers::freePort();
        // The port asked for is ignored: every answer points at the live or dead port chosen here.
        platform::NetworkConnection::setLookup([this, live, dead](const QString& host, int, platform::NetworkError&) {
            if (host == QStringLiteral("slow.test")) {
                std::unique_lock lock(m_lock);
                ++m_waiting;
                m_changed.notify_all();
                // Counts itself as waiting first, so the test can tell a lookup has begun; the
                // 60-second cap ends the wait even if release() never comes.
                m_changed.wait_for(lock, 60s, [this] { return m_released; });
            }
            if (host == QStringLiteral("two.test"))
                return std::vector { loopback(dead), loopback(live) };
            return std::vector { loopback(live) };
        });
    }
    void TearDown() override
    {
        // Releases first, so a lookup still waiting on this fixture's members returns before the
        // lookup is removed and the fixture goes away.
        release();
        platform::NetworkConnection::setLookup(nullptr);
        HTTPRequestConnection::TearDown();
    }
    void release()
    {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    bool someoneWaits()
    {
        std::lock_guard lock(m_lock);
        return m_waiting > 0;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_released = false;
};

} // namespace

TEST_F(NamedHosts, ASlowLookUpHoldsOnlyItsOwnRequest)
{
    auto slowDelegate = std::make_shared<RecordingDelegate>();
    auto slow = VNHTTPRequest::requestWithURL(QUrl(QStringLiteral("http://slow.test:%1/hello").arg(server.port())));
    slow->setDelegate(slowDelegate);
    slow->startAsynchronous();
    // The slow request is now held inside its lookup, before the second request starts.
    ASSERT_TRUE(waitUntil([&] { return someoneWaits(); }));

    auto otherDelegate = std::make_shared<RecordingDelegate>();
    auto other = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/hello"))));
    other->setDelegate(otherDelegate);
    other->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return otherDelegate->ended(); }));
    EXPECT_EQ(otherDelegate->events().last(), QStringLiteral("finished"));
    // The other request finished while the slow lookup still waited.
    EXPECT_FALSE(slowDelegate->ended());

    release();
    ASSERT_TRUE(waitUntil([&] { return slowDelegate->ended(); }));
    EXPECT_EQ(slowDelegate->events().last(), QStringLiteral("finished"));
    EXPECT_EQ(slow->responseData(), QByteArray("hello"));
}

TEST_F(NamedHosts, ARefusedAddressGivesWayToTheNext)
{
    auto r = VNHTTPRequest::requestWithURL(QUrl(QStringLiteral("http://two.test:%1/hello").arg(server.port())));
    // two.test lists the dead address first; the request succeeds only if the refusal there moves
    // it on to the live one.
    r->startSynchronous();
    ASSERT_FALSE(r->error()) << r->error()->message.toStdString();
    EXPECT_EQ(r->responseData(), QByteArray("hello"));
}

TEST_F(HTTPRequestConnection, AScriptThatLoopsHoldsOnlyItsOwnRequest)
{
    const QString path = dir.filePath(QStringLiteral("loop.pac"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("function FindProxyForURL(url, host) { for (;;) {} }");
    }
    auto loopingDelegate = std::make_shared<RecordingDelegate>();
    auto looping = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/hello"))));
    looping->setDelegate(loopingDelegate);
    looping->setPACurl(QUrl::fromLocalFile(path));
    looping->startAsynchronous();
    // Executing yet not started: the request is held in its proxy script.
    ASSERT_TRUE(waitUntil([&] { return loopingDelegate->count(QStringLiteral("started")) == 0 && looping->isExecuting(); }));

    // The script's watchdog allows it ten seconds; the other request
    // does not wait for them.
    auto otherDelegate = std::make_shared<RecordingDelegate>();
    auto other = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/connection"))));
    other->setDelegate(otherDelegate);
    other->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return otherDelegate->ended(); }));
    EXPECT_EQ(otherDelegate->events().last(), QStringLiteral("finished"));
    // The other request has already ended while the looping one has not.
    EXPECT_FALSE(loopingDelegate->ended());

    // Stopped, the script yields nothing and the request goes direct.
    ASSERT_TRUE(waitUntil([&] { return loopingDelegate->ended(); }));
    EXPECT_EQ(loopingDelegate->events().last(), QStringLiteral("finished"));
    EXPECT_EQ(looping->responseData(), QByteArray("hello"));
}

namespace {
// The most the process has held at once (its high-water mark), in bytes.
qint64 residentPeak()
{
    // VmHWM is given in kB: "VmHWM:   12345 kB" is read as 12345 and gives 12,641,280 bytes.
    // Without the file or the line the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
} // namespace

TEST_F(HTTPRequestConnection, AScriptThatGrowsIsStoppedByItsMemoryBound)
{
    // Half a megabyte more each turn, or all at once in one allocation that
    // no watchdog inside the process could interrupt; the time bound alone
    // would let either reach gigabytes.
    const char* const scripts[] = {
        "function FindProxyForURL(u, h) { var a = []; for (;;) a.push(new Array(65536).fill(7)); }",
        // (Given the memory, it would answer.)
        "function FindProxyForURL(u, h) { var a = new Uint8Array(1.5e9); a.fill(1); return 'PROXY big.test:1'; }",
    };
    for (const char* script : scripts) {
        // The runner's clock stands still, so its time limit cannot end the
        // script: only the memory bound can. Should the bound fail, the
        // clock jumps past the limit after a generous wait, and the script
        // still ends.
        const auto start = std::chrono::steady_clock::now();
        std::atomic<bool> timeUp { false };
        // The clock shows start until timeUp is set, and then start plus 24 hours, past any limit.
        const VNPACScriptRunner::TimeSource clock = [&] { return timeUp ? start + 24h : start; };
        const qint64 before = residentPeak();
        auto run = std::async(std::launch::async, [&] {
            return VNPACScriptRunner::proxiesForURL(QString::fromLatin1(script), QUrl(QStringLiteral("http://127.0.0.1/")), 1s, clock);
        });
        // The script has ten minutes to be stopped by its memory bound before the clock is moved
        // on.
        const bool stoppedByItsBound = waitUntil([&] { return run.wait_for(0s) == std::future_status::ready; }, 10min);
        // Set whether or not the run ended, so a script still running sees its time up and
        // run.get() can return.
        timeUp = true;
        const auto proxies = run.get();
        EXPECT_TRUE(stoppedByItsBound) << script;
        EXPECT_FALSE(proxies) << script;
        // The script ran in a process of its own: this one did not grow.
        EXPECT_LT(residentPeak() - before, qint64(1) << 30) << script;
    }
}
