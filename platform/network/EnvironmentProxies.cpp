/*
 * Chooses a proxy for a URL from the environment. setting reads each variable, preferring the
 * lower-case name. The URL's scheme picks the http or https value, bypassed checks the host
 * against the no_proxy list, and the chosen value is parsed into ProxySettings. An empty
 * ProxySettings means going direct, and nullopt means the value could not be parsed as a URL with
 * a host.
 */
#include "EnvironmentProxies.h"

#include <QStringList>

namespace platform {

namespace {
// Comparison ignores case. An entry "example.com" or ".example.com" matches "example.com" and
// "a.example.com" but not "badexample.com", because a suffix match needs the dot before it.
bool bypassed(const QString& host, const QString& noProxy)
{
    const QString h = host.toLower();
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
        // "example.com:8080" loses its port. Entries with a bracket or more than one colon, such
        // as IPv6 literals, are left as they are.
        if (colon > 0 && !entry.contains(QLatin1Char(']')) && entry.count(QLatin1Char(':')) == 1)
            entry = entry.left(colon);
        if (entry.isEmpty())
            continue;
        if (entry == QStringLiteral("*"))
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry = entry.mid(1);
        if (h == entry || h.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}
} // namespace

std::optional<ProxySettings> EnvironmentProxies::proxyForURL(const QUrl& url)
{
    return proxyForURL(url, setting("http_proxy", "HTTP_PROXY"), setting("https_proxy", "HTTPS_PROXY"),
        setting("no_proxy", "NO_PROXY"));
}

std::optional<ProxySettings> EnvironmentProxies::proxyForURL(const QUrl& url, const QString& httpProxy,
    const QString& httpsProxy, const QString& noProxy)
{
    const QString scheme = url.scheme().toLower();
    const bool https = scheme == QStringLiteral("https");
    // Schemes other than http and https get an empty setting and go direct.
    const QString setting = https ? httpsProxy : scheme == QStringLiteral("http") ? httpProxy : QString();
    if (setting.isEmpty() || bypassed(url.host(), noProxy))
        return ProxySettings();
    const QUrl proxyURL = QUrl::fromUserInput(setting.contains(QStringLiteral("://")) ? setting : QStringLiteral("http://") + setting);
    if (!proxyURL.isValid() || proxyURL.host().isEmpty())
        return std::nullopt;
    ProxySettings proxy;
    proxy.host = proxyURL.host();
    const QString proxyScheme = proxyURL.scheme().toLower();
    if (proxyScheme.startsWith(QStringLiteral("socks"))) {
        proxy.type = ProxySettings::Type::SOCKS;
        // Without a port, SOCKS defaults to 1080. For other proxies the default is 443 when the
        // proxy URL says https and 80 otherwise.
        proxy.port = proxyURL.port(1080);
    } else {
        // The type follows the target URL, not the proxy's own scheme: https targets go through a
        // tunnel.
        proxy.type = https ? ProxySettings::Type::HTTPS : ProxySettings::Type::HTTP;
        proxy.port = proxyURL.port(proxyScheme == QStringLiteral("https") ? 443 : 80);
    }
    return proxy;
}

// An empty lower-case variable falls through to the capitalised one.
QString EnvironmentProxies::setting(const char* lower, const char* upper)
{
    QString value = qEnvironmentVariable(lower);
    if (value.isEmpty())
        value = qEnvironmentVariable(upper);
    return value.trimmed();
}

} // namespace platform
