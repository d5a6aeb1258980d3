/*
 * Tests of VNHTTPRequest's outgoing side, run against a ScriptedHTTPServer whose /echo path
 * answers with the request it received, which EchoedRequest parses back into a request line,
 * header fields and body. SetUp empties the proxy settings, the shared cookie store and the
 * session cookie list before each test, so cookies one test gathers never reach another. The tests
 * cover rewriting methods that carry a body, keep-alive choice, bodies streamed from a temporary
 * file, gzip request bodies, file errors, cookie headers and their limits, default headers, and
 * the HEAD companion request. StartHook lets a test change a file between the start notice and the
 * opening of the body.
 */
#include "RequestTestSupport.h"

#include "ScriptedHTTPServer.h"
#include "VNDataDecompressor.h"
#include "VNHTTPCookieStorage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HTTPRequestBody : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearProxyEnvironment();
        // Both stores are emptied because a cookie kept from an earlier test would be attached to
        // later /echo requests and break every check that no cookie header was sent.
        VNHTTPCookieStorage::shared().deleteAllCookies();
        VNHTTPRequest::setSessionCookies({});
    }

    // Runs the request to its end here and answers what /echo saw.
    static EchoedRequest run(const std::shared_ptr<VNHTTPRequest>& r)
    {
        r->startSynchronous();
        // The streamed message is built only when the expectation fails, so error() is
        // dereferenced only when it is non-null; EXPECT rather than ASSERT lets parsing still run
        // on whatever data came back.
        EXPECT_FALSE(r->error()) << r->error()->message.toStdString();
        return EchoedRequest::parse(r->responseData());
    }

    // Each call builds a fresh request to this fixture's server, so no state carries over between
    // calls within one test.
    std::shared_ptr<VNHTTPRequest> echo() { return VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/echo")))); }

    ScriptedHTTPServer server;
    // Holds the body files the tests write; the directory and its contents go away with the
    // fixture.
    QTemporaryDir dir;
};

// Lets a test act when the request announces its start, before the body
// is opened.
class StartHook : public RecordingDelegate {
public:
    void requestStarted(VNHTTPRequest& r) override
    {
        RecordingDelegate::requestStarted(r);
        // The hook is empty unless a test sets it, and it runs only after the start event has been
        // recorded.
        if (hook)
            hook();
    }
    std::function<void()> hook;
};

} // namespace

TEST_F(HTTPRequestBody, ABodyMakesGetDeleteAndHeadAPostWithItsLength)
{
    const struct {
        const char* method;
        const char* sentAs;
    } cases[] = { { "GET", "POST" }, { "DELETE", "POST" }, { "HEAD", "POST" }, { "PUT", "PUT" }, { "POST", "POST" } };
    for (const auto& c : cases) {
        auto r = echo();
        r->setRequestMethod(QString::fromLatin1(c.method));
        r->appendPostData("abc");
        const EchoedRequest seen = run(r);
        EXPECT_TRUE(seen.requestLine.startsWith(QString::fromLatin1(c.sentAs) + QStringLiteral(" /echo "))) << c.method;
        EXPECT_EQ(seen.fields.value(QStringLiteral("content-length")), QStringLiteral("3")) << c.method;
        EXPECT_EQ(seen.body, "abc") << c.method;
    }
}

TEST_F(HTTPRequestBody, MethodsWithABodyDoNotAskForAKeptConnection)
{
    // A POST refuses keep-alive even with no body, a PATCH with a body refuses it too, and an
    // OPTIONS request with no body asks for it.
    auto post = echo();
    post->setRequestMethod(QStringLiteral("POST"));
    EXPECT_FALSE(post->shouldAttemptPersistentConnection());
    auto withBody = echo();
    withBody->appendPostData("x");
    withBody->setRequestMethod(QStringLiteral("PATCH"));
    EXPECT_FALSE(withBody->shouldAttemptPersistentConnection());
    auto get = echo();
    get->setRequestMethod(QStringLiteral("OPTIONS"));
    EXPECT_TRUE(get->shouldAttemptPersistentConnection());
}

