// Answers to servers (401) and proxies (407) that want credentials: what
// is sent before any challenge, the challenge objects, where credentials
// come from, the session stores and saved credentials, and the delegate's
// turn when nothing else knows them.
//
// The credential steps run on the request's thread under the request lock
// (they stop and restart the connection, as the stream events and a cancel
// do); inside it they take the delegate authentication lock, then the
// session store's lock. Nothing that holds either of those takes a request
// lock, so the order holds for every request.
#include "VNHTTPRequest.h"

#include "VNCredentialLookup.h"
#include "VNProxy.h"
#include "VNSavedCredentials.h"

#include "platform/network/HTTPAuthentication.h"
#include "platform/network/NetworkError.h"

using platform::HTTPAuthentication;
using platform::HTTPCredential;
using platform::HTTPMessage;
using platform::NetworkError;

namespace {

// Lets one request at a time look through the stores and decide to ask.
std::recursive_mutex& delegateAuthenticationLock()
{
    // A function-local static is built once, on first use, and every request in the process shares
    // it. Because it is recursive, the thread that holds it can take it again without blocking
    // itself.
    static std::recursive_mutex lock;
    return lock;
}

// Copies the found credential into a shared const object. An empty optional becomes a null
// Credentials, which callers test as "nothing found".
VNHTTPRequest::Credentials shared(const std::optional<HTTPCredential>& credential)
{
    if (!credential)
        return nullptr;
    return std::make_shared<const HTTPCredential>(*credential);
}

bool isNTLM(const std::shared_ptr<HTTPAuthentication>& authentication)
{
    // A null challenge object counts as not NTLM, so callers can pass a session entry whose
    // authentication is absent.
    return authentication && authentication->scheme() == HTTPAuthentication::Scheme::NTLM;
}

} // namespace

// The fields one flow reads and writes: the server's or the proxy's.
struct VNHTTPRequest::AuthenticationSide {
    // Every member except this flag is a reference bound to the request's own fields. Writing
    // through a side changes the request, so a side must not outlive the request that made it.
    bool proxy;
    std::shared_ptr<HTTPAuthentication>& authentication;
    QString& scheme;
    QString& realm;
    Credentials& credentials;
    // Counts how often credentials went out under the current challenge object.
    // makeChallengeObject sets it to zero, applySideCredentials adds one, and answerChallenge
    // reads it to stop an NTLM exchange that keeps being challenged.
    int& applications;
};

// With proxy true, the side binds to the m_proxy… members; with false, it binds to the server
// members. Either way the rest of the flow runs the same code for both.
VNHTTPRequest::AuthenticationSide VNHTTPRequest::authenticationSide(bool proxy)
{
    if (proxy)
        return { true, m_proxyAuthentication, m_proxyAuthenticationScheme, m_proxyAuthenticationRealm, m_proxyCredentials,
            m_proxyChallengeApplications };
    return { false, m_requestAuthentication, m_authenticationScheme, m_authenticationRealm, m_requestCredentials,
        m_challengeApplications };
}

// ---- fields ----

#define VN_CREDENTIAL_FIELD(getter, setter, member)          \
    QString VNHTTPRequest::getter() const                     \
    {                                                         \
        std::lock_guard lock(m_credentialFieldsLock);         \
        return member;                                        \
    }                                                         \
    void VNHTTPRequest::setter(const QString& value)          \
    {                                                         \
        std::lock_guard lock(m_credentialFieldsLock);         \
        member = value;                                       \
    }

// These fields use their own lock rather than m_lock. So findCredentials can read the main
// request's username and password without taking that request's lock, which keeps the lock order
// described above.
VN_CREDENTIAL_FIELD(username, setUsername, m_username)
VN_CREDENTIAL_FIELD(password, setPassword, m_password)
VN_CREDENTIAL_FIELD(domain, setDomain, m_domain)
VN_CREDENTIAL_FIELD(proxyUsername, setProxyUsername, m_proxyUsername)
VN_CREDENTIAL_FIELD(proxyPassword, setProxyPassword, m_proxyPassword)
VN_CREDENTIAL_FIELD(proxyDomain, setProxyDomain, m_proxyDomain)

#undef VN_CREDENTIAL_FIELD

QString VNHTTPRequest::authenticationScheme() const
{
    // Scheme, realm, found credentials and retry counts are written by the challenge steps under
    // m_lock, so the readers take it too.
    std::lock_guard lock(m_lock);
    return m_authenticationScheme;
}

