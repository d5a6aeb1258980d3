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

std::optional<QList<VNHTTPCookie>> VNHTTPCookieStorage::parseSetCookieValues(const QStringList& values,
    const QUrl& url)
{
    // Most answers set no cookie; they need no module.
    if (values.isEmpty())
        return QList<VNHTTPCookie>();
    // Cookies beyond what a domain may keep would only push out the ones
    // set before them: they are not even read.
    const QStringList kept = values.size() > MaximumCookiesPerHost ? values.mid(values.size() - MaximumCookiesPerHost) : values;
    auto cookies = VNCookieModule::parseSetCookieValues(kept, url);
    if (!cookies)
        return std::nullopt;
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

bool VNHTTPCookieStorage::setCookies(const QList<VNHTTPCookie>& cookies, const QUrl& url)
{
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
