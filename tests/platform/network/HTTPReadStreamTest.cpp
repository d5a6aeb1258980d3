/*
 * Drives HTTPReadStream end to end against two kinds of server: a local nginx, reached through
 * LocalServers' plain, TLS, client-certificate and short keep-alive ports, and a
 * ScriptedHTTPServer whose per-path scripts misbehave on purpose. Most tests pass a stream to
 * runStream and check the outcome it returns: header, body, ended, failed and timedOut flags, and
 * an error. Reuse tests give streams a shared connection ID and ask SharedConnections whether an
 * idle connection is parked under it. Other tests schedule streams in RunLoop modes or on the
 * NetworkThread to check where callbacks fire and that close() silences them. Each test uses its
 * own ID range (7001, 7101, 7201) so no parked connection leaks between tests.
 */
#include "StreamTestRunner.h"

#include "ClientSockets.h"
#include "LocalServers.h"
#include "ScriptedHTTPServer.h"

#include "platform/network/MainThread.h"
#include "platform/network/NetworkThread.h"
#include "platform/network/SharedConnections.h"
#include "EnvironmentGuard.h"
#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace platform;

namespace {

// The method string goes in unchecked, which lets a test hand in a malformed method and see open()
// refuse it.
std::shared_ptr<HTTPReadStream> get(const QString& url, const QString& method = "GET")
{
    return HTTPReadStream::create(HTTPMessage::request(method, QUrl(url)));
}

// Only chain validation is turned off; every other TLSSettings field keeps its default.
TLSSettings unverified()
{
    TLSSettings tls;
    tls.validatesCertificateChain = false;
    return tls;
}

// The bool parameter picks TLS. TLS streams get unverified settings because CertificateChecks
// shows the local certificate is refused under default verification.
class NginxStream : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // An empty string means the server is up; otherwise the text says what went wrong and the
        // assertion prints it.
        const QString problem = LocalServers::shared().startNginx();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    bool tls() const { return GetParam(); }
    QString url(const QString& path) const
    {
        auto& s = LocalServers::shared();
        return tls() ? QStringLiteral("https://127.0.0.1:%1%2").arg(s.nginxTLSPort()).arg(path)
                     : QStringLiteral("http://127.0.0.1:%1%2").arg(s.nginxPort()).arg(path);
    }
    std::shared_ptr<HTTPReadStream> stream(const HTTPMessage& m)
    {
        auto s = HTTPReadStream::create(m);
        if (tls())
            s->setTLSSettings(unverified());
        return s;
    }
};

} // namespace

TEST_P(NginxStream, GetHeadPostAndChunked)
{
    auto got = runStream(stream(HTTPMessage::request("GET", QUrl(url("/hello.txt")))));
    ASSERT_TRUE(got.ended) << got.error.description.toStdString();
    EXPECT_EQ(got.header.statusCode(), 200);
    EXPECT_EQ(got.body, "Hello from nginx\n");
    // 17 is the length of "Hello from nginx\n"; this lower-case lookup and the capitalized one
    // below show header names match regardless of case.
    EXPECT_EQ(got.header.headerField("content-length"), "17");

    auto head = runStream(stream(HTTPMessage::request("HEAD", QUrl(url("/hello.txt")))));
    ASSERT_TRUE(head.ended);
    EXPECT_EQ(head.header.statusCode(), 200);
    EXPECT_EQ(head.header.headerField("Content-Length"), "17");
    // HEAD gets the same Content-Length of 17, yet the stream must end with an empty body rather
    // than wait for those bytes.
    EXPECT_TRUE(head.body.isEmpty());

    HTTPMessage post = HTTPMessage::request("POST", QUrl(url("/post")));
    post.setBody("a=1&b=2");
    auto postStream = stream(post);
    auto posted = runStream(postStream);
    ASSERT_TRUE(posted.ended);
    EXPECT_EQ(posted.header.statusCode(), 200);
    EXPECT_EQ(posted.body, "posted\n");
    // 7 is the length of "a=1&b=2": only body bytes are counted, not the request line or headers.
    EXPECT_EQ(postStream->requestBytesWritten(), 7);

    // A directory listing has no length in advance: nginx sends it chunked.
    auto listing = runStream(stream(HTTPMessage::request("GET", QUrl(url("/list/")))));
    ASSERT_TRUE(listing.ended);
    EXPECT_EQ(listing.header.headerField("Transfer-Encoding"), "chunked");
    EXPECT_TRUE(listing.body.contains("file4.txt"));
    EXPECT_TRUE(listing.body.trimmed().endsWith("</html>"));

    // Gzip is compressed on the fly, so chunked too; the stream leaves the
    // content coding alone.
    HTTPMessage zipped = HTTPMessage::request("GET", QUrl(url("/big.txt")));
    zipped.setHeaderField("Accept-Encoding", "gzip");
    auto gz = runStream(stream(zipped));
    ASSERT_TRUE(gz.ended);
    EXPECT_EQ(gz.header.headerField("Content-Encoding"), "gzip");
    // The body stays compressed; only its leading bytes are compared.
    EXPECT_TRUE(gz.body.startsWith("\x1f\x8b"));
}

