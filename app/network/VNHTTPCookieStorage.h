#pragma once

#include "VNHTTPCookie.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class VNCookieJar;

// The process's cookie store: cookies a server set, kept under the usual
// rules of domain, path, secure flag and expiry, and handed back only for
// addresses they belong to. Any thread may use it. The jar comes from the
// cookie module and is made with the first cookie kept, so a store that
// never held one loads nothing.
//
// A server may set as many cookies as it likes, and each one would go out
// with every later request: the store keeps at most MaximumCookiesPerHost
// for a domain and MaximumCookies in all (the newest, as browsers do), and
// a cookie larger than MaximumCookieSize is not kept at all.
//
// A cookie marked Secure is taken only over https, and the name prefixes
// keep their promise: a "__Secure-" cookie must be Secure and come over
// https, a "__Host-" cookie as well, with no Domain and the Path "/".
// Others are refused as they are read.
class VNHTTPCookieStorage {
public:
    static constexpr qsizetype MaximumCookiesPerHost = 180;
    static constexpr qsizetype MaximumCookies = 3000;
    // Name and value together, in bytes.
    static constexpr qsizetype MaximumCookieSize = 4096;

    static VNHTTPCookieStorage& shared();
    VNHTTPCookieStorage();
    ~VNHTTPCookieStorage();

    // The cookies of the Set-Cookie values of a response from url, each
    // completed with the url's host and path where it names none; nullopt
    // when there are values but the cookie module does not load. Of a
    // response that sets more than a domain may keep, the last ones are
    // read; cookies too large to keep are left out.
    static std::optional<QList<VNHTTPCookie>> parseSetCookieValues(const QStringList& values, const QUrl& url);
    // The newest of the cookies (given oldest first) that the bounds let
    // a store keep, in their order.
    static QList<VNHTTPCookie> withinLimits(const QList<VNHTTPCookie>& cookies);

    // Keeps those cookies that url may set; false when the cookie module
    // does not load (nothing is kept).
    bool setCookies(const QList<VNHTTPCookie>& cookies, const QUrl& url);
    QList<VNHTTPCookie> cookiesForURL(const QUrl& url) const;
    QList<VNHTTPCookie> allCookies() const;
    void deleteCookie(const VNHTTPCookie& cookie);
    void deleteAllCookies();

private:
    mutable std::mutex m_lock;
    std::unique_ptr<VNCookieJar> m_jar;
};
