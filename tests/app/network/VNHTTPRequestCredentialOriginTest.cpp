// Credentials stay with the origin (scheme, host, port) they were given for
// or learned from, and proxy credentials with their proxy. Two scripted
// servers on different ports are two origins; each records every request
// head it received, so what crossed over is read from the servers' side.
#include "RequestTestSupport.h"

#include "LocalServers.h"
#include "ScriptedHTTPServer.h"
#include "VNSessionCredentialsStore.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks that a request's server credentials reach only the origin they were given for, and proxy
// credentials only a proxy, by reading what two scripted servers on different ports recorded. The
// fixture clears proxy settings and the shared credentials store, then gives both servers the same
// scripts: a Basic-protected path, an open path and a path that answers 407 itself. Each test
// builds redirects or proxy scripts on top, runs requests synchronously through `run`, and counts
// headers in the recorded request heads with `headsWith`. Recorded heads add up across every run
// in one test, so expectations inside loops are running totals.
const QString User = QStringLiteral("alice");
const QString Password = QStringLiteral("only-for-a");

// Builds the exact Authorization value the `/secret` script accepts: "Basic " followed by the
// Base64 of "alice:only-for-a".
QByteArray basic(const QString& user, const QString& password)
{
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

class CredentialOrigin : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture, so both servers start with no recorded heads.
    void SetUp() override
    {
        // Proxy variables from the environment would otherwise route test traffic away from the
        // local servers.
        clearProxyEnvironment();
        // Entries stored by an earlier test could supply credentials that no request here was
        // given.
        VNSessionCredentialsStore::shared().clearServers();
        for (ScriptedHTTPServer* s : { &a, &b }) {
            // 200 for the right Basic pair, else a Basic challenge.
            s->setScript(QStringLiteral("/secret"), [](ScriptedHTTPServer::Exchange& e) {
                if (e.field("Authorization") == basic(User, Password))
                    return e.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                return e.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"here\"\r\nContent-Length: 0\r\n\r\n");
            });
            s->setScript(QStringLiteral("/open"), [](ScriptedHTTPServer::Exchange& e) {
                return e.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nopen");
            });
            s->setScript(QStringLiteral("/proxy-challenge"), [](ScriptedHTTPServer::Exchange& e) {
                return e.send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                              "Content-Length: 4\r\n\r\nmine");
            });
        }
    }
    // Clears again so entries learned here do not reach later tests.
    void TearDown() override { VNSessionCredentialsStore::shared().clearServers(); }

    // A redirect on server from to the path on server to.
    static void redirectFrom(ScriptedHTTPServer& from, const QString& path, const QString& target)
    {
        from.setScript(path, [target](ScriptedHTTPServer::Exchange& e) {
            return e.send("HTTP/1.1 302 Found\r\nLocation: " + target.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
        });
    }

    // Counts heads, not lines, that carry the field, matching its name case-insensitively. The
    // leading newline means only a header line can match, never the request line. For example, two
    // recorded heads each holding "authorization: ..." give 2.
    static int headsWith(const ScriptedHTTPServer& s, const QByteArray& field)
    {
        int n = 0;
        for (const QByteArray& head : s.requestHeads())
            n += head.toLower().contains("\n" + field.toLower() + ":");
        return n;
    }

    // Creates the request, lets the caller configure it before it starts, and blocks until it
    // finishes. The returned pointer keeps the request alive so its error and response can be
    // read.
    static std::shared_ptr<VNHTTPRequest> run(const QString& url, const std::function<void(VNHTTPRequest&)>& setUp)
    {
        auto r = VNHTTPRequest::requestWithURL(QUrl(url));
        setUp(r.operator*());
        r->startSynchronous();
        return r;
    }

    // Two origins that differ only by port, each recording every head it receives.
    ScriptedHTTPServer a, b;
};

} // namespace

TEST_F(CredentialOrigin, ARedirectToAnotherOriginLeavesTheRequestsCredentialsBehind)
{
    redirectFrom(a, QStringLiteral("/go"), b.url(QStringLiteral("/secret")));
    // Answering B's challenge, and sent before any challenge.
    for (const bool beforeChallenge : { false, true }) {
        auto r = run(a.url(QStringLiteral("/go")), [&](VNHTTPRequest& r) {
            r.setUsername(User);
            r.setPassword(Password);
            if (beforeChallenge)
                r.setAuthenticationScheme(QStringLiteral("Basic"));
        });
        // B's challenge has no credentials for B to answer it with, so both runs end in an
        // authentication error.
        ASSERT_TRUE(r->error()) << beforeChallenge;
        EXPECT_EQ(r->error()->code, VNHTTPRequest::AuthenticationErrorType) << beforeChallenge;
        EXPECT_EQ(headsWith(b, "Authorization"), 0) << beforeChallenge;
        // A had them, since it is their origin, only when sent unasked.
        EXPECT_EQ(headsWith(a, "Authorization"), beforeChallenge ? 1 : 0);
    }
}