void VNHTTPRequest::setAuthenticationScheme(const QString& scheme)
{
    std::lock_guard lock(m_lock);
    m_authenticationScheme = scheme;
}

QString VNHTTPRequest::authenticationRealm() const
{
    std::lock_guard lock(m_lock);
    return m_authenticationRealm;
}

QString VNHTTPRequest::proxyAuthenticationScheme() const
{
    std::lock_guard lock(m_lock);
    return m_proxyAuthenticationScheme;
}

QString VNHTTPRequest::proxyAuthenticationRealm() const
{
    std::lock_guard lock(m_lock);
    return m_proxyAuthenticationRealm;
}

VNHTTPRequest::Credentials VNHTTPRequest::requestCredentials() const
{
    std::lock_guard lock(m_lock);
    return m_requestCredentials;
}

VNHTTPRequest::Credentials VNHTTPRequest::proxyCredentials() const
{
    std::lock_guard lock(m_lock);
    return m_proxyCredentials;
}

int VNHTTPRequest::authenticationRetryCount() const
{
    std::lock_guard lock(m_lock);
    return m_authenticationRetryCount;
}

int VNHTTPRequest::proxyAuthenticationRetryCount() const
{
    std::lock_guard lock(m_lock);
    return m_proxyAuthenticationRetryCount;
}

void VNHTTPRequest::setAuthenticationNeededBlock(Block block)
{
    std::lock_guard lock(m_lock);
    m_authenticationNeededBlock = std::move(block);
}

void VNHTTPRequest::setProxyAuthenticationNeededBlock(Block block)
{
    std::lock_guard lock(m_lock);
    m_proxyAuthenticationNeededBlock = std::move(block);
}

void VNHTTPRequest::releaseAuthentication()
{
    // Dropping both challenge objects makes the next challenge on either side build a fresh one in
    // answerChallenge, with its application count back at zero.
    m_requestAuthentication.reset();
    m_proxyAuthentication.reset();
}

void VNHTTPRequest::copyAuthenticationSettingsTo(VNHTTPRequest& other) const
{
    {
        // scoped_lock takes both field locks together with deadlock avoidance. Two requests
        // copying into each other at the same moment cannot block each other.
        std::scoped_lock locks(m_credentialFieldsLock, other.m_credentialFieldsLock);
        other.m_username = m_username;
        other.m_password = m_password;
        other.m_domain = m_domain;
        other.m_proxyUsername = m_proxyUsername;
        other.m_proxyPassword = m_proxyPassword;
        other.m_proxyDomain = m_proxyDomain;
    }
    // The persistence and dialog flags and the chosen scheme are copied too. Challenge objects,
    // realms, found credentials and retry counts are not, so the other request answers its own
    // challenges from scratch.
    other.m_useKeychainPersistence = m_useKeychainPersistence;
    other.m_useSessionPersistence = m_useSessionPersistence;
    other.m_shouldPresentCredentialsBeforeChallenge = m_shouldPresentCredentialsBeforeChallenge;
    other.m_shouldPresentAuthenticationDialog = m_shouldPresentAuthenticationDialog;
    other.m_shouldPresentProxyAuthenticationDialog = m_shouldPresentProxyAuthenticationDialog;
    other.m_authenticationScheme = m_authenticationScheme;
}

// ---- class-wide stores ----

void VNHTTPRequest::storeAuthenticationCredentialsInSessionStore(const VNSessionCredentialsStore::ServerEntry& entry)
{
    // These four forward to the one process-wide session store that every request reads and
    // writes.
    VNSessionCredentialsStore::shared().storeServerEntry(entry);
}

void VNHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(const VNSessionCredentialsStore::ProxyEntry& entry)
{
    VNSessionCredentialsStore::shared().storeProxyEntry(entry);
}

void VNHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const Credentials& credentials)
{
    VNSessionCredentialsStore::shared().removeServerCredentials(credentials);
}

void VNHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const Credentials& credentials)
{
    VNSessionCredentialsStore::shared().removeProxyCredentials(credentials);
}

void VNHTTPRequest::saveCredentials(const HTTPCredential& credential, const QString& host, int port,
    const QString& protocol, const QString& realm)
{
    // Saved credentials outlive the session and are keyed by host, port, protocol and realm; proxy
    // entries have no protocol when saved.
    VNSavedCredentials::saveCredentials(credential, host, port, protocol, realm);
}

void VNHTTPRequest::saveCredentialsForProxy(const HTTPCredential& credential, const QString& host, int port, const QString& realm)
{
    VNSavedCredentials::saveProxyCredentials(credential, host, port, realm);
}