TEST_P(NginxStream, StatusAnswersArriveAsResponses)
{
    auto denied = runStream(stream(HTTPMessage::request("GET", QUrl(url("/private/secret.txt")))));
    ASSERT_TRUE(denied.ended);
    EXPECT_EQ(denied.header.statusCode(), 401);
    EXPECT_TRUE(denied.header.headerField("WWW-Authenticate").startsWith("Basic"));

    HTTPMessage withCredentials = HTTPMessage::request("GET", QUrl(url("/private/secret.txt")));
    // The Basic header is built by hand as base64 of user:password, so the stream just sends it
    // with no challenge round trip.
    withCredentials.setHeaderField("Authorization",
        "Basic " + (LocalServers::userName() + ":" + LocalServers::password()).toUtf8().toBase64());
    auto allowed = runStream(stream(withCredentials));
    EXPECT_EQ(allowed.header.statusCode(), 200);
    EXPECT_EQ(allowed.body, "the secret\n");

    // The stream does not follow redirects; that is its client's business.
    auto redirect = runStream(stream(HTTPMessage::request("GET", QUrl(url("/redirect/1")))));
    EXPECT_EQ(redirect.header.statusCode(), 302);
    EXPECT_TRUE(redirect.header.headerField("Location").endsWith("/redirect/2"));
}

TEST_P(NginxStream, StreamsWithOneIdentifierShareTheirConnection)
{
    // Plain and TLS runs take different IDs, so a connection parked by one is never offered to the
    // other.
    const quint64 id = 7001 + (tls() ? 1 : 0);
    auto first = stream(HTTPMessage::request("GET", QUrl(url("/hello.txt"))));
    first->setPersistentConnection(true);
    first->setConnectionID(id);
    ASSERT_TRUE(runStream(first).ended);
    // The first stream opened a fresh connection, and after its exchange that connection stays
    // parked under id.
    EXPECT_FALSE(first->isOnReusedConnection());
    EXPECT_TRUE(SharedConnections::shared().hasIdleConnection(id));

    auto second = stream(HTTPMessage::request("GET", QUrl(url("/hello.txt"))));
    second->setPersistentConnection(true);
    second->setConnectionID(id);
    auto again = runStream(second);
    ASSERT_TRUE(again.ended);
    EXPECT_TRUE(second->isOnReusedConnection());
    EXPECT_EQ(again.body, "Hello from nginx\n");
    // Closing the old stream leaves the connection to the new one.
    first->close();
    EXPECT_TRUE(SharedConnections::shared().hasIdleConnection(id));
    // Closing the stream that holds the connection last takes it out of the pool rather than
    // leaving it idle.
    second->close();
    EXPECT_FALSE(SharedConnections::shared().hasIdleConnection(id));
}

