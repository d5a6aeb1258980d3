#include "platform/network/HTTPAuthentication.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

HTTPMessage challengeResponse(int status, const QStringList& challenges)
{
    HTTPMessage r = HTTPMessage::response(status, QStringLiteral("HTTP/1.1 %1 Ask").arg(status), HTTPMessage::Version1_1);
    for (const QString& c : challenges)
        r.addHeaderField(status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate", c);
    return r;
}

HTTPCredential credential(const QString& user, const QString& password, const QString& domain = QString())
{
    return { user, password, domain };
}

// The parameters of a Digest answer, read back with the challenge reader.
HTTPAuthChallenge digestAnswer(const HTTPMessage& request, const QString& field = "Authorization")
{
    const auto parsed = HTTPAuthChallenge::parse(request.headerField(field));
    return parsed.isEmpty() ? HTTPAuthChallenge() : parsed.first();
}

const QString rfcChallenge = QStringLiteral(
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");

} // namespace

TEST(HTTPDigest, ResponsesMatchPublishedAndIndependentlyComputedValues)
{
    HTTPDigest::Input in;
    in.user = "Mufasa";
    in.password = "Circle Of Life";
    in.realm = "testrealm@host.com";
    in.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    in.method = "GET";
    in.uri = "/dir/index.html";
    in.clientNonce = "0a4f113b";
    in.nonceCount = 1;
    struct Case {
        const char* qop;
        const char* algorithm;
        const char* response;
    };
    const Case cases[] = {
        { "auth", "", "6629fae49393a05397450978507c4ef1" }, // the published example
        { "auth", "MD5", "6629fae49393a05397450978507c4ef1" },
        { "", "", "670fd8c2df070c60b045671b8b24ff02" },     // no qop: the older form
        { "auth", "MD5-sess", "8e3825c57e897f5a0dec6c2d4e5059d0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qop) + "/" + c.algorithm);
        in.qop = c.qop;
        in.algorithm = c.algorithm;
        EXPECT_EQ(HTTPDigest::response(in), c.response);
    }
    EXPECT_TRUE(HTTPDigest::supportsAlgorithm("md5"));
    EXPECT_FALSE(HTTPDigest::supportsAlgorithm("SHA-256"));
}

TEST(HTTPAuthentication, PicksTheStrongestSchemeItSpeaks)
{
    struct Case {
        int status;
        QStringList challenges;
        const char* method; // empty: no object
        const char* realm;
    };
    const Case cases[] = {
        { 401, { "Basic realm=\"a\"", "Digest realm=\"d\", nonce=\"n\", qop=\"auth\"", "NTLM" }, "NTLM", "" },
        { 401, { "Basic realm=\"a\", Digest realm=\"d\", nonce=\"n\"" }, "Digest", "d" },
        { 407, { "Digest realm=\"d\", nonce=\"n\", qop=\"auth-int\"", "Basic realm=\"a\"" }, "Basic", "a" },
        { 401, { "Digest realm=\"d\", nonce=\"n\", algorithm=SHA-256", "Basic realm=\"a\"" }, "Basic", "a" },
        { 401, { "Digest realm=\"d\"" }, "", "" },
        { 401, { "Negotiate", "Bearer realm=\"x\"" }, "", "" },
        { 401, {}, "", "" },
        { 200, { "Basic realm=\"a\"" }, "", "" },
        // A proxy's challenge lives in its own field.
        { 407, {}, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.challenges.join(" | ").toStdString());
        const auto auth = HTTPAuthentication::create(challengeResponse(c.status, c.challenges));
        if (!*c.method) {
            EXPECT_FALSE(auth);
            continue;
        }
        ASSERT_TRUE(auth);
        EXPECT_EQ(auth->method(), c.method);
        EXPECT_EQ(auth->realm(), c.realm);
        EXPECT_EQ(auth->isProxy(), c.status == 407);
        EXPECT_EQ(auth->requiresAccountDomain(), QString(c.method) == "NTLM");
        EXPECT_TRUE(auth->isValid());
    }
    HTTPMessage wrongField = challengeResponse(401, {});
    wrongField.addHeaderField("Proxy-Authenticate", "Basic realm=\"a\"");
    EXPECT_FALSE(HTTPAuthentication::create(wrongField));
}

TEST(HTTPAuthentication, BasicWritesTheFieldAndNoticesARefusal)
{
    auto server = HTTPAuthentication::create(challengeResponse(401, { "Basic realm=\"WallyWorld\"" }));
    ASSERT_TRUE(server);
    HTTPMessage request = HTTPMessage::request("GET", QUrl("http://127.0.0.1/"));
    ASSERT_TRUE(server->apply(request, credential("Aladdin", "open sesame")));
    EXPECT_EQ(request.headerField("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // Non-ASCII goes as UTF-8.
    ASSERT_TRUE(server->apply(request, credential(QString::fromUtf8("\xc3\xa9"), "p")));
    EXPECT_EQ(request.headerField("Authorization"), "Basic " + QByteArray("\xc3\xa9:p").toBase64());

    auto proxy = HTTPAuthentication::create(challengeResponse(407, { "Basic realm=\"p\"" }));
    ASSERT_TRUE(proxy);
    HTTPMessage viaProxy = HTTPMessage::request("GET", QUrl("http://127.0.0.1/"));
    ASSERT_TRUE(proxy->apply(viaProxy, credential("u", "p")));
    EXPECT_EQ(viaProxy.headerField("Proxy-Authorization"), "Basic dTpw");
    EXPECT_FALSE(viaProxy.headerFields().contains("Authorization"));

    // Without a user name nothing is written.
    HTTPMessage untouched = HTTPMessage::request("GET", QUrl("http://127.0.0.1/"));
    EXPECT_FALSE(proxy->apply(untouched, credential("", "p")));
    EXPECT_FALSE(untouched.headerFields().contains("Proxy-Authorization"));

    // The same challenge again after an answer means the answer was refused;
    // an unrelated response (a 401 to a proxy object) changes nothing.
    proxy->update(challengeResponse(401, { "Basic realm=\"p\"" }));
    EXPECT_TRUE(proxy->isValid());
    proxy->update(challengeResponse(407, { "Basic realm=\"p\"" }));
    NetworkError why;
    EXPECT_FALSE(proxy->isValid(&why));
    EXPECT_EQ(why.domain, NetworkError::HTTPDomain);
    EXPECT_EQ(why.code, NetworkError::BadPassword);
    EXPECT_FALSE(proxy->apply(untouched, credential("u", "p")));

    // Before any answer a repeated challenge is no refusal.
    auto fresh = HTTPAuthentication::create(challengeResponse(401, { "Basic realm=\"a\"" }));
    fresh->update(challengeResponse(401, { "Basic realm=\"b\"" }));
    EXPECT_TRUE(fresh->isValid());
    EXPECT_EQ(fresh->realm(), "b");
    // A server that stops offering the scheme cannot be answered with it.
    fresh->update(challengeResponse(401, { "Negotiate" }));
    EXPECT_FALSE(fresh->isValid(&why));
    EXPECT_EQ(why.code, NetworkError::AuthenticationTypeUnsupported);
}

TEST(HTTPAuthentication, DigestAnswersThePublishedExampleAndCountsNonces)
{
    auto auth = HTTPAuthentication::create(challengeResponse(401, { rfcChallenge }));
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->method(), "Digest");
    auth->setClientNonceSource([](int) { return QByteArray::fromHex("0a4f113b"); });
    HTTPMessage request = HTTPMessage::request("GET", QUrl("http://www.nowhere.invalid/dir/index.html"));
    ASSERT_TRUE(auth->apply(request, credential("Mufasa", "Circle Of Life")));
    EXPECT_EQ(request.headerField("Authorization"),
        "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
        "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", "
        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"");

    // The next answer with the same nonce counts on.
    ASSERT_TRUE(auth->apply(request, credential("Mufasa", "Circle Of Life")));
    EXPECT_EQ(digestAnswer(request).parameter("nc"), "00000002");

    // A stale nonce is taken without doubting the password; the count starts again.
    auth->update(challengeResponse(401, { "Digest realm=\"testrealm@host.com\", nonce=\"fresh\", qop=auth, stale=TRUE" }));
    EXPECT_TRUE(auth->isValid());
    ASSERT_TRUE(auth->apply(request, credential("Mufasa", "Circle Of Life")));
    EXPECT_EQ(digestAnswer(request).parameter("nonce"), "fresh");
    EXPECT_EQ(digestAnswer(request).parameter("nc"), "00000001");
    EXPECT_FALSE(digestAnswer(request).hasParameter("opaque"));

    // A fresh challenge after an answer, not stale: the password was wrong.
    auth->update(challengeResponse(401, { "Digest realm=\"testrealm@host.com\", nonce=\"other\", qop=auth" }));
    NetworkError why;
    EXPECT_FALSE(auth->isValid(&why));
    EXPECT_EQ(why.code, NetworkError::BadPassword);

    // A value the message refuses leaves the request and the count as they were.
    auto clean = HTTPAuthentication::create(challengeResponse(401, { rfcChallenge }));
    HTTPMessage other = HTTPMessage::request("GET", QUrl("http://127.0.0.1/a"));
    EXPECT_FALSE(clean->apply(other, credential("evil\r\nX-Injected: 1", "p")));
    EXPECT_FALSE(other.headerFields().contains("Authorization"));
    ASSERT_TRUE(clean->apply(other, credential("u", "p")));
    EXPECT_EQ(digestAnswer(other).parameter("nc"), "00000001");
}

TEST(HTTPAuthentication, DigestNamesTheTargetAsItTravels)
{
    struct Case {
        int status;
        ProxySettings::Type via;
        const char* url;
        const char* uri;
        const char* method;
    };
    const Case cases[] = {
        { 401, ProxySettings::Type::None, "http://127.0.0.1:8080/dir/a%20b?x=1&y=2#frag", "/dir/a%20b?x=1&y=2", "GET" },
        { 401, ProxySettings::Type::None, "http://127.0.0.1", "/", "GET" },
        // A server behind a proxy still sees only the path.
        { 401, ProxySettings::Type::HTTP, "http://127.0.0.1/p?q", "/p?q", "GET" },
        { 407, ProxySettings::Type::HTTP, "http://u:pw@127.0.0.1:81/p?q#f", "http://127.0.0.1:81/p?q", "GET" },
        { 407, ProxySettings::Type::HTTPS, "https://127.0.0.1/p", "127.0.0.1:443", "CONNECT" },
        { 407, ProxySettings::Type::HTTPS, "https://127.0.0.1:8443/p", "127.0.0.1:8443", "CONNECT" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto auth = HTTPAuthentication::create(challengeResponse(c.status, { "Digest realm=\"r\", nonce=\"n\"" }));
        ASSERT_TRUE(auth);
        ProxySettings via;
        via.type = c.via;
        via.host = "127.0.0.1";
        via.port = 3128;
        HTTPMessage request = HTTPMessage::request("GET", QUrl(c.url));
        ASSERT_TRUE(auth->apply(request, credential("u", "p"), via));
        const HTTPAuthChallenge answer = digestAnswer(request, c.status == 407 ? "Proxy-Authorization" : "Authorization");
        EXPECT_EQ(answer.parameter("uri"), c.uri);
        // No qop offered: the older form, without count or client nonce.
        EXPECT_FALSE(answer.hasParameter("nc"));
        HTTPDigest::Input in;
        in.user = "u";
        in.password = "p";
        in.realm = "r";
        in.nonce = "n";
        in.method = c.method;
        in.uri = c.uri;
        EXPECT_EQ(answer.parameter("response"), HTTPDigest::response(in));
    }
}

TEST(HTTPAuthentication, NTLMRunsItsThreeMessages)
{
    auto auth = HTTPAuthentication::create(challengeResponse(401, { "NTLM" }));
    ASSERT_TRUE(auth);
    EXPECT_TRUE(auth->requiresConnectionKeptAlive());
    auth->setClientNonceSource([](int n) { return QByteArray(n, char(0xaa)); });
    auth->setClock([] { return quint64(0); });
    const HTTPCredential who = credential("User", "Password", "Domain");

    HTTPMessage first = HTTPMessage::request("GET", QUrl("http://127.0.0.1/"));
    ASSERT_TRUE(auth->apply(first, who));
    EXPECT_EQ(first.headerField("Authorization"), "NTLM " + NTLMMessage::negotiate().toBase64());

    const QByteArray challenge = QByteArray::fromHex(
        "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef0000000000000000"
        "2400240044000000060070170000000f530065007200760065007200"
        "02000c0044006f006d00610069006e0001000c005300650072007600650072000000000000");
    auth->update(challengeResponse(401, { "NTLM " + challenge.toBase64() }));
    ASSERT_TRUE(auth->isValid());
    HTTPMessage second = HTTPMessage::request("GET", QUrl("http://127.0.0.1/"));
    ASSERT_TRUE(auth->apply(second, who));
    NTLMMessage::Authentication with;
    with.user = "User";
    with.domain = "Domain";
    with.password = "Password";
    with.clientChallenge = QByteArray(8, char(0xaa));
    EXPECT_EQ(second.headerField("Authorization"),
        "NTLM " + NTLMMessage::authenticate(*NTLMMessage::parseChallenge(challenge), with).toBase64());

    // Asked again after the third message: refused.
    auth->update(challengeResponse(401, { "NTLM" }));
    NetworkError why;
    EXPECT_FALSE(auth->isValid(&why));
    EXPECT_EQ(why.code, NetworkError::BadPassword);

    // A challenge message that cannot be read ends the exchange.
    auto broken = HTTPAuthentication::create(challengeResponse(407, { "NTLM" }));
    HTTPMessage request = HTTPMessage::request("GET", QUrl("http://127.0.0.1/"));
    ASSERT_TRUE(broken->apply(request, who));
    EXPECT_TRUE(request.headerFields().contains("Proxy-Authorization"));
    broken->update(challengeResponse(407, { "NTLM AAAA" }));
    EXPECT_FALSE(broken->isValid(&why));
    EXPECT_EQ(why.code, NetworkError::AuthenticationTypeUnsupported);
}