std::optional<HTTPCredential> VNHTTPRequest::savedCredentialsForHost(const QString& host, int port, const QString& protocol,
    const QString& realm)
{
    return VNSavedCredentials::savedCredentials(host, port, protocol, realm);
}

std::optional<HTTPCredential> VNHTTPRequest::savedCredentialsForProxy(const QString& host, int port, const QString& protocol,
    const QString& realm)
{
    return VNSavedCredentials::savedProxyCredentials(host, port, protocol, realm);
}

void VNHTTPRequest::removeCredentialsForHost(const QString& host, int port, const QString& protocol, const QString& realm)
{
    VNSavedCredentials::removeCredentials(host, port, protocol, realm);
}

void VNHTTPRequest::removeCredentialsForProxy(const QString& host, int port, const QString& realm)
{
    VNSavedCredentials::removeProxyCredentials(host, port, realm);
}

// ---- before any challenge ----

void VNHTTPRequest::addBasicAuthenticationHeaderWithUsername(const QString& user, const QString& password)
{
    // The header value comes from HTTPAuthentication::basicFieldValue. Recording the scheme as
    // Basic is what later lets rememberCredentialsSentBeforeChallenge keep the pair.
    addRequestHeader(QStringLiteral("Authorization"), HTTPAuthentication::basicFieldValue(user, password));
    m_authenticationScheme = QStringLiteral("Basic");
}

void VNHTTPRequest::applyCredentialsBeforeChallenge()
{
    // Only with this flag set does anything go on the request before the server or proxy has
    // asked.
    if (m_shouldPresentCredentialsBeforeChallenge)
        applyAuthorizationHeader();
}

void VNHTTPRequest::applyAuthorizationHeader()
{
    // The markers are cleared first, so afterwards they name only what this attempt sends.
    // answerChallenge relies on them to forget session entries that draw a challenge.
    m_sentBeforeChallenge.reset();
    m_proxySentBeforeChallenge.reset();
    // An Authorization header already set on the request wins, and nothing is added over it.
    if (!m_requestHeaders.contains(QStringLiteral("Authorization"))) {
        const QString user = username();
        const QString pass = password();
        // isNull, not isEmpty, is tested, so an empty password that was set still counts. The
        // request's own pair goes out up front only when the scheme is already Basic; otherwise
        // the session store is searched.
        if (!user.isNull() && !pass.isNull() && m_authenticationScheme == QStringLiteral("Basic")) {
            addBasicAuthenticationHeaderWithUsername(user, pass);
        } else if (m_useSessionPersistence) {
            if (const auto entry = findSessionAuthenticationCredentials(); entry && entry->credentials) {
                // NTLM entries are not marked. An NTLM first message is always met by a challenge,
                // and that would otherwise be taken as a refusal.
                if (!isNTLM(entry->authentication)) {
                    m_sentBeforeChallenge = entry->credentials;
                    m_sentBeforeChallengeRealm = entry->authenticationRealm;
                }
                if (entry->authentication) {
                    // If the stored object cannot be applied, the entry is removed so no later
                    // request tries it again.
                    if (entry->authentication->apply(m_message, *entry->credentials, proxySettingsForMessage()))
                        m_authenticationScheme = entry->authenticationScheme;
                    else
                        removeAuthenticationCredentialsFromSessionStore(entry->credentials);
                } else {
                    // An entry without a challenge object, such as one kept by
                    // rememberCredentialsSentBeforeChallenge, is sent as Basic.
                    addBasicAuthenticationHeaderWithUsername(entry->credentials->user, entry->credentials->password);
                }
            }
        }
    }
    // Proxy credentials go out up front only when the message passes through an HTTP or HTTPS
    // proxy, never through SOCKS.
    if (m_useSessionPersistence && sendsToHTTPProxy()) {
        if (const auto entry = findSessionProxyAuthenticationCredentials();
            entry && entry->authentication && entry->credentials) {
            if (!entry->authentication->apply(m_message, *entry->credentials, proxySettingsForMessage()))
                removeProxyAuthenticationCredentialsFromSessionStore(entry->credentials);
            else if (!isNTLM(entry->authentication))
                m_proxySentBeforeChallenge = entry->credentials;
        }
    }
}