// The name generator labels the two instances Plain and TLS in test output.
INSTANTIATE_TEST_SUITE_P(PlainAndTLS, NginxStream, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "TLS" : "Plain"; });

TEST(HTTPReadStreamTLS, CertificateChecks)
{
    const QString problem = LocalServers::shared().startNginx();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString url = QStringLiteral("https://127.0.0.1:%1/hello.txt").arg(LocalServers::shared().nginxTLSPort());

    // Verification is on by default: a self-signed certificate fails.
    auto refused = runStream(get(url));
    ASSERT_TRUE(refused.failed);
    EXPECT_TRUE(refused.error.isSecurityProblem()) << refused.error.description.toStdString();
    EXPECT_EQ(refused.error.code, NetworkError::CertificateChainInvalid);

    // Trusting the certificate lets it pass, and only for the name it carries.
    auto trustedFile = std::make_unique<EnvironmentGuard>("SSL_CERT_FILE", LocalServers::shared().certificateFile().toLocal8Bit());
    auto trusted = runStream(get(url));
    EXPECT_TRUE(trusted.ended) << trusted.error.description.toStdString();
    EXPECT_EQ(trusted.body, "Hello from nginx\n");

    auto other = get(url);
    TLSSettings otherName;
    // peerName replaces the name checked against the certificate, here one it does not carry,
    // while chain checking stays on by default.
    otherName.peerName = QStringLiteral("someone-else.invalid");
    other->setTLSSettings(otherName);
    auto mismatch = runStream(other);
    ASSERT_TRUE(mismatch.failed);
    EXPECT_EQ(mismatch.error.code, NetworkError::CertificateNameMismatch);
    // Trust ends here, so the next case passes through allowsAnyRoot alone.
    trustedFile.reset();

    // A relaxed root check alone is enough for a self-signed certificate.
    auto anyRoot = get(url);
    TLSSettings relaxed;
    relaxed.allowsAnyRoot = true;
    anyRoot->setTLSSettings(relaxed);
    EXPECT_TRUE(runStream(anyRoot).ended);

    // Plain HTTP spoken to a TLS port is a malformed answer, not a hang.
    auto plain = runStream(get(QStringLiteral("http://127.0.0.1:%1/hello.txt").arg(LocalServers::shared().nginxTLSPort())));
    // Either ending passes; the check is only that the stream reaches one of them.
    EXPECT_TRUE(plain.ended || plain.failed);
}

