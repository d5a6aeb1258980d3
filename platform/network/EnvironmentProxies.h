#pragma once

#include "ProxySettings.h"

#include <QUrl>

#include <optional>

namespace platform {

// The proxy the environment names for a URL, the rules every client of
// the program follows: "http_proxy" for http, "https_proxy" for https
// (either in capitals too), unless the host is listed in "no_proxy"
// (comma-separated names or domain suffixes, "*" for all). A proxy named
// with a "socks" scheme is a SOCKS proxy; any other carries http URLs as
// an HTTP proxy and https URLs through a tunnel. An unset proxy means "go
// direct"; nothing at all means the setting could not be read.
class EnvironmentProxies {
public:
    static std::optional<ProxySettings> proxyForURL(const QUrl& url);

    // The same rules over given values.
    static std::optional<ProxySettings> proxyForURL(const QUrl& url, const QString& httpProxy, const QString& httpsProxy,
        const QString& noProxy);

    // A setting of the environment, in lower case or else in capitals,
    // trimmed: how every proxy setting of the environment is read.
    static QString setting(const char* lower, const char* upper);
};

} // namespace platform
