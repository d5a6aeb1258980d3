/*
 * Turns the environment's proxy settings, as read by platform::EnvironmentProxies, into VNProxy
 * lists, and picks out an auto-configuration script address.
 */
#include "VNSystemProxySettings.h"

#include "platform/network/EnvironmentProxies.h"

namespace {
std::optional<QList<VNProxy>> asList(const std::optional<platform::ProxySettings>& proxy)
{
    // Three answers: nothing when the setting could not be read, an empty list (go direct) when
    // none is set, else a single proxy.
    if (!proxy)
        return std::nullopt;
    if (!proxy->isSet())
        return QList<VNProxy>();
    VNProxy entry;
    entry.host = proxy->host;
    entry.port = proxy->port;
    // The request makes an HTTP proxy a tunnel for https URLs itself.
    entry.type = proxy->type == platform::ProxySettings::Type::SOCKS ? VNProxy::TypeSOCKS : VNProxy::TypeHTTP;
    return QList<VNProxy> { entry };
}
} // namespace

std::optional<QList<VNProxy>> VNSystemProxySettings::proxiesForURL(const QUrl& url)
{
    return asList(platform::EnvironmentProxies::proxyForURL(url));
}

QUrl VNSystemProxySettings::autoConfigurationURL()
{
    return autoConfigurationURL(platform::EnvironmentProxies::setting("auto_proxy", "AUTO_PROXY"));
}

QUrl VNSystemProxySettings::autoConfigurationURL(const QString& setting)
{
    if (setting.isEmpty())
        return {};
    const QUrl script(setting, QUrl::StrictMode);
    const QString scheme = script.scheme().toLower();
    const bool fetched = (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !script.host().isEmpty();
    return script.isValid() && (fetched || script.isLocalFile()) ? script : QUrl();
}

std::optional<QList<VNProxy>> VNSystemProxySettings::proxiesForURL(const QUrl& url, const QString& httpProxy,
    const QString& httpsProxy, const QString& noProxy)
{
    return asList(platform::EnvironmentProxies::proxyForURL(url, httpProxy, httpsProxy, noProxy));
}
