#include "VNCredentialLookup.h"

#include "VNSavedCredentials.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::HTTPCredential;
using platform::HTTPCredentialStorage;

namespace {

// Null for "not set".
QString s(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString describeCredential(const std::optional<HTTPCredential>& c)
{
    if (!c)
        return QStringLiteral("none");
    return c->user + "/" + c->password + (c->domain.isNull() ? QString() : " @" + c->domain + "|");
}

class CredentialLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNSavedCredentials::saveCredentials({ "saved", "savedpw", "" }, "127.0.0.1", 8080, "http", "R", m_storage);
        VNSavedCredentials::saveProxyCredentials({ "CORP\\proxysaved", "ppw", "" }, "127.0.0.1", 3128, "P", m_storage);
    }

    QTemporaryDir m_dir;
    HTTPCredentialStorage m_storage { m_dir.path() + "/credentials.json" };
};

} // namespace

TEST_F(CredentialLookup, ServerCredentialsComeInTheirOrder)
{
    struct Case {
        const char* url;
        const char* mainUser;
        const char* mainPassword;
        const char* user;
        const char* password;
        const char* domain;
        bool keychain;
        bool needsDomain;
        const char* expected;
    };
    const Case cases[] = {
        { "http://urluser:urlpw@127.0.0.1:8080/", "m", "mp", "o", "op", nullptr, true, false, "urluser/urlpw" },
        { "http://us%40er:p%3Aw@127.0.0.1:8080/", nullptr, nullptr, nullptr, nullptr, nullptr, false, false, "us@er/p:w" },
        // A URL with only a user name gives way.
        { "http://urluser@127.0.0.1:8080/", "m", "mp", "o", "op", nullptr, false, false, "m/mp" },
        { "http://127.0.0.1:8080/", nullptr, "mp", "o", "op", nullptr, false, false, "o/op" },
        { "http://127.0.0.1:8080/", nullptr, nullptr, "o", "", nullptr, false, false, "o/" },
        { "http://127.0.0.1:8080/", nullptr, nullptr, "o", nullptr, nullptr, false, false, "none" },
        // Saved credentials only when the request keeps credentials, for its space.
        { "http://127.0.0.1:8080/", nullptr, nullptr, "o", nullptr, nullptr, true, false, "saved/savedpw" },
        { "http://127.0.0.1:8081/", nullptr, nullptr, nullptr, nullptr, nullptr, true, false, "none" },
        // Account domains: the field, else "DOMAIN\user", else empty.
        { "http://127.0.0.1:8080/", nullptr, nullptr, "CORP\\alice", "pw", nullptr, false, true, "alice/pw @CORP|" },
        { "http://127.0.0.1:8080/", nullptr, nullptr, "CORP\\alice", "pw", "OTHER", false, true, "CORP\\alice/pw @OTHER|" },
        { "http://127.0.0.1:8080/", nullptr, nullptr, "a\\b\\c", "pw", nullptr, false, true, "a\\b\\c/pw @|" },
        { "http://127.0.0.1:8080/", nullptr, nullptr, "alice", "pw", "", false, true, "alice/pw @|" },
        { "http://127.0.0.1:8080/", nullptr, nullptr, "CORP\\alice", "pw", "IGNORED", false, false, "CORP\\alice/pw" },
        { "http://CORP%5Calice:pw@127.0.0.1:8080/", nullptr, nullptr, nullptr, nullptr, nullptr, false, true, "alice/pw @CORP|" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + (c.user ? c.user : "-"));
        VNCredentialLookup::ServerQuery q;
        q.url = QUrl(c.url);
        q.mainUsername = s(c.mainUser);
        q.mainPassword = s(c.mainPassword);
        q.username = s(c.user);
        q.password = s(c.password);
        q.domain = s(c.domain);
        q.useKeychainPersistence = c.keychain;
        q.authenticationRealm = "R";
        q.needsAccountDomain = c.needsDomain;
        EXPECT_EQ(describeCredential(VNCredentialLookup::findCredentials(q, m_storage)), QString::fromUtf8(c.expected));
    }
}

