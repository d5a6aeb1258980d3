// Request body, header fields, cookies, the HEAD companion and copies.
#include "VNHTTPRequest.h"

#include "VNDataCompressor.h"
#include "VNDownloadCache.h"
#include "VNHTTPCookieStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QUuid>

namespace {
std::recursive_mutex& sessionCookiesLock()
{
    static std::recursive_mutex lock;
    return lock;
}
QList<VNHTTPCookie>& sessionCookieList()
{
    static QList<VNHTTPCookie> cookies;
    return cookies;
}
std::mutex& userAgentLock()
{
    static std::mutex lock;
    return lock;
}
std::optional<QString>& userAgent()
{
    static std::optional<QString> agent;
    return agent;
}

QString temporaryBodyPath()
{
    return QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
}
} // namespace

// Takes no lock of its own, unlike setRequestMethod, so it is not guarded against calls from other
// threads.
void VNHTTPRequest::addRequestHeader(const QString& name, const QString& value)
{
    m_requestHeaders.set(name, value);
}

void VNHTTPRequest::setRequestMethod(const QString& method)
{
    std::lock_guard lock(m_lock);
    // An unchanged method returns at once, leaving the persistent-connection flag as it was.
    if (method == m_requestMethod)
        return;
    m_requestMethod = method;
    // POST or PUT, or any method once a body exists in memory or on disk, turns
    // persistent-connection attempts off; setting another method later never turns them back on.
    if (method == QStringLiteral("POST") || method == QStringLiteral("PUT") || !m_postBody.isEmpty() || !m_postBodyFilePath.isEmpty())
        m_shouldAttemptPersistentConnection = false;
}

// Acts only in disk-streaming mode: it picks a temporary path when the caller gave none and opens
// the file once, truncating it; a failed open is only recorded here and is reported later by
// buildPostBody.
void VNHTTPRequest::setupPostBody()
{
    if (m_shouldStreamPostDataFromDisk) {
        if (m_postBodyFilePath.isEmpty()) {
            m_postBodyFilePath = temporaryBodyPath();
            // Records that this request, not the caller, created the body file.
            m_didCreateTemporaryPostDataFile = true;
        }
        if (!m_postBodyWriteStream) {
            m_postBodyWriteStream = std::make_unique<QFile>(m_postBodyFilePath);
            if (!m_postBodyWriteStream->open(QIODevice::WriteOnly | QIODevice::Truncate))
                m_postBodyWriteFailed = true;
        }
    }
}

void VNHTTPRequest::setPostBody(const QByteArray& body)
{
    m_postBody = body;
}

void VNHTTPRequest::appendPostData(const QByteArray& data)
{
    // Runs before the empty check, so even an empty append prepares the stream file in streaming
    // mode.
    setupPostBody();
    if (data.isEmpty())
        return;
    // In memory mode data accumulates in m_postBody; in streaming mode it goes straight to the
    // file and each write is flushed.
    if (m_shouldStreamPostDataFromDisk) {
        // A short or failed write would send a shorter body as if whole.
        if (!m_postBodyWriteStream->isOpen() || m_postBodyWriteStream->write(data) != data.size() || !m_postBodyWriteStream->flush())
            m_postBodyWriteFailed = true;
    } else {
        m_postBody.append(data);
    }
}

void VNHTTPRequest::appendPostDataFromFile(const QString& path)
{
    setupPostBody();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        m_postBodyReadFailed = true;
        return;
    }
    // Copies in pieces of 262144 bytes through appendPostData, so the same memory-or-disk choice
    // applies and a large file is never held whole in memory.
    for (;;) {
        const QByteArray piece = input.read(262144);
        if (piece.isEmpty()) {
            // An empty read ends the loop and counts as success only at end of file with no error;
            // a read that stops midway sets the failure flag, and pieces already appended stay in
            // the body.
            if (input.error() != QFileDevice::NoError || !input.atEnd())
                m_postBodyReadFailed = true;
            break;
        }
        appendPostData(piece);
    }
}

