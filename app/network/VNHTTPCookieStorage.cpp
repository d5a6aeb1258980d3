#include "VNHTTPCookieStorage.h"

#include "VNCookieJar.h"
#include "VNCookieModule.h"

#include <QHash>

#include <algorithm>

VNHTTPCookieStorage& VNHTTPCookieStorage::shared()
{
    // Never destroyed: requests may still finish while the process exits.
    static auto* storage = new VNHTTPCookieStorage();
    return *storage;
}

VNHTTPCookieStorage::VNHTTPCookieStorage() = default;

VNHTTPCookieStorage::~VNHTTPCookieStorage() = default;

namespace {
// What a Set-Cookie value says of itself that the parsed cookie no longer
// tells: whether it named a domain, and whether it asked for the path "/".
struct WrittenAttributes {
    bool domain = false;
    bool rootPath = false;
};

WrittenAttributes writtenAttributes(const QString& value)
{
    WrittenAttributes written;
    const QStringList parts = value.split(QLatin1Char(';'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString name = parts[i].section(QLatin1Char('='), 0, 0).trimmed();
        const QString argument = parts[i].section(QLatin1Char('='), 1).trimmed();
        if (name.compare(QStringLiteral("domain"), Qt::CaseInsensitive) == 0 && !argument.isEmpty())
            written.domain = true;
        else if (name.compare(QStringLiteral("path"), Qt::CaseInsensitive) == 0)
            written.rootPath = argument == QStringLiteral("/"); // the last one counts
    }
    return written;
}

bool mayBeSetBy(const VNHTTPCookie& cookie, const QUrl& url, const WrittenAttributes& written)
{
    // A cookie that only a secure connection may see is never taken from a
    // plain one, where anyone on the way could have put it.
    const bool secureOrigin = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    if (cookie.isSecure() && !secureOrigin)
        return false;
    // The name prefixes promise the server that such a cookie came over a
    // secure connection, and (__Host-) from the host itself for all of it.
    const QByteArray name = cookie.name().toLower();
    if (name.startsWith("__secure-") && !(cookie.isSecure() && secureOrigin))
        return false;
    if (name.startsWith("__host-") && !(cookie.isSecure() && secureOrigin && !written.domain && written.rootPath))
        return false;
    return true;
}
} // namespace

std::optional<QList<VNHTTPCookie>> VNHTTPCookieStorage::parseSetCookieValues(const QStringList& values,
    const QUrl& url)
{
    // Most answers set no cookie; they need no module.
    if (values.isEmpty())
        return QList<VNHTTPCookie>();
    // Cookies beyond what a domain may keep would only push out the ones
    // set before them: they are not even read.
    const QStringList kept = values.size() > MaximumCookiesPerHost ? values.mid(values.size() - MaximumCookiesPerHost) : values;
    std::optional<QList<VNHTTPCookie>> cookies = QList<VNHTTPCookie>();
    for (const QString& value : kept) {
        const auto parsed = VNCookieModule::parseSetCookieValues({ value }, url);
        if (!parsed)
            return std::nullopt;
        const WrittenAttributes written = writtenAttributes(value);
        for (const VNHTTPCookie& cookie : *parsed) {
            if (mayBeSetBy(cookie, url, written))
                cookies->append(cookie);
        }
    }
    cookies->removeIf([](const VNHTTPCookie& cookie) { return cookie.name().size() + cookie.value().size() > MaximumCookieSize; });
    if (cookies->size() > MaximumCookiesPerHost)
        cookies->remove(0, cookies->size() - MaximumCookiesPerHost);
    return cookies;
}

QList<VNHTTPCookie> VNHTTPCookieStorage::withinLimits(const QList<VNHTTPCookie>& cookies)
{
    if (cookies.size() <= MaximumCookiesPerHost)
        return cookies;
    // From the newest back: each domain (with or without its leading dot)
    // keeps its first MaximumCookiesPerHost, all of them MaximumCookies.
    QHash<QString, qsizetype> perDomain;
    QList<VNHTTPCookie> kept;
    kept.reserve(std::min(cookies.size(), MaximumCookies));
    for (qsizetype i = cookies.size() - 1; i >= 0 && kept.size() < MaximumCookies; --i) {
        QString domain = cookies[i].domain().toLower();
        if (domain.startsWith(u'.'))
            domain.remove(0, 1);
        qsizetype& count = perDomain[domain];
        if (count >= MaximumCookiesPerHost)
            continue;
        ++count;
        kept.append(cookies[i]);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

bool VNHTTPCookieStorage::setCookies(const QList<VNHTTPCookie>& given, const QUrl& url)
{
    // Cookies made by hand are held to the rules of those a server sets;
    // their domain starts with a dot when one was named.
    QList<VNHTTPCookie> cookies;
    for (const VNHTTPCookie& cookie : given) {
        if (mayBeSetBy(cookie, url, { cookie.domain().startsWith(QLatin1Char('.')), cookie.path() == QStringLiteral("/") }))
            cookies.append(cookie);
    }
    if (cookies.isEmpty())
        return true;
    std::lock_guard lock(m_lock);
    if (!m_jar)
        m_jar = VNCookieModule::createJar();
    if (!m_jar)
        return false;
    m_jar->setCookies(withinLimits(cookies), url);
    // The jar lists its cookies in the order they were set, oldest first.
    const QList<VNHTTPCookie> all = m_jar->allCookies();
    const QList<VNHTTPCookie> kept = withinLimits(all);
    if (kept.size() != all.size())
        m_jar->replaceAllCookies(kept);
    return true;
}

QList<VNHTTPCookie> VNHTTPCookieStorage::cookiesForURL(const QUrl& url) const
{
    std::lock_guard lock(m_lock);
    return m_jar ? m_jar->cookiesForURL(url) : QList<VNHTTPCookie>();
}

QList<VNHTTPCookie> VNHTTPCookieStorage::allCookies() const
{
    std::lock_guard lock(m_lock);
    return m_jar ? m_jar->allCookies() : QList<VNHTTPCookie>();
}

void VNHTTPCookieStorage::deleteCookie(const VNHTTPCookie& cookie)
{
    std::lock_guard lock(m_lock);
    if (m_jar)
        m_jar->deleteCookie(cookie);
}

void VNHTTPCookieStorage::deleteAllCookies()
{
    std::lock_guard lock(m_lock);
    if (m_jar)
        m_jar->deleteAllCookies();
}