TEST_F(CredentialOrigin, FromHTTPSToPlainHTTPThePasswordDoesNotCrossInClear)
{
    // A speaks TLS with the test certificate (self-signed, so the request
    // is told not to check it); B is plain HTTP.
    const QString nginx = LocalServers::shared().startNginx();
    // An empty string means success; otherwise it holds the error, which is printed.
    ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
    const QString certificate = LocalServers::shared().certificateFile();
    ScriptedHTTPServer secure;
    // The private key is read as key.pem from the certificate's directory.
    ASSERT_TRUE(secure.enableTLS(certificate, QFileInfo(certificate).dir().filePath(QStringLiteral("key.pem"))));
    redirectFrom(secure, QStringLiteral("/go"), b.url(QStringLiteral("/secret")));
    for (const bool beforeChallenge : { false, true }) {
        auto r = run(secure.url(QStringLiteral("/go")), [&](VNHTTPRequest& r) {
            r.setValidatesSecureCertificate(false);
            r.setUsername(User);
            r.setPassword(Password);
            if (beforeChallenge)
                r.setAuthenticationScheme(QStringLiteral("Basic"));
        });
        ASSERT_TRUE(r->error()) << beforeChallenge;
        EXPECT_EQ(r->error()->code, VNHTTPRequest::AuthenticationErrorType) << r->error()->message.toStdString();
        EXPECT_EQ(headsWith(b, "Authorization"), 0) << beforeChallenge;
        // A running total of one head per run, so B's challenge is never retried with the
        // password.
        EXPECT_EQ(b.requestHeads().size(), beforeChallenge ? 2 : 1);
    }
    // One head per run at the TLS server, the one that redirected.
    EXPECT_EQ(secure.requestHeads().size(), 2);
}

TEST_F(CredentialOrigin, CredentialsSentToOneOriginAreNotStoredForTheNext)
{
    redirectFrom(a, QStringLiteral("/go"), b.url(QStringLiteral("/open")));
    auto first = run(a.url(QStringLiteral("/go")), [&](VNHTTPRequest& r) {
        r.setUsername(User);
        r.setPassword(Password);
        r.setAuthenticationScheme(QStringLiteral("Basic"));
    });
    // The redirect reaches the open path, so the credentials sent unasked to A must not break the
    // request.
    ASSERT_FALSE(first->error()) << first->error()->message.toStdString();
    EXPECT_EQ(first->responseData(), QByteArray("open"));
    // No stored entry may carry B's port, which is the only thing telling B apart from A here.
    for (const auto& entry : VNSessionCredentialsStore::shared().serverEntries())
        EXPECT_NE(entry.url.port(), b.port()) << entry.url.toString().toStdString();

    // A later request to B with nothing of its own sends nothing.
    auto later = run(b.url(QStringLiteral("/open")), [](VNHTTPRequest&) {});
    ASSERT_FALSE(later->error());
    // This also covers the redirected request from the first run, since B's heads hold both.
    EXPECT_EQ(headsWith(b, "Authorization"), 0);
}

TEST_F(CredentialOrigin, AServersOwn407GetsNoProxyCredentials)
{
    // No proxy is set, so the 407 comes from the origin server itself.
    auto r = run(a.url(QStringLiteral("/proxy-challenge")), [](VNHTTPRequest& r) {
        r.setProxyUsername(User);
        r.setProxyPassword(Password);
    });
    // The 407 is returned as an ordinary response, not an error, and its body is kept.
    ASSERT_FALSE(r->error()) << r->error()->message.toStdString();
    EXPECT_EQ(r->responseStatusCode(), 407);
    EXPECT_EQ(r->responseData(), QByteArray("mine"));
    EXPECT_EQ(headsWith(a, "Proxy-Authorization"), 0);
    // Exactly one head means no retry with the proxy pair.
    EXPECT_EQ(a.requestHeads().size(), 1);
}