void VNHTTPRequest::buildPostBody()
{
    // Runs once per request; a failure returns before the built flag is set, so a later call tries
    // again.
    if (m_haveBuiltPostBody)
        return;
    // A write failure takes precedence over a read failure when choosing the message.
    if (m_postBodyWriteFailed || m_postBodyReadFailed) {
        const QString path = m_postBodyFilePath;
        failWithError(requestError(FileManagementError,
            m_postBodyWriteFailed ? QStringLiteral("Failed to write the request body to '%1'").arg(path)
                                  : QStringLiteral("Failed to read the request body")));
        return;
    }
    if (!m_postBodyFilePath.isEmpty()) {
        // The stream is closed before the file is measured, so the length counts every byte
        // written.
        if (m_postBodyWriteStream) {
            m_postBodyWriteStream->close();
            m_postBodyWriteStream.reset();
        }
        QString sent = m_postBodyFilePath;
        if (m_shouldCompressRequestBody) {
            // The compressed file is produced once; a path already set is reused without
            // compressing again.
            if (m_compressedPostBodyFilePath.isEmpty()) {
                m_compressedPostBodyFilePath = temporaryBodyPath();
                VNError error;
                if (!VNDataCompressor::compressDataFromFile(m_postBodyFilePath, m_compressedPostBodyFilePath, &error)) {
                    failWithError(error);
                    return;
                }
            }
            sent = m_compressedPostBodyFilePath;
        }
        const QFileInfo info(sent);
        // The length comes from the file on disk; a missing path or a directory fails with ENOENT
        // as the underlying error.
        if (!info.exists() || !info.isFile()) {
            VNError error = requestError(FileManagementError, QStringLiteral("Failed to get attributes for file at path '%1'").arg(sent));
            error.underlyingError = std::make_shared<VNError>(VNError::make(QStringLiteral("NSPOSIXErrorDomain"), ENOENT));
            failWithError(error);
            return;
        }
        m_postLength = quint64(info.size());
    } else if (m_shouldCompressRequestBody && !m_postBody.isEmpty()) {
        VNError error;
        const auto compressed = VNDataCompressor::compressData(m_postBody, &error);
        if (!compressed) {
            failWithError(error);
            return;
        }
        m_compressedPostBody = *compressed;
        m_postLength = quint64(m_compressedPostBody.size());
    } else {
        m_postLength = quint64(m_postBody.size());
    }
    if (m_postLength > 0) {
        // A non-empty body turns GET, DELETE or HEAD into POST, which also disables persistent
        // connections; a GET with a 10-byte body goes out as POST with Content-Length 10. A zero
        // length leaves method and headers alone.
        if (m_requestMethod == QStringLiteral("GET") || m_requestMethod == QStringLiteral("DELETE") || m_requestMethod == QStringLiteral("HEAD"))
            setRequestMethod(QStringLiteral("POST"));
        addRequestHeader(QStringLiteral("Content-Length"), QString::number(m_postLength));
    }
    m_haveBuiltPostBody = true;
}

