#include "VNHTTPCookieStorage.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Every attribute a server may give survives the way into the cookie
// module and back.
TEST(HTTPCookieStorage, SetCookieValuesKeepEveryAttribute)
{
    const QUrl from(QStringLiteral("https://www.example.test/shop/cart"));
    const auto cookies = VNHTTPCookieStorage::parseSetCookieValues(
        { QStringLiteral("a=1; Domain=example.test; Path=/shop; Secure; HttpOnly; SameSite=Strict; "
                         "Expires=Wed, 21 Oct 2037 07:28:00 GMT"),
            QStringLiteral("b=2; Path=/; SameSite=Lax") },
        from);
    ASSERT_TRUE(cookies);
    ASSERT_EQ(cookies->size(), 2);
    const VNHTTPCookie& a = cookies->at(0);
    EXPECT_EQ(a.name(), "a");
    EXPECT_EQ(a.value(), "1");
    EXPECT_EQ(a.domain(), QStringLiteral(".example.test"));
    EXPECT_EQ(a.path(), QStringLiteral("/shop"));
    EXPECT_TRUE(a.isSecure());
    EXPECT_TRUE(a.isHttpOnly());
    EXPECT_EQ(a.sameSitePolicy(), VNHTTPCookie::SameSite::Strict);
    EXPECT_EQ(a.expirationDate(), QDateTime(QDate(2037, 10, 21), QTime(7, 28), QTimeZone::utc()));
    const VNHTTPCookie& b = cookies->at(1);
    EXPECT_EQ(b.name(), "b");
    EXPECT_EQ(b.domain(), QStringLiteral("www.example.test")); // no Domain: the host's own
    EXPECT_FALSE(b.isSecure());
    EXPECT_FALSE(b.isHttpOnly());
    EXPECT_TRUE(b.isSessionCookie());
    EXPECT_EQ(b.sameSitePolicy(), VNHTTPCookie::SameSite::Lax);

    const auto none = VNHTTPCookieStorage::parseSetCookieValues({}, from);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

// The store hands a cookie only to the addresses it belongs to.
TEST(HTTPCookieStorage, CookiesGoOnlyWhereTheyBelong)
{
    VNHTTPCookieStorage storage;
    EXPECT_TRUE(storage.cookiesForURL(QUrl(QStringLiteral("http://www.example.test/"))).isEmpty());
    const QUrl from(QStringLiteral("https://www.example.test/shop/cart"));
    const auto cookies = VNHTTPCookieStorage::parseSetCookieValues(
        { QStringLiteral("plain=1; Path=/"), QStringLiteral("shop=2; Path=/shop"), QStringLiteral("safe=3; Path=/; Secure"),
            QStringLiteral("other=4; Domain=elsewhere.test; Path=/") },
        from);
    ASSERT_TRUE(cookies);
    ASSERT_TRUE(storage.setCookies(*cookies, from));

    const struct {
        const char* url;
        QList<QByteArray> names;
    } cases[] = {
        { "https://www.example.test/shop/item", { "shop", "plain", "safe" } },
        { "http://www.example.test/shop/item", { "shop", "plain" } },
        { "https://www.example.test/", { "plain", "safe" } },
        { "https://another.example.test/shop/", {} },
        { "https://elsewhere.test/", {} },
    };
    for (const auto& c : cases) {
        QList<QByteArray> names;
        for (const VNHTTPCookie& cookie : storage.cookiesForURL(QUrl(QString::fromLatin1(c.url))))
            names.append(cookie.name());
        std::sort(names.begin(), names.end());
        QList<QByteArray> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.url;
    }

    // A kept cookie is deleted by its name, domain and path, whatever its value.
    const QList<VNHTTPCookie> kept = storage.allCookies();
    const auto shop = std::find_if(kept.begin(), kept.end(), [](const VNHTTPCookie& c) { return c.name() == "shop"; });
    ASSERT_NE(shop, kept.end());
    VNHTTPCookie changed = *shop;
    changed.setValue("changed");
    storage.deleteCookie(changed);
    EXPECT_EQ(storage.allCookies().size(), 2);
    storage.deleteAllCookies();
    EXPECT_TRUE(storage.allCookies().isEmpty());
}

// A flood of cookies is kept to the newest a domain and the store may
// hold; a cookie set again counts as new.
TEST(HTTPCookieStorage, AFloodKeepsTheNewestWithinTheBounds)
{
    constexpr qsizetype PerHost = VNHTTPCookieStorage::MaximumCookiesPerHost;
    constexpr qsizetype InAll = VNHTTPCookieStorage::MaximumCookies;
    VNHTTPCookieStorage storage;
    const auto setValues = [&](const QString& host, const QStringList& values) {
        const QUrl from(QStringLiteral("http://%1/").arg(host));
        const auto cookies = VNHTTPCookieStorage::parseSetCookieValues(values, from);
        ASSERT_TRUE(cookies);
        EXPECT_LE(cookies->size(), PerHost);
        ASSERT_TRUE(storage.setCookies(*cookies, from));
    };
    const auto setMany = [&](const QString& host, const QByteArray& prefix, int count) {
        QStringList values;
        for (int i = 0; i < count; ++i)
            values.append(QString::fromLatin1(prefix + QByteArray::number(i) + "=v; Path=/"));
        setValues(host, values);
    };
    const auto namesFor = [&](const QString& host) {
        QSet<QByteArray> names;
        for (const VNHTTPCookie& cookie : storage.cookiesForURL(QUrl(QStringLiteral("http://%1/").arg(host))))
            names.insert(cookie.name());
        return names;
    };

    setMany(QStringLiteral("one.test"), "early", 2000);
    setMany(QStringLiteral("one.test"), "late", 150);
    QSet<QByteArray> kept = namesFor(QStringLiteral("one.test"));
    EXPECT_EQ(kept.size(), PerHost);
    for (int i = 0; i < 150; ++i)
        EXPECT_TRUE(kept.contains("late" + QByteArray::number(i))) << i;
    EXPECT_TRUE(kept.contains("early1999"));
    EXPECT_FALSE(kept.contains("early1969"));

    // Set again, an old cookie is new once more and outlives the others.
    setValues(QStringLiteral("one.test"), { QStringLiteral("early1970=again; Path=/") });
    setMany(QStringLiteral("one.test"), "later", 29);
    kept = namesFor(QStringLiteral("one.test"));
    EXPECT_EQ(kept.size(), PerHost);
    EXPECT_TRUE(kept.contains("early1970"));
    EXPECT_FALSE(kept.contains("early1971"));
    EXPECT_TRUE(kept.contains("later28"));

    // Across hosts the store as a whole keeps the newest.
    const int hosts = int(InAll / PerHost) + 3;
    for (int h = 0; h < hosts; ++h)
        setMany(QStringLiteral("host%1.test").arg(h), "c", 300);
    EXPECT_EQ(storage.allCookies().size(), InAll);
    EXPECT_TRUE(namesFor(QStringLiteral("one.test")).isEmpty());
    EXPECT_EQ(namesFor(QStringLiteral("host%1.test").arg(hosts - 1)).size(), PerHost);

    // A cookie too large to send is not kept.
    const auto large = VNHTTPCookieStorage::parseSetCookieValues(
        { QStringLiteral("big=") + QString(VNHTTPCookieStorage::MaximumCookieSize, u'x'), QStringLiteral("small=1") },
        QUrl(QStringLiteral("http://one.test/")));
    ASSERT_TRUE(large);
    ASSERT_EQ(large->size(), 1);
    EXPECT_EQ(large->first().name(), "small");
}

// A cookie only a secure connection may see is not taken from a plain one,
// and the name prefixes hold the server to their promise, as browsers do;
// every other cookie is kept as before.
TEST(HTTPCookieStorage, SecureCookiesComeOnlyOverHttpsAndPrefixesKeepTheirPromise)
{
    const struct {
        const char* value;
        const char* from;
        bool kept;
    } cases[] = {
        // Refused.
        { "s=1; Secure; Path=/", "http://shop.example.test/", false },
        { "__Secure-id=1; Path=/", "https://shop.example.test/", false },
        { "__Secure-id=1; Secure; Path=/", "http://shop.example.test/", false },
        { "__Host-id=1; Secure; Path=/; Domain=example.test", "https://shop.example.test/", false },
        { "__Host-id=1; Secure", "https://shop.example.test/cart/item", false },
        { "__Host-id=1; Secure; Path=/cart", "https://shop.example.test/cart/item", false },
        { "__Host-id=1; Path=/", "https://shop.example.test/", false },
        { "__host-id=1; Path=/", "https://shop.example.test/", false },
        // Kept, as they were.
        { "plain=1; Path=/", "http://shop.example.test/", true },
        { "plain=1; Path=/; Domain=example.test", "http://shop.example.test/", true },
        { "s=1; Secure; Path=/", "https://shop.example.test/", true },
        { "__Secure-id=1; Secure; Domain=example.test; Path=/cart", "https://shop.example.test/cart/item", true },
        { "__Host-id=1; Secure; Path=/", "https://shop.example.test/cart/item", true },
        { "_Host-id=1; Path=/", "http://shop.example.test/", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " from " + c.from);
        const QUrl from(QString::fromLatin1(c.from));
        const auto parsed = VNHTTPCookieStorage::parseSetCookieValues({ QString::fromLatin1(c.value) }, from);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->size(), c.kept ? 1 : 0);
        VNHTTPCookieStorage storage;
        if (c.kept) {
            ASSERT_TRUE(storage.setCookies(*parsed, from));
            EXPECT_EQ(storage.allCookies().size(), 1);
        }
    }

    // A secure cookie read from an https answer, handed to the store for a
    // plain address, is refused there too: it never goes out over https.
    VNHTTPCookieStorage storage;
    const auto secure = VNHTTPCookieStorage::parseSetCookieValues({ QStringLiteral("token=planted; Secure; Path=/") },
        QUrl(QStringLiteral("https://shop.example.test/")));
    ASSERT_TRUE(secure);
    ASSERT_EQ(secure->size(), 1);
    ASSERT_TRUE(storage.setCookies(*secure, QUrl(QStringLiteral("http://shop.example.test/"))));
    EXPECT_TRUE(storage.cookiesForURL(QUrl(QStringLiteral("https://shop.example.test/"))).isEmpty());
}

} // namespace