TEST_F(CredentialOrigin, ARedirectWithinTheOriginStillAuthenticates)
{
    redirectFrom(a, QStringLiteral("/go"), QStringLiteral("/secret"));
    for (const bool beforeChallenge : { false, true }) {
        auto r = run(a.url(QStringLiteral("/go")), [&](VNHTTPRequest& r) {
            r.setUsername(User);
            r.setPassword(Password);
            // With persistence off, only the credentials set on this request can satisfy
            // `/secret`.
            r.setUseSessionPersistence(false);
            if (beforeChallenge)
                r.setAuthenticationScheme(QStringLiteral("Basic"));
        });
        ASSERT_FALSE(r->error()) << beforeChallenge << ": " << r->error()->message.toStdString();
        EXPECT_EQ(r->responseStatusCode(), 200);
        EXPECT_EQ(r->responseData(), QByteArray("ok"));
    }
    // The redirect target is relative, so B must never be contacted.
    EXPECT_EQ(headsWith(b, "Authorization"), 0);
}

TEST_F(CredentialOrigin, AnNTLMProxyGetsOnlyProxyCredentials)
{
    // Server a is the proxy: an NTLM challenge, then a challenge message,
    // then the way through once it has an answer.
    const QByteArray challenge = QByteArray::fromHex(
        "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef0000000000000000"
        "2400240044000000060070170000000f530065007200760065007200"
        "02000c0044006f006d00610069006e0001000c005300650072007600650072000000000000");
    // A blank Proxy-Authorization gets a bare NTLM challenge. A decoded message with byte 8 equal
    // to 1 gets the challenge bytes above, and any other answer is let through unchecked. `mid(5)`
    // skips the "NTLM " prefix before decoding.
    a.setScript(QStringLiteral("/through-proxy"), [challenge](ScriptedHTTPServer::Exchange& e) {
        const QByteArray answer = e.field("Proxy-Authorization");
        if (answer.isEmpty())
            return e.send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n");
        const QByteArray message = QByteArray::fromBase64(answer.mid(5));
        if (message.size() > 8 && message[8] == 1)
            return e.send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM " + challenge.toBase64()
                + "\r\nContent-Length: 0\r\n\r\n");
        return e.send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nthrough");
    });
    // The user name as an NTLM authenticate message carries it.
    const auto carriesUser = [&](const QString& user) {
        // The name's UTF-16 code units taken as raw bytes, searched for inside each decoded NTLM
        // message.
        const QByteArray wide(reinterpret_cast<const char*>(user.utf16()), user.size() * 2);
        for (const QByteArray& head : a.requestHeads()) {
            for (const QByteArray& line : head.split('\n')) {
                // Offset 26 is the 20 characters of "proxy-authorization:" plus " NTLM "; trimming
                // drops the trailing carriage return.
                if (line.toLower().startsWith("proxy-authorization:") && QByteArray::fromBase64(line.mid(26).trimmed()).contains(wide))
                    return true;
            }
        }
        return false;
    };
    const auto throughProxy = [&](VNHTTPRequest& r) {
        r.setProxyHost(QStringLiteral("127.0.0.1"));
        r.setProxyPort(a.port());
        r.setUseSessionPersistence(false);
    };
    // The URL names B, but every run goes through proxy A, so B should receive nothing.
    const QString url = QStringLiteral("http://127.0.0.1:%1/through-proxy").arg(b.port());

    // Only the server's pair: the proxy hears nothing of it, and with no one
    // to ask the request needs authentication.
    auto serverOnly = run(url, [&](VNHTTPRequest& r) {
        throughProxy(r);
        // A domain-qualified server name, so it could only match `carriesUser` by leaking into an
        // NTLM message.
        r.setUsername(QStringLiteral("EAST\\") + User);
        r.setPassword(Password);
    });
    ASSERT_TRUE(serverOnly->error());
    EXPECT_EQ(serverOnly->error()->code, VNHTTPRequest::AuthenticationErrorType);
    // Not even an NTLM negotiate goes to the proxy without a proxy pair, and the server pair is
    // not sent there as Authorization either.
    EXPECT_EQ(headsWith(a, "Proxy-Authorization"), 0);
    EXPECT_EQ(headsWith(a, "Authorization"), 0);
    EXPECT_FALSE(carriesUser(User));

    // The proxy's own pair gets through.
    auto withProxyPair = run(url, [&](VNHTTPRequest& r) {
        throughProxy(r);
        r.setUsername(User);
        r.setPassword(Password);
        r.setProxyUsername(QStringLiteral("proxy-user"));
        r.setProxyPassword(QStringLiteral("proxy-password"));
    });
    ASSERT_FALSE(withProxyPair->error()) << withProxyPair->error()->message.toStdString();
    EXPECT_EQ(withProxyPair->responseData(), QByteArray("through"));
    EXPECT_TRUE(carriesUser(QStringLiteral("proxy-user")));
    EXPECT_FALSE(carriesUser(User));
    // A scripted proxy answers itself rather than forwarding, so B's count stays zero across both
    // runs.
    EXPECT_EQ(b.requestHeads().size(), 0);
}