// Basic credentials sent before any challenge and not refused are kept
// for the session's later requests to the same server.
void VNHTTPRequest::rememberCredentialsSentBeforeChallenge()
{
    // Nothing is kept when a challenge object exists, because applySideCredentials already stored
    // what answered it. Nothing is kept when session persistence is off or the scheme is not
    // Basic.
    if (m_requestAuthentication || !m_useSessionPersistence || m_authenticationScheme != QStringLiteral("Basic"))
        return;
    // Only a pair that really went to this server was accepted by it.
    if (!m_message.headerField(QStringLiteral("Authorization")).startsWith(QStringLiteral("Basic ")))
        return;
    const QString user = username();
    const QString pass = password();
    if (user.isNull() || pass.isNull())
        return;
    VNSessionCredentialsStore& store = VNSessionCredentialsStore::shared();
    // Holding the store's lock over both the scan and the store stops another request from adding
    // the same pair in between.
    std::lock_guard lock(store.lock());
    // Each request sends its own pair: keep one entry per address and pair.
    for (const auto& kept : store.serverEntries()) {
        if (kept.url == m_url && kept.credentials && kept.credentials->user == user && kept.credentials->password == pass)
            return;
    }
    VNSessionCredentialsStore::ServerEntry entry;
    // The entry has no challenge object and no realm, so applyAuthorizationHeader sends it as
    // Basic the next time.
    entry.credentials = std::make_shared<const HTTPCredential>(HTTPCredential { user, pass, QString() });
    entry.url = m_url;
    entry.authenticationScheme = QStringLiteral("Basic");
    storeAuthenticationCredentialsInSessionStore(entry);
}

bool VNHTTPRequest::sendsToHTTPProxy() const
{
    const platform::ProxySettings proxy = proxySettingsForMessage();
    // For example, a proxy set for an https URL is typed HTTPS by proxySettingsForMessage, so this
    // returns true. A SOCKS proxy returns false.
    return proxy.isSet() && (proxy.type == platform::ProxySettings::Type::HTTP || proxy.type == platform::ProxySettings::Type::HTTPS);
}

bool VNHTTPRequest::answeredByTunnelProxy() const
{
    // True only while a read stream exists and reports that the proxy refused the tunnel.
    return m_readStream && m_readStream->proxyRefusedTunnel();
}

// Tells whether a response came from the proxy. Every response through a plain HTTP proxy does;
// through an HTTPS proxy only a refused tunnel does.
bool VNHTTPRequest::answeredByProxy() const
{
    const platform::ProxySettings proxy = proxySettingsForMessage();
    if (!proxy.isSet())
        return false;
    if (proxy.type == platform::ProxySettings::Type::HTTP)
        return true;
    // Inside a tunnel (or through SOCKS) only the server speaks.
    return proxy.type == platform::ProxySettings::Type::HTTPS && m_readStream && m_readStream->proxyRefusedTunnel();
}

// Clears everything the server side would send, so none of it reaches another origin. Setting
// m_leftMainRequestOrigin also stops findCredentials from borrowing the main request's pair.
void VNHTTPRequest::dropCredentialsForOtherOrigin()
{
    {
        std::lock_guard lock(m_credentialFieldsLock);
        m_username = QString();
        m_password = QString();
        m_domain = QString();
    }
    m_requestCredentials.reset();
    m_sentBeforeChallenge.reset();
    m_sentBeforeChallengeRealm = QString();
    m_challengeApplications = 0;
    m_leftMainRequestOrigin = true;
    m_requestHeaders.remove(QStringLiteral("Authorization"));
}

platform::ProxySettings VNHTTPRequest::proxySettingsForMessage() const
{
    // The stream is opened with these too, so credentials answer the
    // proxy the message really goes through.
    platform::ProxySettings proxy;
    // An empty host or a zero port means no proxy, and unset settings come back. Otherwise SOCKS
    // is kept as is, and an HTTP proxy is typed by the URL scheme, compared case-insensitively.
    if (m_proxyHost.isEmpty() || m_proxyPort == 0)
        return proxy;
    proxy.host = m_proxyHost;
    proxy.port = m_proxyPort;
    if (m_proxyType == VNProxy::TypeSOCKS)
        proxy.type = platform::ProxySettings::Type::SOCKS;
    else if (m_url.scheme().toLower() == QStringLiteral("https"))
        proxy.type = platform::ProxySettings::Type::HTTPS;
    else
        proxy.type = platform::ProxySettings::Type::HTTP;
    return proxy;
}

// ---- finding credentials ----