// A parked connection is looked at before it carries another exchange:
// one the server closed, or one with bytes nobody asked for (a late second
// answer, an idle time-out's 408), is closed, and the next exchange goes
// over a new connection to the server, never taking those bytes for its
// answer.
TEST(HTTPReadStreamScripted, AParkedConnectionTheServerClosedOrSpokeOnIsNotReused)
{
    // These four hand control between the test and the script's thread: a script waits for speak
    // before sending its extra bytes, and the test waits for spoken before looking at the socket.
    std::mutex lock;
    std::condition_variable changed;
    bool speak = false;
    bool spoken = false;
    // After what its scripts use, so it stops before they go.
    ScriptedHTTPServer server;
    // Builds a script that answers "first" with Content-Length 5. It then blocks for up to 60 s
    // until speak is set, sends extra, sets spoken and returns !close. A failed first send returns
    // false at once, without waiting.
    const auto afterTheAnswer = [&](const QByteArray& extra, bool close) {
        return [&, extra, close](ScriptedHTTPServer::Exchange& e) {
            if (!e.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"))
                return false;
            std::unique_lock guard(lock);
            changed.wait_for(guard, std::chrono::seconds(60), [&] { return speak; });
            // For /closes extra is empty, so nothing is sent and only the close follows.
            e.send(extra);
            spoken = true;
            changed.notify_all();
            return !close;
        };
    };
    server.setScript("/late", afterTheAnswer("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nSMUGGLED", false));
    server.setScript("/idle-408", afterTheAnswer("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true));
    server.setScript("/closes", afterTheAnswer(QByteArray(), true));
    // closes selects what the test waits to see on the client socket: a close from the server, or
    // unread bytes.
    const struct {
        const char* path;
        // What shows, to the kernel, that the server has acted.
        bool closes;
    } cases[] = { { "/late", false }, { "/idle-408", true }, { "/closes", true } };
    // Each case pre-increments, so the loop uses 7102 to 7104 and the quiet case after it gets
    // 7105.
    quint64 id = 7101;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        {
            std::lock_guard guard(lock);
            speak = spoken = false;
        }
        // Counted before the first stream, so the check below expects exactly its connection plus
        // one replacement.
        const int before = server.acceptedConnections();
        auto first = get(server.url(c.path));
        first->setPersistentConnection(true);
        first->setConnectionID(++id);
        auto answered = runStream(first);
        ASSERT_TRUE(answered.ended);
        EXPECT_EQ(answered.body, "first");
        // The first exchange must leave its connection parked, or the rest of the case tests
        // nothing.
        ASSERT_TRUE(SharedConnections::shared().hasIdleConnection(id));
        {
            std::unique_lock guard(lock);
            speak = true;
            changed.notify_all();
            // Releases the script, then waits until it has sent its extra bytes or returned.
            ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return spoken; }));
        }
        // The kernel has the server's bytes, or its close, for the parked socket.
        QDeadlineTimer deadline(60000);
        // Polls every 5 ms for up to 60 s until the kernel shows the parked socket in CLOSE_WAIT,
        // or holding unread bytes for /late. The next exchange starts only after the server's
        // action is visible client-side.
        while (!(c.closes ? ClientSockets::anyInState(server.port(), ClientSockets::CloseWait)
                          : ClientSockets::anyWithBytesWaiting(server.port()))
               && !deadline.hasExpired())
            QThread::msleep(5);
        ASSERT_FALSE(deadline.hasExpired());

        // Taken before the next exchange so the single new request head can be singled out.
        const int heads = server.requestHeads().size();
        auto next = get(server.url("/hello"));
        next->setPersistentConnection(true);
        next->setConnectionID(id);
        auto outcome = runStream(next);
        ASSERT_TRUE(outcome.ended) << outcome.error.description.toStdString();
        EXPECT_FALSE(next->isOnReusedConnection());
        EXPECT_EQ(outcome.header.statusCode(), 200);
        EXPECT_EQ(outcome.body, "hello");
        // Two connections since before, the first stream's and a new one, so the parked connection
        // was not reused.
        EXPECT_EQ(server.acceptedConnections(), before + 2);
        // Exactly one more head, and it is /hello, so the next request went out once and the
        // server saw it on the new connection.
        ASSERT_EQ(server.requestHeads().size(), heads + 1);
        EXPECT_TRUE(server.requestHeads().last().startsWith("GET /hello "));
        next->close();
    }

    // A connection that stayed quiet is still taken.
    auto kept = get(server.url("/hello"));
    kept->setPersistentConnection(true);
    kept->setConnectionID(++id);
    ASSERT_TRUE(runStream(kept).ended);
    auto again = get(server.url("/hello"));
    again->setPersistentConnection(true);
    again->setConnectionID(id);
    ASSERT_TRUE(runStream(again).ended);
    // With no stray bytes and no close, the parked connection is taken, so the check does not
    // simply refuse every reuse.
    EXPECT_TRUE(again->isOnReusedConnection());
    again->close();
}