void VNHTTPRequest::buildRequestHeaders()
{
    if (m_haveBuiltRequestHeaders)
        return;
    // The flag is set before any work, so the build runs at most once even if it returns early
    // below.
    m_haveBuiltRequestHeaders = true;
    // A HEAD companion copies whatever header fields its main request holds at that moment and
    // skips adding its own cookie, agent, encoding and range fields.
    if (auto main = m_mainRequest.lock()) {
        for (const auto& [name, value] : main->requestHeaders().fields())
            m_requestHeaders.set(name, value);
        return;
    }
    applyCookieHeader();
    if (!m_requestHeaders.contains(QStringLiteral("User-Agent"))) {
        // A caller-set User-Agent field wins, then the per-request string, then the process
        // default; an empty result adds no field.
        const QString agent = m_userAgentString.isEmpty() ? defaultUserAgentString() : m_userAgentString;
        if (!agent.isEmpty())
            addRequestHeader(QStringLiteral("User-Agent"), agent);
    }
    if (m_allowCompressedResponse)
        addRequestHeader(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    if (m_shouldCompressRequestBody)
        addRequestHeader(QStringLiteral("Content-Encoding"), QStringLiteral("gzip"));
    updatePartialDownloadSize();
    // With 5000 as the partial download size the field reads "bytes=5000-"; zero adds no Range
    // field.
    if (m_partialDownloadSize > 0)
        addRequestHeader(QStringLiteral("Range"), QStringLiteral("bytes=%1-").arg(m_partialDownloadSize));
}

void VNHTTPRequest::applyCookieHeader()
{
    // Cookies stored for the URL are merged into m_requestCookies, skipping any that match one
    // already listed on name, domain, path and value.
    if (m_useCookiePersistence) {
        const QList<VNHTTPCookie> stored = VNHTTPCookieStorage::shared().cookiesForURL(m_url);
        if (!stored.isEmpty()) {
            // Only the pair goes out: a cookie already listed with the same
            // identity and value is not listed again.
            const auto key = [](const VNHTTPCookie& c) {
                // NUL separators keep the parts apart, so a name "ab" with domain "c" does not
                // collide with name "a" and domain "bc".
                return c.name() + '\0' + c.domain().toUtf8() + '\0' + c.path().toUtf8() + '\0' + c.value();
            };
            QSet<QByteArray> listed;
            listed.reserve(m_requestCookies.size() + stored.size());
            for (const VNHTTPCookie& cookie : std::as_const(m_requestCookies))
                listed.insert(key(cookie));
            for (const VNHTTPCookie& cookie : stored) {
                if (!listed.contains(key(cookie))) {
                    listed.insert(key(cookie));
                    m_requestCookies.append(cookie);
                }
            }
        }
    }
    auto main = m_mainRequest.lock();
    // A HEAD companion builds its header from the main request's cookie list, not its own.
    const QList<VNHTTPCookie> cookies = main ? main->requestCookies() : m_requestCookies;
    if (cookies.isEmpty())
        return;
    // The pairs in list order, as many as the header's bound takes.
    QString header;
    for (const VNHTTPCookie& cookie : cookies) {
        const QString pair = QString::fromUtf8(cookie.name()) + QLatin1Char('=') + QString::fromUtf8(cookie.value());
        // The length includes the two-character separator: a 10-character header plus a
        // 5-character pair gives 17.
        const qsizetype length = header.isEmpty() ? pair.size() : header.size() + 2 + pair.size();
        // The loop stops at the first pair that does not fit, so later shorter pairs are dropped
        // too; a first pair already over the bound yields no Cookie field.
        if (length > MaximumCookieHeaderLength)
            break;
        if (!header.isEmpty())
            header += QStringLiteral("; ");
        header += pair;
    }
    if (!header.isEmpty())
        addRequestHeader(QStringLiteral("Cookie"), header);
}

// ---- class operations ----

QString VNHTTPRequest::defaultUserAgentString()
{
    std::lock_guard lock(userAgentLock());
    // A cached or caller-set agent is returned as is without rebuilding.
    if (userAgent())
        return *userAgent();
    const QString name = QCoreApplication::applicationName();
    // Without an application name the result is empty and nothing is cached, so the next call
    // tries again.
    if (name.isEmpty())
        return QString();
    const QString version = QCoreApplication::applicationVersion();
    // The running kernel's three-part version stands for the system's.
    const QRegularExpressionMatch numbers = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
    if (!numbers.hasMatch())
        return QString();
    const QString systemVersion = QStringLiteral("%1.%2.%3").arg(numbers.captured(1), numbers.captured(2),
        numbers.captured(3).isEmpty() ? QStringLiteral("0") : numbers.captured(3));
    // With name App, version 1.2, kernel 6.1.3 and locale en_US this gives "App 1.2 (X11; Linux
    // 6.1.3; en_US)".
    userAgent() = QStringLiteral("%1 %2 (%3; %4 %5; %6)")
                      .arg(name, version, QStringLiteral("X11"), QStringLiteral("Linux"), systemVersion, QLocale().name());
    return *userAgent();
}

void VNHTTPRequest::setDefaultUserAgentString(const QString& agent)
{
    std::lock_guard lock(userAgentLock());
    // An empty agent clears the cache rather than storing emptiness, so the next default is
    // rebuilt from application data.
    if (agent.isEmpty())
        userAgent().reset();
    else
        userAgent() = agent;
}

QList<VNHTTPCookie> VNHTTPRequest::sessionCookies()
{
    std::lock_guard lock(sessionCookiesLock());
    return sessionCookieList();
}

void VNHTTPRequest::setSessionCookies(const QList<VNHTTPCookie>& cookies)
{
    std::lock_guard lock(sessionCookiesLock());
    // The old session cookies are deleted from the shared store before the list is replaced; the
    // new ones are not added to the store here.
    for (const VNHTTPCookie& cookie : sessionCookieList())
        VNHTTPCookieStorage::shared().deleteCookie(cookie);
    sessionCookieList() = cookies;
}

void VNHTTPRequest::addSessionCookie(const VNHTTPCookie& cookie)
{
    std::lock_guard lock(sessionCookiesLock());
    QList<VNHTTPCookie>& list = sessionCookieList();
    // A cookie matching domain, path and name is removed and the new one appended at the end, so a
    // replaced cookie counts as the newest.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].domain() == cookie.domain() && list[i].path() == cookie.path() && list[i].name() == cookie.name()) {
            list.removeAt(i);
            break;
        }
    }
    list.append(cookie);
    // Bounded as the cookie store is: the oldest go first.
    if (list.size() > VNHTTPCookieStorage::MaximumCookiesPerHost)
        list = VNHTTPCookieStorage::withinLimits(list);
}