TEST_F(CredentialLookup, ProxyCredentialsComeInTheirOrder)
{
    struct Case {
        const char* mainProxyUser;
        const char* mainProxyPassword;
        const char* proxyUser;
        const char* proxyPassword;
        const char* proxyDomain;
        const char* domain;
        int port;
        bool needsDomain;
        const char* expected;
    };
    const Case cases[] = {
        { "m", "mp", "p", "pp", nullptr, nullptr, 3128, false, "m/mp" },
        { nullptr, nullptr, "p", "pp", nullptr, nullptr, 3128, false, "p/pp" },
        // Without a proxy pair, the saved one for the proxy's space.
        { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 3128, false, "CORP\\proxysaved/ppw" },
        { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 3129, false, "none" },
        { nullptr, nullptr, "p", nullptr, nullptr, nullptr, 3129, false, "none" },
        // Domains: proxy domain, else "DOMAIN\user", else the request's domain, else empty.
        { nullptr, nullptr, "EAST\\p", "pp", "WEST", "NORTH", 3128, true, "EAST\\p/pp @WEST|" },
        { nullptr, nullptr, "EAST\\p", "pp", nullptr, "NORTH", 3128, true, "p/pp @EAST|" },
        { nullptr, nullptr, "p", "pp", "", "NORTH", 3128, true, "p/pp @NORTH|" },
        { nullptr, nullptr, "p", "pp", nullptr, nullptr, 3128, true, "p/pp @|" },
        { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 3128, true, "proxysaved/ppw @CORP|" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.proxyUser ? c.proxyUser : "-") + " " + std::to_string(c.port));
        VNCredentialLookup::ProxyQuery q;
        q.url = QUrl("https://127.0.0.1:8443/");
        q.mainProxyUsername = s(c.mainProxyUser);
        q.mainProxyPassword = s(c.mainProxyPassword);
        q.proxyUsername = s(c.proxyUser);
        q.proxyPassword = s(c.proxyPassword);
        q.proxyDomain = s(c.proxyDomain);
        q.domain = s(c.domain);
        q.proxyHost = "127.0.0.1";
        q.proxyPort = c.port;
        q.proxyAuthenticationRealm = "P";
        q.needsAccountDomain = c.needsDomain;
        EXPECT_EQ(describeCredential(VNCredentialLookup::findProxyCredentials(q, m_storage)), QString::fromUtf8(c.expected));
    }
}

TEST_F(CredentialLookup, SavedCredentialsKeepTheirSpaces)
{
    // A URL without a port is kept under its scheme's port.
    EXPECT_EQ(VNCredentialLookup::portOf(QUrl("https://127.0.0.1/")), 443);
    EXPECT_EQ(VNCredentialLookup::portOf(QUrl("http://127.0.0.1/")), 80);
    EXPECT_TRUE(VNSavedCredentials::savedCredentials("127.0.0.1", 8080, "http", "R", m_storage));
    EXPECT_FALSE(VNSavedCredentials::savedCredentials("127.0.0.1", 8080, "https", "R", m_storage));
    // A proxy's space ignores the protocol asked with.
    EXPECT_TRUE(VNSavedCredentials::savedProxyCredentials("127.0.0.1", 3128, "ftp", "P", m_storage));
    VNSavedCredentials::removeProxyCredentials("127.0.0.1", 3128, "P", m_storage);
    EXPECT_FALSE(VNSavedCredentials::savedProxyCredentials("127.0.0.1", 3128, "http", "P", m_storage));
    VNSavedCredentials::removeCredentials("127.0.0.1", 8080, "http", "R", m_storage);
    EXPECT_FALSE(HTTPCredentialStorage(m_storage.filePath()).defaultCredential(
        platform::HTTPProtectionSpace::server("127.0.0.1", 8080, "http", "R")));
}