std::optional<VNSessionCredentialsStore::ServerEntry> VNHTTPRequest::findSessionAuthenticationCredentials()
{
    VNSessionCredentialsStore& store = VNSessionCredentialsStore::shared();
    std::lock_guard lock(store.lock());
    // Looks up by URL, current realm and the request's own pair, holding the store's lock for the
    // lookup.
    return store.findServerEntry(m_url, m_authenticationRealm, username(), password());
}

std::optional<VNSessionCredentialsStore::ProxyEntry> VNHTTPRequest::findSessionProxyAuthenticationCredentials()
{
    VNSessionCredentialsStore& store = VNSessionCredentialsStore::shared();
    std::lock_guard lock(store.lock());
    // Proxy entries are looked up only by proxy host and port.
    return store.findProxyEntry(m_proxyHost, m_proxyPort);
}

VNHTTPRequest::Credentials VNHTTPRequest::findCredentials()
{
    VNCredentialLookup::ServerQuery query;
    query.url = m_url;
    // The main request's pair is offered only while it is still alive, since the weak pointer
    // locks to null otherwise, and while this request has not left its origin.
    if (auto main = m_mainRequest.lock(); main && !m_leftMainRequestOrigin) {
        query.mainUsername = main->username();
        query.mainPassword = main->password();
    }
    query.username = username();
    query.password = password();
    query.domain = domain();
    query.useKeychainPersistence = m_useKeychainPersistence;
    query.authenticationRealm = m_authenticationRealm;
    // True only when a challenge object exists and its scheme needs an account domain.
    query.needsAccountDomain = m_requestAuthentication && m_requestAuthentication->requiresAccountDomain();
    return shared(VNCredentialLookup::findCredentials(query));
}

VNHTTPRequest::Credentials VNHTTPRequest::findProxyCredentials()
{
    VNCredentialLookup::ProxyQuery query;
    query.url = m_url;
    // Unlike the server query, this one borrows the main request's proxy pair even after
    // m_leftMainRequestOrigin is set.
    if (auto main = m_mainRequest.lock()) {
        query.mainProxyUsername = main->proxyUsername();
        query.mainProxyPassword = main->proxyPassword();
    }
    query.proxyUsername = proxyUsername();
    query.proxyPassword = proxyPassword();
    query.proxyDomain = proxyDomain();
    query.domain = domain();
    query.proxyHost = m_proxyHost;
    query.proxyPort = m_proxyPort;
    query.proxyAuthenticationRealm = m_proxyAuthenticationRealm;
    query.needsAccountDomain = m_proxyAuthentication && m_proxyAuthentication->requiresAccountDomain();
    return shared(VNCredentialLookup::findProxyCredentials(query));
}

// ---- applying ----

void VNHTTPRequest::saveCredentialsToKeychain(const Credentials& credentials)
{
    // Null credentials are ignored. The port comes from VNCredentialLookup::portOf, and the realm
    // is the current server realm.
    if (credentials)
        VNSavedCredentials::saveCredentials(*credentials, m_url.host(), VNCredentialLookup::portOf(m_url), m_url.scheme(),
            m_authenticationRealm);
}

void VNHTTPRequest::saveProxyCredentialsToKeychain(const Credentials& credentials)
{
    if (credentials)
        VNSavedCredentials::saveProxyCredentials(*credentials, m_proxyHost, m_proxyPort, m_proxyAuthenticationRealm);
}

bool VNHTTPRequest::applyCredentials(const Credentials& credentials)
{
    return applySideCredentials(false, credentials);
}

bool VNHTTPRequest::applyProxyCredentials(const Credentials& credentials)
{
    return applySideCredentials(true, credentials);
}