void VNHTTPRequest::clearSession()
{
    // The cached responses belong to the cache, which clears its own; the
    // proxies' credentials outlive the session.
    VNSessionCredentialsStore::shared().clearServers();
    // Clears the list and also removes those cookies from the shared store; defaultCache may be
    // null, in which case no cached responses are cleared.
    setSessionCookies({});
    if (VNDownloadCache* cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(VNDownloadCache::CacheForSessionDurationCacheStoragePolicy);
}

QString VNHTTPRequest::mimeTypeForFileAtPath(const QString& path)
{
    // A nonexistent path gives an empty string; otherwise the type is guessed from the file name
    // alone, with no match giving application/octet-stream.
    if (!QFileInfo::exists(path))
        return QString();
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(path);
    return types.isEmpty() ? QStringLiteral("application/octet-stream") : types.first().name();
}

QString VNHTTPRequest::base64forData(const QByteArray& data)
{
    // Base64 output is plain ASCII, so Latin-1 decoding reproduces it exactly.
    return QString::fromLatin1(data.toBase64());
}

// ---- HEAD companion and copies ----

std::shared_ptr<VNHTTPRequest> VNHTTPRequest::HEADRequest()
{
    // The companion keeps the URL and connection settings but no body, delegate or download paths,
    // and its method is set directly, bypassing setRequestMethod's persistence rule.
    auto head = std::make_shared<VNHTTPRequest>(m_url);
    head->m_requestMethod = QStringLiteral("HEAD");
    // shared_from_this needs this request to be owned by a shared_ptr already; m_mainRequest is
    // read back through lock(), so the companion does not keep the main request alive.
    head->m_mainRequest = std::static_pointer_cast<VNHTTPRequest>(shared_from_this());
    head->m_requestHeaders = m_requestHeaders;
    head->m_requestCookies = m_requestCookies;
    head->m_useCookiePersistence = m_useCookiePersistence;
    head->m_allowCompressedResponse = m_allowCompressedResponse;
    head->m_proxyHost = m_proxyHost;
    head->m_proxyPort = m_proxyPort;
    head->m_proxyType = m_proxyType;
    head->m_timeOutSeconds = m_timeOutSeconds;
    head->m_maxResponseBodySize = m_maxResponseBodySize;
    head->m_maxInflatedBodySize = m_maxInflatedBodySize;
    head->m_useHTTPVersionOne = m_useHTTPVersionOne;
    head->m_validatesSecureCertificate = m_validatesSecureCertificate;
    head->m_clientCertificateChainFile = m_clientCertificateChainFile;
    head->m_clientPrivateKeyFile = m_clientPrivateKeyFile;
    head->m_PACurl = m_PACurl;
    head->m_numberOfTimesToRetryOnTimeout = m_numberOfTimesToRetryOnTimeout;
    head->m_shouldUseRFC2616RedirectBehaviour = m_shouldUseRFC2616RedirectBehaviour;
    head->m_shouldAttemptPersistentConnection = m_shouldAttemptPersistentConnection;
    head->m_persistentConnectionTimeoutSeconds = m_persistentConnectionTimeoutSeconds;
    copyAuthenticationSettingsTo(*head);
    return head;
}

std::shared_ptr<VNHTTPRequest> VNHTTPRequest::copy() const
{
    // The copy shares the same body file path rather than duplicating the file, and it carries the
    // built flag and length, so buildPostBody on the copy returns at once.
    std::lock_guard lock(m_lock);
    auto r = std::make_shared<VNHTTPRequest>(m_url);
    r->m_delegate = m_delegate;
    r->m_requestMethod = m_requestMethod;
    r->m_postBody = m_postBody;
    r->m_shouldStreamPostDataFromDisk = m_shouldStreamPostDataFromDisk;
    r->m_postBodyFilePath = m_postBodyFilePath;
    // Header fields are copied as they stand, but the headers-built flag is not, so the copy
    // builds its headers again.
    r->m_requestHeaders = m_requestHeaders;
    r->m_requestCookies = m_requestCookies;
    r->m_useCookiePersistence = m_useCookiePersistence;
    r->m_allowCompressedResponse = m_allowCompressedResponse;
    r->m_downloadDestinationPath = m_downloadDestinationPath;
    r->m_temporaryFileDownloadPath = m_temporaryFileDownloadPath;
    r->m_proxyHost = m_proxyHost;
    r->m_proxyPort = m_proxyPort;
    r->m_proxyType = m_proxyType;
    r->m_postLength = m_postLength;
    r->m_haveBuiltPostBody = m_haveBuiltPostBody;
    r->m_timeOutSeconds = m_timeOutSeconds;
    r->m_maxResponseBodySize = m_maxResponseBodySize;
    r->m_maxInflatedBodySize = m_maxInflatedBodySize;
    r->m_defaultResponseEncoding = m_defaultResponseEncoding;
    r->m_allowResumeForFileDownloads = m_allowResumeForFileDownloads;
    r->m_userInfo = m_userInfo;
    r->m_tag = m_tag;
    r->m_useHTTPVersionOne = m_useHTTPVersionOne;
    r->m_shouldRedirect = m_shouldRedirect;
    r->m_validatesSecureCertificate = m_validatesSecureCertificate;
    r->m_clientCertificateChainFile = m_clientCertificateChainFile;
    r->m_clientPrivateKeyFile = m_clientPrivateKeyFile;
    r->m_PACurl = m_PACurl;
    r->m_numberOfTimesToRetryOnTimeout = m_numberOfTimesToRetryOnTimeout;
    r->m_shouldUseRFC2616RedirectBehaviour = m_shouldUseRFC2616RedirectBehaviour;
    r->m_shouldAttemptPersistentConnection = m_shouldAttemptPersistentConnection;
    r->m_persistentConnectionTimeoutSeconds = m_persistentConnectionTimeoutSeconds;
    copyAuthenticationSettingsTo(*r);
    // Progress values are read and written into the copy's own fields, so the two requests do not
    // share progress.
    r->m_uploadProgressField->set(m_uploadProgressField->get());
    r->m_downloadProgressField->set(m_downloadProgressField->get());
    r->m_showAccurateProgress = m_showAccurateProgress;
    r->m_shouldResetUploadProgress = m_shouldResetUploadProgress;
    r->m_shouldResetDownloadProgress = m_shouldResetDownloadProgress;
    return r;
}