TEST_F(HTTPRequestBody, BodyStreamedFromDiskArrivesWholeAndItsFileIsRemoved)
{
    QFile source(dir.filePath(QStringLiteral("part.bin")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    QByteArray part;
    // The bytes cycle through 23 letters, so any chunk that is lost, repeated or shifted while
    // streaming changes the body and the comparison fails.
    for (int i = 0; i < 300000; ++i)
        part += char('a' + i % 23);
    source.write(part);
    source.close();

    auto r = echo();
    r->setShouldStreamPostDataFromDisk(true);
    r->appendPostData("head:");
    r->appendPostDataFromFile(source.fileName());
    // This is the temporary file the request built from "head:" followed by the source; it has to
    // exist before the run and be deleted once the request ends.
    const QString bodyFile = r->postBodyFilePath();
    ASSERT_TRUE(QFile::exists(bodyFile));
    const EchoedRequest seen = run(r);
    EXPECT_EQ(seen.body, "head:" + part);
    // The length counts both parts: 5 bytes of "head:" plus 300000 gives 300005.
    EXPECT_EQ(r->postLength(), quint64(5 + part.size()));
    EXPECT_FALSE(QFile::exists(bodyFile));
}

TEST_F(HTTPRequestBody, CompressedBodyIsSentAsGzip)
{
    auto r = echo();
    r->setShouldCompressRequestBody(true);
    const QByteArray text = QByteArray("compress me ").repeated(100);
    r->appendPostData(text);
    const EchoedRequest seen = run(r);
    EXPECT_EQ(seen.fields.value(QStringLiteral("content-encoding")), QStringLiteral("gzip"));
    // value_or turns a failed inflate into an empty array, so the test reports a mismatch instead
    // of dereferencing an empty optional.
    EXPECT_EQ(VNDataDecompressor::uncompressData(seen.body).value_or(QByteArray()), text);
    EXPECT_LT(seen.body.size(), text.size());
}

TEST_F(HTTPRequestBody, ABodyFileThatShrinksBeforeItIsSentFailsWithCode8)
{
    const QString path = dir.filePath(QStringLiteral("body.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(200000, 'b'));
    file.close();

    auto r = echo();
    r->setShouldStreamPostDataFromDisk(true);
    // The existing 200000-byte file is itself the body; nothing is appended to it.
    r->setPostBodyFilePath(path);
    auto delegate = std::make_shared<StartHook>();
    // The length is known by now; the file loses its second half.
    delegate->hook = [&] { QFile::resize(path, 100000); };
    r->setDelegate(delegate);
    r->startSynchronous();
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, VNHTTPRequest::FileManagementError);
    // The truncation must end the request as a failure reported exactly once and never as a
    // finish.
    EXPECT_EQ(delegate->count(QStringLiteral("finished")), 0);
    EXPECT_EQ(delegate->count(QStringLiteral("failed 8")), 1);
}

TEST_F(HTTPRequestBody, ABodyThatCouldNotBeWrittenFailsWithCode8)
{
    // Opening /dev/full succeeds but every write to it fails for lack of space, which is what
    // makes writing the body fail.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full on this system";
    auto r = echo();
    r->setShouldStreamPostDataFromDisk(true);
    r->setPostBodyFilePath(QStringLiteral("/dev/full"));
    r->appendPostData("these bytes never reach the disk");
    r->startSynchronous();
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, VNHTTPRequest::FileManagementError);
    // Writing the body fails before any connection is opened, so the server never accepts one.
    EXPECT_EQ(server.acceptedConnections(), 0);
}

TEST_F(HTTPRequestBody, RequestCookiesMakeOneHeaderInListOrder)
{
    auto r = echo();
    // The pairs are joined with "; " in the order given, and a request with no cookies sends no
    // cookie header at all.
    r->setRequestCookies({ VNHTTPCookie("a", "1"), VNHTTPCookie("b", "2"), VNHTTPCookie("c", "3") });
    EXPECT_EQ(run(r).fields.value(QStringLiteral("cookie")), QStringLiteral("a=1; b=2; c=3"));
    EXPECT_FALSE(run(echo()).fields.contains(QStringLiteral("cookie")));
}

TEST_F(HTTPRequestBody, ACookieTheServerSetComesBackOnTheNextRequest)
{
    // The query value percent-decodes to "flavour=oat; Path=/", and the test expects a cookie with
    // that name to come back from this request.
    auto set = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/set-cookie?c=flavour%3Doat%3B%20Path%3D%2F"))));
    set->startSynchronous();
    ASSERT_FALSE(set->error());
    ASSERT_EQ(set->responseCookies().size(), 1);
    EXPECT_EQ(set->responseCookies().first().name(), "flavour");
    // No expiry is given, so the cookie is expected in the session list.
    EXPECT_EQ(VNHTTPRequest::sessionCookies().size(), 1);

    EXPECT_EQ(run(echo()).fields.value(QStringLiteral("cookie")), QStringLiteral("flavour=oat"));

    auto without = echo();
    // With persistence off, stored cookies are not attached even though one matches.
    without->setUseCookiePersistence(false);
    EXPECT_FALSE(run(without).fields.contains(QStringLiteral("cookie")));
    // Ending the session takes its cookies out of the store.
    VNHTTPRequest::clearSession();
    EXPECT_FALSE(run(echo()).fields.contains(QStringLiteral("cookie")));
}

TEST_F(HTTPRequestBody, ASessionCookieWithTheSameDomainPathAndNameReplacesTheOld)
{
    // first and second share name, domain and path, so second replaces first; other differs by
    // name and stays.
    VNHTTPCookie first("n", "1"), other("m", "2"), second("n", "3");
    for (VNHTTPCookie* c : { &first, &other, &second }) {
        c->setDomain(QStringLiteral("127.0.0.1"));
        c->setPath(QStringLiteral("/"));
    }
    // One by one, and all in one answer: the same.
    for (const bool oneAnswer : { false, true }) {
        SCOPED_TRACE(oneAnswer);
        // Reset so that the second pass starts from an empty session list.
        VNHTTPRequest::setSessionCookies({});
        if (oneAnswer) {
            VNHTTPRequest::addSessionCookies({ first, other, second });
        } else {
            for (const VNHTTPCookie& c : { first, other, second })
                VNHTTPRequest::addSessionCookie(c);
        }
        const QList<VNHTTPCookie> cookies = VNHTTPRequest::sessionCookies();
        // The order other, then second shows that the replacing cookie is added at the end rather
        // than in the old one's place.
        ASSERT_EQ(cookies.size(), 2);
        EXPECT_EQ(cookies[0].value(), "2");
        EXPECT_EQ(cookies[1].value(), "3");
    }
}

TEST_F(HTTPRequestBody, ACookieFloodLeavesLaterRequestsBounded)
{
    // A hundred answers of two thousand cookies each, every one new.
    constexpr int Answers = 100;
    constexpr int CookiesPerAnswer = 2000;
    server.setScript(QStringLiteral("/flood"), [](ScriptedHTTPServer::Exchange& e) {
        // For "/flood?round=7" this takes "7", so the names run r7c0 to r7c1999 and no two rounds
        // share a name.
        const QByteArray round = e.target.mid(e.target.indexOf('=') + 1);
        // Written in place: a sum of pieces would make a string for each
        // piece, and this server's work would outweigh the client's.
        QByteArray head;
        // Each line is 13 bytes of prefix, the round, 'c', at most four digits and "=v\r\n", which
        // is 22 bytes plus the round and fits within the 24 reserved per line.
        head.reserve(64 + CookiesPerAnswer * (24 + round.size()));
        head.append("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n");
        for (int i = 0; i < CookiesPerAnswer; ++i)
            head.append("Set-Cookie: r").append(round).append('c').append(QByteArray::number(i)).append("=v\r\n");
        head.append("\r\n");
        return e.send(head);
    });
    for (int round = 0; round < Answers; ++round) {
        auto flood = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/flood?round=%1").arg(round))));
        flood->startSynchronous();
        ASSERT_FALSE(flood->error()) << flood->error()->message.toStdString();
        // Of each answer no more is read than a host may keep.
        ASSERT_LE(flood->responseCookies().size(), VNHTTPCookieStorage::MaximumCookiesPerHost) << round;
    }
    // After 200000 distinct cookies, both the store and the session list hold no more than one
    // host's limit.
    EXPECT_LE(VNHTTPCookieStorage::shared().allCookies().size(), VNHTTPCookieStorage::MaximumCookiesPerHost);
    EXPECT_LE(VNHTTPRequest::sessionCookies().size(), VNHTTPCookieStorage::MaximumCookiesPerHost);

    // A later request carries what a host keeps and no more: the newest
    // answer's cookies, each once.
    auto later = echo();
    const QString cookie = run(later).fields.value(QStringLiteral("cookie"));
    EXPECT_EQ(later->requestCookies().size(), VNHTTPCookieStorage::MaximumCookiesPerHost);
    // The value "v" holds no '=', so counting '=' counts pairs, and counting "r99c" shows that
    // only the last round's cookies survive.
    EXPECT_EQ(cookie.count(QLatin1Char('=')), VNHTTPCookieStorage::MaximumCookiesPerHost);
    EXPECT_EQ(cookie.count(QStringLiteral("r%1c").arg(Answers - 1)), VNHTTPCookieStorage::MaximumCookiesPerHost);

    // However many cookies a request holds, its header stays within bounds,
    // with the pairs in list order as far as they fit.
    auto crowded = echo();
    QList<VNHTTPCookie> many;
    for (int i = 0; i < 1000; ++i)
        many.append(VNHTTPCookie("k" + QByteArray::number(i), QByteArray(100, 'x')));
    crowded->setRequestCookies(many);
    const QString crowdedCookie = run(crowded).fields.value(QStringLiteral("cookie"));
    EXPECT_LE(crowdedCookie.size(), VNHTTPRequest::MaximumCookieHeaderLength);
    // Pairs are dropped whole, and one pair with its separator is under 120 characters, so a
    // header cut at a pair boundary ends within 120 of the limit.
    EXPECT_GT(crowdedCookie.size(), VNHTTPRequest::MaximumCookieHeaderLength - 120);
    EXPECT_TRUE(crowdedCookie.startsWith(QStringLiteral("k0=x")));
}

TEST_F(HTTPRequestBody, DefaultHeadersNameTheProgramAndAcceptGzip)
{
    // With the default cleared, a user-agent header is expected exactly when the application has a
    // name.
    VNHTTPRequest::setDefaultUserAgentString(QString());
    auto r = echo();
    const EchoedRequest seen = run(r);
    EXPECT_EQ(seen.fields.value(QStringLiteral("accept-encoding")), QStringLiteral("gzip"));
    EXPECT_TRUE(seen.fields.value(QStringLiteral("user-agent")).isEmpty() == QCoreApplication::applicationName().isEmpty());

    VNHTTPRequest::setDefaultUserAgentString(QStringLiteral("Velumo 1.0 (test)"));
    auto custom = echo();
    custom->addRequestHeader(QStringLiteral("X-Extra"), QStringLiteral("one"));
    // Header names differ only in case, and the value that arrives is the later one.
    custom->addRequestHeader(QStringLiteral("x-extra"), QStringLiteral("two"));
    const EchoedRequest seenCustom = run(custom);
    EXPECT_EQ(seenCustom.fields.value(QStringLiteral("user-agent")), QStringLiteral("Velumo 1.0 (test)"));
    EXPECT_EQ(seenCustom.fields.value(QStringLiteral("x-extra")), QStringLiteral("two"));
    // Restored so that later tests see the default user agent.
    VNHTTPRequest::setDefaultUserAgentString(QString());
}

TEST_F(HTTPRequestBody, Base64AndMimeTypes)
{
    // "abc" encodes to four characters with no padding; a single zero byte needs two '=' pads.
    EXPECT_EQ(VNHTTPRequest::base64forData("abc"), QStringLiteral("YWJj"));
    EXPECT_EQ(VNHTTPRequest::base64forData(QByteArray(1, '\0')), QStringLiteral("AA=="));
    // A path that does not exist gives a null string instead of the generic type.
    EXPECT_TRUE(VNHTTPRequest::mimeTypeForFileAtPath(dir.filePath(QStringLiteral("missing.png"))).isNull());
    const QString unknown = dir.filePath(QStringLiteral("data.zzqq"));
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    for (const QString& path : { unknown, png }) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Both files are empty, so the type can come only from the extension, and an unknown extension
    // falls back to application/octet-stream.
    EXPECT_EQ(VNHTTPRequest::mimeTypeForFileAtPath(unknown), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(VNHTTPRequest::mimeTypeForFileAtPath(png), QStringLiteral("image/png"));
}

TEST_F(HTTPRequestBody, AHeadCompanionSendsTheMainRequestsHeadersAndReportsThroughIt)
{
    auto main = echo();
    main->addRequestHeader(QStringLiteral("X-Main"), QStringLiteral("yes"));
    auto mainDelegate = std::make_shared<RecordingDelegate>();
    main->setDelegate(mainDelegate);
    // The companion is a HEAD request that carries the main request's headers; its result fills in
    // the main request's content length while its own stays 0, and neither delegate hears of it.
    auto head = main->HEADRequest();
    auto headDelegate = std::make_shared<RecordingDelegate>();
    head->setDelegate(headDelegate);
    EXPECT_EQ(head->requestMethod(), QStringLiteral("HEAD"));
    head->startSynchronous();
    ASSERT_FALSE(head->error());
    EXPECT_EQ(head->responseStatusCode(), 200);
    EXPECT_GT(main->contentLength(), 0u);
    EXPECT_EQ(head->contentLength(), 0u);
    EXPECT_TRUE(headDelegate->events().isEmpty());
    EXPECT_TRUE(mainDelegate->events().isEmpty());

    // A failure is the main request's.
    auto unreachable = VNHTTPRequest::requestWithURL(QUrl(QStringLiteral("http://127.0.0.1:1/")));
    unreachable->setDelegate(mainDelegate);
    auto failingHead = unreachable->HEADRequest();
    failingHead->setDelegate(headDelegate);
    failingHead->startSynchronous();
    ASSERT_TRUE(unreachable->error());
    EXPECT_EQ(unreachable->error()->code, VNHTTPRequest::ConnectionFailureErrorType);
    EXPECT_TRUE(headDelegate->events().isEmpty());
    EXPECT_EQ(mainDelegate->events(), QStringList { QStringLiteral("failed 1") });
}