TEST(HTTPReadStreamScripted, ScriptedAnswers)
{
    ScriptedHTTPServer server;
    // ends means a normal end, otherwise a failure; status 0 skips the status check, and errorCode
    // 0 means no error.
    struct Case {
        const char* path;
        bool ends;
        int status;
        QByteArray body;
        int errorCode;
    };
    // Failing cases still keep what arrived: 40 bytes for /truncate and "hello" for
    // /truncate-chunked. /corrupt-gzip ends normally because the stream does not decode content,
    // and /range with no Range header returns all 100 bytes with status 200.
    const Case cases[] = {
        { "/truncate", false, 200, QByteArray(40, 'x'), NetworkError::BodyCutShort },
        { "/truncate-chunked", false, 200, "hello", NetworkError::BodyCutShort },
        { "/drip", true, 200, "0123456789", 0 },
        { "/corrupt-gzip", true, 200, "this is not gzip at all", 0 },
        { "/range", true, 200, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv", 0 },
        { "/huge-header", false, 0, "", NetworkError::HeaderTooLarge },
        { "/missing", true, 404, "no such script", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto outcome = runStream(get(server.url(c.path)));
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.ended, c.ends);
        EXPECT_EQ(outcome.failed, !c.ends);
        if (c.status) {
            EXPECT_EQ(outcome.header.statusCode(), c.status);
        }
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(outcome.error.code, c.errorCode);
    }

    // The /range body is the alphabet three times plus "a" to "v", 100 bytes in all. bytes=98-
    // gives offsets 98 and 99, which are "uv". Offset 100 is past the end, hence 416.
    HTTPMessage range = HTTPMessage::request("GET", QUrl(server.url("/range")));
    range.setHeaderField("Range", "bytes=98-");
    auto partial = runStream(HTTPReadStream::create(range));
    EXPECT_EQ(partial.header.statusCode(), 206);
    EXPECT_EQ(partial.header.headerField("Content-Range"), "bytes 98-99/100");
    EXPECT_EQ(partial.body, "uv");
    range.setHeaderField("Range", "bytes=100-");
    EXPECT_EQ(runStream(HTTPReadStream::create(range)).header.statusCode(), 416);

    // The query carries the URL-encoded text "timeout=15, max=5", which the script returns as the
    // Keep-Alive header; the stream must pass it through verbatim.
    auto keepAlive = runStream(get(server.url("/keepalive?h=timeout%3D15%2C%20max%3D5")));
    EXPECT_EQ(keepAlive.header.headerField("Keep-Alive"), "timeout=15, max=5");
}

TEST(HTTPReadStreamScripted, BodyFromASourceGoesOutChunkedAndIsCounted)
{
    ScriptedHTTPServer server;
    QByteArray payload;
    // 20000 bytes cycling A to Z, so any dropped or reordered piece shows in the comparison.
    for (int i = 0; i < 20000; ++i)
        payload += char('A' + i % 26);
    qint64 offset = 0;
    auto stream = HTTPReadStream::create(HTTPMessage::request("PUT", QUrl(server.url("/echo"))),
        [&](char* buffer, qint64 max) {
            // Each call gives at most min(max, 7000) bytes. If max never limits, 20000 bytes come
            // out as 7000, 7000 and 6000, and the next call returns 0 since offset equals size.
            const qint64 n = std::min<qint64>(max, std::min<qint64>(7000, payload.size() - offset));
            std::memcpy(buffer, payload.constData() + offset, size_t(n));
            offset += n;
            return n;
        });
    auto echoed = runStream(stream);
    ASSERT_TRUE(echoed.ended);
    EXPECT_TRUE(echoed.body.startsWith("PUT /echo HTTP/1.1\r\n"));
    EXPECT_TRUE(echoed.body.contains("Transfer-Encoding: chunked"));
    // /echo returns the request as received, so the body starts with the request line and ends
    // after the blank line with the payload itself, free of chunk framing.
    EXPECT_TRUE(echoed.body.endsWith("\r\n\r\n" + payload));
    // Only payload bytes are counted, 20000, not the chunk-size lines.
    EXPECT_EQ(stream->requestBytesWritten(), payload.size());

    // A failing body source fails the stream rather than sending a short body.
    auto broken = HTTPReadStream::create(HTTPMessage::request("PUT", QUrl(server.url("/echo"))),
        [](char*, qint64) { return qint64(-1); });
    // The source reports -1 on its first call, and the stream fails rather than sending a short
    // body.
    auto failed = runStream(broken);
    ASSERT_TRUE(failed.failed);
    EXPECT_EQ(failed.error.code, NetworkError::RequestBodyFailed);
}

TEST(HTTPReadStreamScripted, RefusedConnectionAndBadRequests)
{
    // A port nobody listens on (taken and released at once).
    const int port = LocalServers::freePort();
    auto refused = runStream(get(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(refused.failed);
    EXPECT_EQ(refused.error.domain, NetworkError::PosixDomain);
    // A refusal is reported in the POSIX domain with errno's value, not as an HTTP error.
    EXPECT_EQ(refused.error.code, ECONNREFUSED);

    // open() refuses up front a non-HTTP scheme and a method carrying spaces and a line break.
    EXPECT_FALSE(get("ftp://127.0.0.1/file")->open());
    EXPECT_FALSE(get("http://127.0.0.1/", "GET /x HTTP/1.1\r\nHost")->open());
}

TEST(HTTPReadStreamScripted, EventsFollowTheModesTheStreamIsScheduledIn)
{
    ScriptedHTTPServer server;
    RunLoop& loop = RunLoop::current();
    const QString first = QStringLiteral("FirstStreamMode"), second = QStringLiteral("SecondStreamMode");
    auto stream = get(server.url("/drip"));
    int byteEvents = 0;
    bool ended = false;
    QByteArray body;
    stream->setClient(HTTPReadStream::HasBytesAvailable | HTTPReadStream::EndEncountered | HTTPReadStream::ErrorOccurred,
        [&](HTTPReadStream& s, HTTPReadStream::Event event) {
            if (event == HTTPReadStream::HasBytesAvailable) {
                ++byteEvents;
                body += s.read(100);
            }
            ended = ended || event == HTTPReadStream::EndEncountered;
        });
    // The stream is scheduled in first only while open() runs, then moved to second, so whatever
    // open() registered must move with it.
    stream->schedule(loop, first);
    ASSERT_TRUE(stream->open());
    stream->unschedule(loop, first);
    stream->schedule(loop, second);
    // The first mode has nothing left to serve.
    EXPECT_EQ(loop.runMode(first, std::chrono::seconds(5), true), RunLoop::RunResult::Finished);
    EXPECT_EQ(byteEvents, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The second mode runs in 200 ms slices for up to 60 s until the end event arrives.
    while (!ended && std::chrono::steady_clock::now() < until)
        loop.runMode(second, std::chrono::milliseconds(200), true);
    ASSERT_TRUE(ended);
    EXPECT_EQ(body, "0123456789");
    // The bytes came one at a time, each announced as it came.
    EXPECT_GT(byteEvents, 1);
    EXPECT_EQ(stream->status(), HTTPReadStream::Status::AtEnd);
}

TEST(HTTPReadStreamScripted, ClosedStreamReportsNothingMore)
{
    ScriptedHTTPServer server;
    RunLoop& loop = RunLoop::current();
    const QString mode = QStringLiteral("CloseTestMode");
    // /silent brings no event, so the test waits only until the server has accepted its connection
    // and then closes from outside. For /drip the callback closes on its first event.
    for (const char* path : { "/silent", "/drip" }) {
        SCOPED_TRACE(path);
        auto stream = get(server.url(path));
        int events = 0;
        stream->setClient(HTTPReadStream::HasBytesAvailable | HTTPReadStream::EndEncountered | HTTPReadStream::ErrorOccurred,
            [&](HTTPReadStream& s, HTTPReadStream::Event) {
                ++events;
                s.close(); // a client may close from inside its callback
            });
        stream->schedule(loop, mode);
        const int accepted = server.acceptedConnections();
        ASSERT_TRUE(stream->open());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const bool silent = QByteArray(path) == "/silent";
        // For /silent the loop waits on the accepted count, for /drip on the first event; both
        // give up after 60 s.
        while ((silent ? server.acceptedConnections() == accepted : events == 0) && std::chrono::steady_clock::now() < until)
            loop.runMode(mode, std::chrono::milliseconds(100), true);
        if (silent)
            stream->close();
        EXPECT_EQ(events, silent ? 0 : 1);
        EXPECT_EQ(stream->status(), HTTPReadStream::Status::Closed);
        // Nothing of the stream is left in the mode.
        EXPECT_EQ(loop.runMode(mode, std::chrono::seconds(5), false), RunLoop::RunResult::Finished);
        EXPECT_EQ(events, silent ? 0 : 1);
    }
}

// A stream at work on the network thread may be closed from another
// thread at any point of its exchange (a kept connection's last stream is
// closed by whichever thread the connection's next request runs on): the
// two threads share nothing unguarded, and once close() returns the client
// hears nothing more, even of a delivery already queued.
TEST(HTTPReadStreamScripted, StreamClosedFromAnotherThreadReportsNothingMore)
{
    ScriptedHTTPServer server;
    NetworkThread& network = NetworkThread::shared();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // /drip sends its ten bytes one at a time: the close comes after
        // one of them, a different one each round.
        const int closeAfter = 1 + round % 9;
        std::shared_ptr<HTTPReadStream> stream;
        std::atomic<int> events = 0;
        std::atomic<bool> closed = false;
        std::atomic<int> eventsAfterClose = 0;
        // The stream is made, scheduled and opened on the network thread, so its callbacks run
        // there while this thread closes it.
        network.perform([&] {
            stream = get(server.url("/drip"));
            stream->setClient(HTTPReadStream::HasBytesAvailable | HTTPReadStream::EndEncountered | HTTPReadStream::ErrorOccurred,
                [&](HTTPReadStream& s, HTTPReadStream::Event) {
                    // closed is set only after close() has returned on this thread, so any
                    // callback seeing it true ran after close.
                    if (closed)
                        ++eventsAfterClose;
                    s.read(100);
                    ++events;
                });
            stream->schedule(network.runLoop(), RunLoop::defaultMode);
            stream->open();
        }, true);
        ASSERT_TRUE(processEventsUntil([&] { return events >= closeAfter; }));
        // Closed from this thread while the network thread may still be delivering bytes.
        stream->close();
        closed = true;
        EXPECT_EQ(stream->status(), HTTPReadStream::Status::Closed);
        // Whatever the network thread had queued for the stream runs before this.
        network.perform([] {}, true);
        EXPECT_EQ(eventsAfterClose, 0);
        // The last reference is dropped on the network thread, where the stream was made and
        // scheduled.
        network.perform([&] { stream.reset(); }, true);
    }
}

TEST(HTTPReadStreamTLS, ClientCertificateOpensTheDoor)
{
    auto& servers = LocalServers::shared();
    const QString problem = servers.startNginx();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString url = QStringLiteral("https://127.0.0.1:%1/hello.txt").arg(servers.nginxClientCertificatePort());

    auto anonymous = get(url);
    anonymous->setTLSSettings(unverified());
    auto refused = runStream(anonymous);
    ASSERT_TRUE(refused.ended) << refused.error.description.toStdString();
    // Without a client certificate the server still answers, with 400, so the stream ends rather
    // than fails.
    EXPECT_EQ(refused.header.statusCode(), 400);

    auto identified = get(url);
    TLSSettings tls = unverified();
    tls.clientCertificateChainFile = servers.clientCertificateFile();
    tls.clientPrivateKeyFile = servers.clientKeyFile();
    identified->setTLSSettings(tls);
    auto admitted = runStream(identified);
    ASSERT_TRUE(admitted.ended) << admitted.error.description.toStdString();
    EXPECT_EQ(admitted.header.statusCode(), 200);
    EXPECT_EQ(admitted.body, "Hello from nginx\n");

    // A key that does not belong to the certificate is refused before anything is sent.
    auto mismatched = get(url);
    // The key beside the server's certificate is paired with the client certificate; the two do
    // not match.
    tls.clientPrivateKeyFile = servers.certificateFile().replace("cert.pem", "key.pem");
    mismatched->setTLSSettings(tls);
    auto bad = runStream(mismatched);
    ASSERT_TRUE(bad.failed);
    EXPECT_EQ(bad.error.code, NetworkError::ClientCertificateFailed);
}

TEST(HTTPReadStreamScripted, StreamOnTheNetworkThreadReportsToTheMainThread)
{
    ScriptedHTTPServer server;
    NetworkThread& network = NetworkThread::shared();
    std::shared_ptr<HTTPReadStream> stream;
    QByteArray body;
    bool endedOnMain = false;
    // Written by the stream's callbacks on the network thread, read here.
    std::atomic<bool> eventsOnNetworkThread = true;
    network.perform([&] {
        stream = get(server.url("/drip"));
        stream->setClient(HTTPReadStream::HasBytesAvailable | HTTPReadStream::EndEncountered,
            [&](HTTPReadStream& s, HTTPReadStream::Event event) {
                if (!network.isCurrent())
                    eventsOnNetworkThread = false;
                if (event == HTTPReadStream::HasBytesAvailable) {
                    const QByteArray part = s.read(100);
                    // part is captured by value, so each piece is appended on the main thread and
                    // body is touched only there.
                    MainThread::perform([&, part] { body += part; });
                } else {
                    // The flag is set by a block run on the main thread and records whether it
                    // really ran there.
                    MainThread::perform([&] { endedOnMain = MainThread::isCurrent(); });
                }
            });
        stream->schedule(network.runLoop(), RunLoop::defaultMode);
        stream->open();
    });
    QDeadlineTimer deadline(60000);
    // Main-thread events are pumped in 50 ms slices so the queued blocks run, for up to 60 s.
    while (!endedOnMain && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(endedOnMain);
    EXPECT_TRUE(eventsOnNetworkThread);
    EXPECT_EQ(body, "0123456789");
    network.perform([&] { stream.reset(); }, true);
}

TEST(HTTPReadStreamNginx, AConnectionPastTheServersKeepAliveIsReplacedNotUsed)
{
    auto& servers = LocalServers::shared();
    const QString problem = servers.startNginx();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString url = QStringLiteral("http://127.0.0.1:%1/hello.txt").arg(servers.nginxShortKeepAlivePort());
    const quint64 id = 7201;
    auto first = get(url);
    first->setPersistentConnection(true);
    first->setConnectionID(id);
    ASSERT_TRUE(runStream(first).ended);
    ASSERT_TRUE(SharedConnections::shared().hasIdleConnection(id));

    // A second connection, opened later and idle as long, is closed by the
    // server after ours: once it is gone, ours is too.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(servers.nginxShortKeepAlivePort()));
    ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray request = "GET /hello.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(probe, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    bool closedByServer = false;
    // Polls up to 300 times at 100 ms each, about 30 s. A recv of 0 or an error means the server
    // closed; reads that return the answer keep the loop going.
    for (int round = 0; round < 300 && !closedByServer; ++round) {
        pollfd p { probe, POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        closedByServer = ::recv(probe, buffer, sizeof buffer, 0) <= 0;
    }
    ::close(probe);
    ASSERT_TRUE(closedByServer);

    // The look before reuse sees the close: a new connection carries the
    // exchange, which nginx answers.
    auto second = get(url);
    second->setPersistentConnection(true);
    second->setConnectionID(id);
    auto answered = runStream(second);
    ASSERT_TRUE(answered.ended) << answered.error.description.toStdString();
    // The exchange went over a new connection, since the check before reuse found the parked one
    // closed by the server.
    EXPECT_FALSE(second->isOnReusedConnection());
    EXPECT_EQ(answered.header.statusCode(), 200);
    EXPECT_EQ(answered.body, "Hello from nginx\n");
    second->close();
}