bool VNHTTPRequest::applySideCredentials(bool proxy, const Credentials& credentials)
{
    AuthenticationSide side = authenticationSide(proxy);
    // The retry count rises before any check, so even an attempt that is skipped or fails counts
    // toward MaximumAuthenticationAttempts in answerChallenge.
    ++(proxy ? m_proxyAuthenticationRetryCount : m_authenticationRetryCount);
    // Returns false without touching the store or the application count when there are no
    // credentials, no challenge object, or the message is not a request.
    if (!credentials || !side.authentication || !m_message.isRequest())
        return false;
    ++side.applications;
    // Credentials the challenge object cannot apply are removed from the session store, so other
    // requests stop trying them.
    if (!side.authentication->apply(m_message, *credentials, proxySettingsForMessage())) {
        if (proxy)
            removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        else
            removeAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    if (proxy) {
        if (m_useKeychainPersistence)
            saveProxyCredentialsToKeychain(credentials);
        if (m_useSessionPersistence) {
            VNSessionCredentialsStore::ProxyEntry entry;
            entry.authentication = side.authentication;
            entry.credentials = credentials;
            entry.host = m_proxyHost;
            entry.port = m_proxyPort;
            entry.authenticationScheme = m_proxyAuthenticationScheme;
            storeProxyAuthenticationCredentialsInSessionStore(entry);
        }
    } else {
        if (m_useKeychainPersistence)
            saveCredentialsToKeychain(credentials);
        if (m_useSessionPersistence) {
            VNSessionCredentialsStore::ServerEntry entry;
            entry.authentication = side.authentication;
            entry.credentials = credentials;
            entry.url = m_url;
            entry.authenticationScheme = m_authenticationScheme;
            // An empty realm is not copied onto the entry.
            if (!m_authenticationRealm.isEmpty())
                entry.authenticationRealm = m_authenticationRealm;
            storeAuthenticationCredentialsInSessionStore(entry);
        }
    }
    // On success, the side keeps these credentials. answerChallenge reuses them first when the
    // next challenge arrives.
    side.credentials = credentials;
    return true;
}

bool VNHTTPRequest::applySessionCredentials(bool proxy)
{
    // Returns false when persistence is off, no entry matches, or applying the entry fails.
    if (!m_useSessionPersistence)
        return false;
    if (proxy) {
        const auto entry = findSessionProxyAuthenticationCredentials();
        return entry && applyProxyCredentials(entry->credentials);
    }
    const auto entry = findSessionAuthenticationCredentials();
    return entry && applyCredentials(entry->credentials);
}

// ---- answering a challenge ----

void VNHTTPRequest::handleAuthenticationChallenge()
{
    std::lock_guard lock(m_lock);
    // This is the entry point for a challenge read from the stream. The request lock is held for
    // the whole answer, which runs inside guarded().
    guarded([this] { attemptToApplyCredentialsAndResume(); });
}

void VNHTTPRequest::attemptToApplyCredentialsAndResume()
{
    if (m_error || m_cancelled)
        return;
    // A value of 2 sends the step to the proxy side; every other value answers the server.
    if (m_authenticationNeeded == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    answerChallenge(false);
}

void VNHTTPRequest::attemptToApplyProxyCredentialsAndResume()
{
    if (m_error || m_cancelled)
        return;
    answerChallenge(true);
}

void VNHTTPRequest::restartWithCredentials(bool proxy)
{
    // This is a reference, so it sees the side's challenge object as the earlier steps left it.
    const auto& authentication = proxy ? m_proxyAuthentication : m_requestAuthentication;
    // NTLM authenticates the connection its messages travel on: every
    // message of the exchange must go over the one kept-alive connection,
    // whatever the request would otherwise do.
    if (authentication && authentication->requiresConnectionKeptAlive()) {
        m_shouldAttemptPersistentConnection = true;
        if (m_message.headerField(QStringLiteral("Connection")).compare(QStringLiteral("close"), Qt::CaseInsensitive) == 0)
            m_message.removeHeaderField(QStringLiteral("Connection"));
    }
    // The connection the challenge came on was let go when its answer
    // ended; the exchange takes it back before anyone else can, and before
    // its time-out can close it.
    if (m_connectionInfo) {
        // The pool lock is held while checking. The connection is claimed only if its requestID is
        // 0, and clearing expires removes its time-out.
        auto lock = VNConnectionPool::shared().lockForUpdate();
        if (m_connectionInfo->requestID == 0) {
            m_connectionInfo->requestID = m_requestID;
            m_connectionInfo->expires.reset();
        }
    }
    startRequest();
}

void VNHTTPRequest::failAuthentication()
{
    failWithError(requestError(AuthenticationErrorType, QStringLiteral("Authentication needed")));
}

void VNHTTPRequest::answerChallenge(bool proxy)
{
    // The counts only grow, in applySideCredentials. Once one reaches the maximum, the load stops
    // and the request fails with the authentication error.
    if ((proxy ? m_proxyAuthenticationRetryCount : m_authenticationRetryCount) >= MaximumAuthenticationAttempts) {
        cancelLoad();
        failAuthentication();
        return;
    }
    AuthenticationSide side = authenticationSide(proxy);
    const QString applyFailed = proxy ? QStringLiteral("Failed to apply proxy credentials to request")
                                      : QStringLiteral("Failed to apply credentials to request");

    // A live stream holds a challenge not read yet; without one (the
    // delegate's retry) the step works from the last one read.
    bool fresh = false;
    if (m_readStream) {
        const HTTPMessage header = m_readStream->responseHeader();
        // Only a complete 401 or 407 header counts as fresh. Otherwise the response kept from the
        // last challenge is used again.
        if (header.isHeaderComplete() && (header.statusCode() == 401 || header.statusCode() == 407)) {
            m_challengeResponse = header;
            fresh = true;
        }
    }
    // Builds a new object from the kept response, resets its application count, and records the
    // scheme's method name. It returns false when the response yields no object.
    const auto makeChallengeObject = [&] {
        side.authentication = HTTPAuthentication::create(m_challengeResponse);
        side.applications = 0;
        if (side.authentication)
            side.scheme = side.authentication->method();
        return bool(side.authentication);
    };
    if (!side.authentication) {
        if (!makeChallengeObject()) {
            cancelLoad();
            failWithError(requestError(InternalErrorWhileApplyingCredentialsType,
                QStringLiteral("Failed to get authentication object from response headers")));
            return;
        }
    } else if (fresh) {
        // An existing object is updated, not rebuilt, so its application count carries over to the
        // next challenge.
        side.authentication->update(m_challengeResponse);
    }

    // For schemes that need an account domain, the realm stays empty.
    side.realm = QString();
    if (!side.authentication->requiresAccountDomain())
        side.realm = side.authentication->realm();

    // Session credentials that went out before the challenge and met one
    // for their own protection space were refused: forget them before
    // anything else is tried. (An NTLM entry's first message is always
    // met by a challenge, so it is never counted here.)
    Credentials& sentBefore = proxy ? m_proxySentBeforeChallenge : m_sentBeforeChallenge;
    if (fresh && sentBefore) {
        if (proxy)
            removeProxyAuthenticationCredentialsFromSessionStore(sentBefore);
        else if (m_sentBeforeChallengeRealm.isEmpty() || m_sentBeforeChallengeRealm == side.realm)
            removeAuthenticationCredentialsFromSessionStore(sentBefore);
        sentBefore.reset();
    }

    const auto waitForAnswer = [&] {
        // The request stays in progress with no time-out until the answer
        // comes, and can still be cancelled meanwhile.
        m_lastActivityTime.reset();
        m_complete = false;
    };

    NetworkError why;
    // isValid decides the branch. When it fails, it fills why, which the refusal path below reads.
    if (side.authentication->isValid(&why)) {
        cancelLoad();
        if (side.credentials) {
            const bool ntlm = isNTLM(side.authentication);
            // Trace for NTLM: the count starts at 0, the first message makes it 1, and the answer
            // to the server's challenge makes it 2. A third challenge skips applying and ends with
            // the authentication error instead of the internal one.
            if (!(ntlm && side.applications > 1) && applySideCredentials(proxy, side.credentials)) {
                restartWithCredentials(proxy);
                return;
            }
            if (ntlm && side.applications == 2)
                failAuthentication();
            else
                failWithError(requestError(InternalErrorWhileApplyingCredentialsType, applyFailed));
            return;
        }
        // Nothing to send and nothing to wait for: end here rather than
        // leave the request hanging.
        if (!side.authentication->requiresUserNameAndPassword()) {
            failAuthentication();
            return;
        }
        // The turn lets only one request at a time search the stores and ask. Error and cancel are
        // checked again after waiting for it.
        std::unique_lock turn(delegateAuthenticationLock());
        if (m_error || m_cancelled)
            return;
        // Session credentials come first, because a request that held the turn before may have
        // just stored some for this space.
        if (applySessionCredentials(proxy)) {
            turn.unlock();
            restartWithCredentials(proxy);
            return;
        }
        // Next comes the lookup through the request's own pair, the main request's pair and saved
        // credentials.
        if (const Credentials found = proxy ? findProxyCredentials() : findCredentials()) {
            const bool applied = applySideCredentials(proxy, found);
            // The turn is released before restarting or failing, so other requests do not wait on
            // this one's restart.
            turn.unlock();
            if (applied)
                restartWithCredentials(proxy);
            else
                failWithError(requestError(InternalErrorWhileApplyingCredentialsType, applyFailed));
            return;
        }
        // The delegate is asked without waiting. The unique_lock's destructor releases the turn on
        // return, so others can search while the answer is pending.
        if (willAskDelegate(proxy)) {
            waitForAnswer();
            return;
        }
        // A dialog is shown if enabled, but the request still fails here.
        if (proxy ? m_shouldPresentProxyAuthenticationDialog : m_shouldPresentAuthenticationDialog)
            proxy ? showProxyAuthenticationDialog() : showAuthenticationDialog();
        turn.unlock();
        failAuthentication();
        return;
    }

    // Refused: the object is done with; credentials that were refused are
    // forgotten before anything else is tried.
    side.authentication.reset();
    // Only a bad user name or password leads to forgetting and retrying. Every other refusal falls
    // through to failure.
    if (why.domain == NetworkError::HTTPDomain && (why.code == NetworkError::BadUserName || why.code == NetworkError::BadPassword)) {
        std::unique_lock turn(delegateAuthenticationLock());
        if (proxy)
            removeProxyAuthenticationCredentialsFromSessionStore(side.credentials);
        else
            removeAuthenticationCredentialsFromSessionStore(side.credentials);
        side.credentials.reset();
        if (m_error || m_cancelled)
            return;
        cancelLoad();
        // Another request may have stored better ones meanwhile.
        if (makeChallengeObject() && applySessionCredentials(proxy)) {
            turn.unlock();
            restartWithCredentials(proxy);
            return;
        }
        if (willAskDelegate(proxy)) {
            waitForAnswer();
            return;
        }
        if (proxy ? m_shouldPresentProxyAuthenticationDialog : m_shouldPresentAuthenticationDialog)
            proxy ? showProxyAuthenticationDialog() : showAuthenticationDialog();
    }
    // Every refusal not resolved above ends here.
    cancelLoad();
    failAuthentication();
}

// ---- the delegate's turn ----

bool VNHTTPRequest::willAskDelegateForCredentials()
{
    return willAskDelegate(false);
}

bool VNHTTPRequest::willAskDelegateForProxyCredentials()
{
    return willAskDelegate(true);
}

bool VNHTTPRequest::willAskDelegate(bool proxy)
{
    // Synchronous requests never hand the question to the delegate or a block.
    if (m_isSynchronous)
        return false;
    // The delegate is used while it lives; once it is gone, the queue takes its place.
    const auto receiverOf = [](VNHTTPRequest& r) {
        auto delegate = r.m_delegate.lock();
        return delegate ? delegate : r.m_queue;
    };
    const auto receiver = receiverOf(*this);
    const bool responds = receiver && receiver->handlesAuthentication();
    // The delegate is asked when a receiver handles authentication or a block is set for this
    // side; otherwise the caller goes on to fail.
    if (!responds && !(proxy ? m_proxyAuthenticationNeededBlock : m_authenticationNeededBlock))
        return false;
    // Asked without waiting: the answer comes back through
    // retryUsingSuppliedCredentials() or cancelAuthentication().
    performOnMainThread([proxy, receiverOf](VNHTTPRequest& r) {
        std::unique_lock lock(r.m_lock);
        const auto receiver = receiverOf(r);
        const Block block = proxy ? r.m_proxyAuthenticationNeededBlock : r.m_authenticationNeededBlock;
        lock.unlock();
        // A receiver that handles authentication is preferred over the block.
        if (receiver && receiver->handlesAuthentication()) {
            if (proxy)
                receiver->proxyAuthenticationNeededForRequest(r);
            else
                receiver->authenticationNeededForRequest(r);
        } else if (block) {
            block();
        }
    });
    // The return value means the question was queued, not answered.
    return true;
}

void VNHTTPRequest::retryUsingSuppliedCredentials()
{
    // Capturing the shared pointer keeps the request alive until the queued step runs.
    auto self = std::static_pointer_cast<VNHTTPRequest>(shared_from_this());
    performOnRequestThread([self] {
        std::lock_guard lock(self->m_lock);
        // An answer that arrives after a cancel, a failure or the end of the load is dropped.
        if (self->m_cancelled || self->m_error || !self->m_inProgress)
            return;
        self->guarded([&] {
            // If the message was never built into a request, runMain starts over. Otherwise the
            // challenge is answered again, and m_authenticationNeeded picks the server or proxy
            // side.
            if (!self->m_message.isRequest())
                self->runMain();
            else
                self->attemptToApplyCredentialsAndResume();
        });
    });
}

void VNHTTPRequest::cancelAuthentication()
{
    auto self = std::static_pointer_cast<VNHTTPRequest>(shared_from_this());
    performOnRequestThread([self] {
        std::lock_guard lock(self->m_lock);
        // A request already cancelled or failed is left alone. Otherwise the load stops and it
        // fails with the authentication error.
        if (self->m_cancelled || self->m_error)
            return;
        self->guarded([&] {
            self->cancelLoad();
            self->failAuthentication();
        });
    });
}
