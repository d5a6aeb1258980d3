/*
 * Runs one HTTP/1.1 request and response over a socket, driven by run-loop events. open() checks
 * the request and either takes a connection parked in SharedConnections or looks the host up on a
 * detached thread and connects. attachSource registers the socket on every scheduled loop, and
 * each socket event passes through onSocket and handleSocket into advance, which steps through the
 * phases: connecting, SOCKS or CONNECT handshake, TLS, sending, receiving. Received bytes fill an
 * HTTPResponseReader that the client drains with read(); events collect as bits and are delivered
 * on the first scheduled loop. m_lock guards all state and is released only around the body source
 * and client callbacks.
 */
#include "HTTPReadStream.h"

#include "HTTPResponseReader.h"
#include "NetworkConnection.h"
#include "RunLoop.h"
#include "RunLoopFdSource.h"
#include "SharedConnections.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

namespace platform {

namespace {

// Size of each pull from the body source and of each read in receive(), which reads into a stack
// buffer of this size.
constexpr qint64 ReadChunk = 64 * 1024;
// Past this much unread body the stream stops reading the socket until
// its client catches up.
constexpr qint64 BufferedBodyLimit = 1024 * 1024;

// Process-wide and starting at 1. It marks the connections this stream parks, so close() gives up
// only its own.
quint64 nextSerial()
{
    static std::atomic<quint64> serial { 0 };
    return ++serial;
}

// How many stream callbacks the calling thread is inside now.
thread_local int callbackDepth = 0;

} // namespace

// Streams live only in a shared_ptr, because every loop callback holds weak_from_this(), which
// would be empty otherwise.
std::shared_ptr<HTTPReadStream> HTTPReadStream::create(const HTTPMessage& request)
{
    return std::shared_ptr<HTTPReadStream>(new HTTPReadStream(request, nullptr));
}

std::shared_ptr<HTTPReadStream> HTTPReadStream::create(const HTTPMessage& request, BodySource body)
{
    return std::shared_ptr<HTTPReadStream>(new HTTPReadStream(request, std::move(body)));
}

HTTPReadStream::HTTPReadStream(const HTTPMessage& request, BodySource body)
    : m_request(request)
    , m_bodySource(std::move(body))
    , m_headerLimit(HTTPResponseReader::DefaultHeaderLimit)
    , m_serial(nextSerial())
{
}

HTTPReadStream::~HTTPReadStream()
{
    if (m_source)
        m_source->invalidate();
    // A connection parked by this stream stays for the next stream with
    // the same identifier; only close() gives it up.
}

// open() reads these settings, and endpointKey() reads them when a connection is taken or parked.
void HTTPReadStream::setTLSSettings(const TLSSettings& settings)
{
    std::lock_guard lock(m_lock);
    m_tls = settings;
}

void HTTPReadStream::setProxy(const ProxySettings& proxy)
{
    std::lock_guard lock(m_lock);
    m_proxy = proxy;
}

void HTTPReadStream::setPersistentConnection(bool persistent)
{
    std::lock_guard lock(m_lock);
    m_persistent = persistent;
}

// 0 means this stream neither takes nor parks shared connections.
void HTTPReadStream::setConnectionID(quint64 id)
{
    std::lock_guard lock(m_lock);
    m_connectionID = id;
}

quint64 HTTPReadStream::connectionID() const
{
    std::lock_guard lock(m_lock);
    return m_connectionID;
}

void HTTPReadStream::setHeaderLimit(std::size_t bytes)
{
    std::lock_guard lock(m_lock);
    m_headerLimit = bytes;
}

// Counts request body bytes only, not the head or the chunk framing.
qint64 HTTPReadStream::requestBytesWritten() const
{
    std::lock_guard lock(m_lock);
    return m_bodyBytesWritten;
}

bool HTTPReadStream::isOnReusedConnection() const
{
    std::lock_guard lock(m_lock);
    return m_reused;
}

bool HTTPReadStream::proxyRefusedTunnel() const
{
    std::lock_guard lock(m_lock);
    return m_tunnelRefused;
}

bool HTTPReadStream::isBodyWaiting() const
{
    std::lock_guard lock(m_lock);
    return m_bodyWaiting;
}

HTTPReadStream::Status HTTPReadStream::status() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

NetworkError HTTPReadStream::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

void HTTPReadStream::setClient(int events, Client client)
{
    // The client given up is let go after the lock: what it holds is
    // nobody's business here.
    Client previous;
    // Declared after previous, so the guard is destroyed first and the old client is released
    // unlocked.
    std::lock_guard lock(m_lock);
    m_clientEvents = client ? events : 0;
    previous = std::exchange(m_client, std::move(client));
}

// Adding the same loop again only adds the mode. Events queued while no loop was scheduled are
// posted now: queueEvent(Event(0)) adds nothing and only posts the bits already pending.
void HTTPReadStream::schedule(RunLoop& loop, const QString& mode)
{
    std::lock_guard lock(m_lock);
    bool found = false;
    for (auto& s : m_schedules) {
        if (s.loop == &loop) {
            if (!s.modes.contains(mode))
                s.modes.append(mode);
            found = true;
        }
    }
    if (!found)
        m_schedules.push_back({ &loop, QStringList { mode } });
    if (m_source)
        m_source->schedule(loop, mode);
    if (m_pendingEvents)
        queueEvent(Event(0));
}

// A loop's entry goes once its last mode is removed.
void HTTPReadStream::unschedule(RunLoop& loop, const QString& mode)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_schedules.begin(); it != m_schedules.end(); ++it) {
        if (it->loop == &loop) {
            it->modes.removeAll(mode);
            if (it->modes.isEmpty())
                m_schedules.erase(it);
            break;
        }
    }
    if (m_source)
        m_source->unschedule(loop, mode);
}

QString HTTPReadStream::targetHost() const
{
    return m_request.url().host();
}

int HTTPReadStream::targetPort() const
{
    const bool https = m_request.url().scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    return m_request.url().port(https ? 443 : 80);
}

// Scheme, host, port, proxy key, the two certificate flags (written side by side, such as "11")
// and the client certificate file. Only a connection parked under an identical key is reused.
QString HTTPReadStream::endpointKey() const
{
    // A connection opened under other checks or another identity must not
    // carry this exchange.
    return QStringLiteral("%1://%2:%3 %4 %5%6 %7")
        .arg(m_request.url().scheme().toLower(), targetHost())
        .arg(targetPort())
        .arg(m_proxy.key())
        .arg(m_tls.validatesCertificateChain ? 1 : 0)
        .arg(m_tls.checksPeerName ? 1 : 0)
        .arg(m_tls.clientCertificateChainFile);
}

// Returns false only for a second open or a refused request. A connection failure after this point
// returns true and reaches the client as ErrorOccurred.
bool HTTPReadStream::open()
{
    std::lock_guard lock(m_lock);
    if (m_status != Status::NotOpen)
        return false;
    const QUrl url = m_request.url();
    const QString scheme = url.scheme().toLower();
    const bool https = scheme == QStringLiteral("https");
    if (url.host().isEmpty() || (scheme != QStringLiteral("http") && !https)
        || !HTTPHeaderFields::isValidName(m_request.method())) {
        // Refused outright: the caller learns it from the answer, not from an event.
        m_error = NetworkError::network(NetworkError::BadURL);
        m_status = Status::Error;
        return false;
    }
    const QByteArray body = m_request.body();
    // A body source without a Content-Length is sent chunked. This changes how pullBody frames
    // data and how flushOut counts bytes.
    if (m_bodySource) {
        if (!m_request.headerFields().contains(QStringLiteral("Content-Length"))) {
            m_request.setHeaderField(QStringLiteral("Transfer-Encoding"), QStringLiteral("chunked"));
            m_chunkedUpload = true;
        }
    } else if (!body.isEmpty() && !m_request.headerFields().contains(QStringLiteral("Content-Length"))) {
        m_request.setHeaderField(QStringLiteral("Content-Length"), QString::number(body.size()));
    }
    const bool isHead = m_request.method() == QStringLiteral("HEAD");
    // A HEAD response has no body even when its header states a length, so the reader must know
    // the method.
    m_reader = std::make_unique<HTTPResponseReader>(
        isHead ? HTTPResponseReader::RequestKind::Head : HTTPResponseReader::RequestKind::Normal, m_headerLimit);
    m_status = Status::Opening;

    bool askForTunnel = false;
    // With an HTTPS proxy and an https URL, a connection parked after a 407 can be taken too. It
    // still has no tunnel, so a CONNECT must go first.
    if (m_persistent && m_connectionID != 0) {
        auto connection = SharedConnections::shared().take(m_connectionID, endpointKey());
        if (!connection && m_proxy.isSet() && m_proxy.type == ProxySettings::Type::HTTPS && https) {
            connection = SharedConnections::shared().take(m_connectionID, refusedTunnelKey());
            askForTunnel = connection != nullptr;
        }
        if (connection) {
            m_connection = std::move(connection);
            m_connection->setUsed();
            m_reused = true;
        }
    }
    if (!m_connection) {
        QString host = targetHost();
        int port = targetPort();
        // A proxy applies only where its type fits: SOCKS for any URL, an HTTP proxy for http, an
        // HTTPS proxy for https. Otherwise it is cleared and the connection goes direct.
        const bool proxied = m_proxy.isSet()
            && (m_proxy.type == ProxySettings::Type::SOCKS
                || (m_proxy.type == ProxySettings::Type::HTTP && !https)
                || (m_proxy.type == ProxySettings::Type::HTTPS && https));
        if (!proxied)
            m_proxy = ProxySettings();
        if (m_proxy.isSet()) {
            host = m_proxy.host;
            port = m_proxy.port;
        }
        // Address literals are also resolved on a thread when a custom lookup is installed.
        if (!NetworkConnection::isAddressLiteral(host) || NetworkConnection::hasLookup()) {
            // A name is looked up on a thread of its own: a slow resolver
            // holds this request only, never the loop it shares.
            m_phase = Phase::Resolving;
            RunLoop& loop = RunLoop::current();
            // The result comes back on the current loop in this stream's modes there, or in the
            // default mode when it has none.
            QStringList modes;
            for (const auto& s : m_schedules) {
                if (s.loop == &loop)
                    modes += s.modes;
            }
            if (modes.isEmpty())
                modes = QStringList { RunLoop::defaultMode };
            // The thread keeps only a weak reference, so a stream destroyed meanwhile simply drops
            // the result. The loop is named by serial, not by reference.
            std::thread([weak = weak_from_this(), host, port, serial = loop.serial(), modes] {
                NetworkError error;
                const auto addresses = NetworkConnection::resolve(host, port, error);
                RunLoop::performOnLoop(serial, [weak, addresses, error] {
                    if (auto self = weak.lock())
                        self->resolved(addresses, error);
                }, modes);
            }).detach();
            return true;
        }
        NetworkError error;
        // An address literal connects at once, without the lookup thread.
        m_connection = NetworkConnection::connectTo(host, port, error);
        if (!m_connection) {
            fail(error);
            return true;
        }
        m_phase = Phase::Connecting;
    }
    // Watching for writability is how the Connecting phase learns the connect finished. A reused
    // connection skips straight to CONNECT or to the exchange.
    attachSource();
    if (askForTunnel)
        startConnectRequest();
    else if (m_reused)
        beginExchange();
    return true;
}

// Runs on the loop. The phase check drops a result that arrives after a failure or a close, when
// the phase is already Done.
void HTTPReadStream::resolved(const std::vector<NetworkConnection::Address>& addresses, const NetworkError& lookupError)
{
    std::lock_guard lock(m_lock);
    if (m_phase != Phase::Resolving)
        return;
    NetworkError error = lookupError;
    if (!addresses.empty())
        m_connection = NetworkConnection::connectTo(addresses, error);
    if (!m_connection) {
        // An empty result with no error is reported as HostNotFound.
        fail(error.isNull() ? NetworkError::network(NetworkError::HostNotFound) : error);
        return;
    }
    m_phase = Phase::Connecting;
    attachSource();
}

// Replaces any earlier source, for instance after connectNext moved to another socket, and
// schedules the new one everywhere the stream is scheduled.
void HTTPReadStream::attachSource()
{
    if (m_source)
        m_source->invalidate();
    m_source = RunLoopFdSource::create(m_connection->fd(), RunLoopFdSource::Writable,
        [weak = weak_from_this()](int events) {
            if (auto self = weak.lock())
                self->onSocket(events);
        });
    for (auto& s : m_schedules)
        for (auto& mode : s.modes)
            m_source->schedule(*s.loop, mode);
}

// Called by the client after its body source returned BodyNotReady. It restores write interest,
// and read interest too unless reading is paused for a full buffer.
void HTTPReadStream::resumeBody()
{
    std::lock_guard lock(m_lock);
    if (!m_bodyWaiting)
        return;
    m_bodyWaiting = false;
    if (m_phase == Phase::Sending)
        setInterest((m_readingPaused ? 0 : RunLoopFdSource::Readable) | RunLoopFdSource::Writable);
}

void HTTPReadStream::setInterest(int interest)
{
    if (m_source)
        m_source->setInterest(interest);
}

// keep holds the stream alive for the whole call, even if the client lets go of it from a
// callback.
void HTTPReadStream::onSocket(int events)
{
    auto keep = shared_from_this();
    Lock lock(m_lock);
    // A handler the loop took up just before the stream let go of its
    // socket comes here after the end.
    if (m_phase == Phase::Done)
        return;
    // An allocation failure (or any other exception) ends this exchange
    // with an error its client hears of, not the thread it runs on.
    try {
        handleSocket(lock, events);
    } catch (const std::exception& e) {
        fail(NetworkError::network(NetworkError::BadServerResponse,
            QStringLiteral("The response could not be handled: %1").arg(QString::fromLocal8Bit(e.what()))));
    } catch (...) {
        fail(NetworkError::network(NetworkError::BadServerResponse, QStringLiteral("The response could not be handled")));
    }
}

// Only the Connecting phase is handled here. Once connected, the proxy type chooses the next
// phase, and advance runs it.
void HTTPReadStream::handleSocket(Lock& lock, int events)
{
    if (m_phase == Phase::Connecting) {
        if (!(events & RunLoopFdSource::Writable))
            return;
        NetworkError error;
        if (!m_connection->finishConnect(error)) {
            // The name's next address, if it has one.
            NetworkError next;
            // On a failed connect the next address of the name is tried; its new socket needs a
            // new source.
            if (m_connection->connectNext(next)) {
                attachSource();
                return;
            }
            fail(error);
            return;
        }
        if (m_proxy.type == ProxySettings::Type::SOCKS) {
            // SOCKS 5 greeting offering one method, 0 (no authentication).
            m_out = QByteArray("\x05\x01\x00", 3);
            m_phase = Phase::SocksGreeting;
        } else if (m_proxy.type == ProxySettings::Type::HTTPS) {
            startConnectRequest();
        } else {
            // No tunnel is needed: TLS or the exchange starts at once, and either may fail
            // immediately.
            afterTunnel();
            if (m_phase == Phase::Done)
                return;
        }
    }
    advance(lock);
}

// Host ::1 with port 443 gives "[::1]:443".
QString HTTPReadStream::tunnelAuthority() const
{
    // An IPv6 literal is bracketed, or its colons would run into the port's.
    QString host = m_request.url().host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1:%2").arg(host).arg(targetPort());
}

// Falls back to the bare status code when there is no line, and cuts text at 120 characters,
// adding "...".
QString HTTPReadStream::shortStatusLine(const HTTPMessage& response)
{
    // The proxy's own words, kept short: they end up in a message shown to people.
    constexpr qsizetype Longest = 120;
    QString line = response.statusLine().simplified();
    if (line.isEmpty())
        line = QString::number(response.statusCode());
    if (line.size() > Longest)
        line = line.left(Longest) + QStringLiteral("...");
    return line;
}

// For example, "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n". The request's
// Proxy-Authorization is sent here, to the proxy, and a separate reader parses the proxy's answer.
void HTTPReadStream::startConnectRequest()
{
    const QByteArray authority = tunnelAuthority().toLatin1();
    m_out = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    const QString proxyAuthorization = m_request.headerField(QStringLiteral("Proxy-Authorization"));
    if (!proxyAuthorization.isEmpty())
        m_out += "Proxy-Authorization: " + proxyAuthorization.toUtf8() + "\r\n";
    m_out += "\r\n";
    m_tunnelReader = std::make_unique<HTTPResponseReader>(HTTPResponseReader::RequestKind::Connect, m_headerLimit);
    m_phase = Phase::ProxyConnect;
}

// A proxy connection whose CONNECT was refused is kept apart from open
// tunnels: the next stream must ask for its tunnel, not speak through it.
QString HTTPReadStream::refusedTunnelKey() const
{
    return endpointKey() + QStringLiteral(" awaiting tunnel");
}

// TLS is started with the target's host, not the proxy's, because through a tunnel the peer is the
// target.
void HTTPReadStream::afterTunnel()
{
    const bool https = m_request.url().scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    if (https) {
        NetworkError error;
        if (!m_connection->startTLS(m_tls, targetHost(), error)) {
            fail(error);
            return;
        }
        m_phase = Phase::TLSHandshake;
    } else {
        beginExchange();
    }
}

// The head is serialised with a flag that is true only for a plain HTTP proxy. Proxy-Authorization
// is removed only for a tunnel.
void HTTPReadStream::beginExchange()
{
    // The tunnel is ours alone: its proxy's credentials stay out of it.
    const bool tunnel = m_proxy.type == ProxySettings::Type::HTTPS;
    HTTPMessage head = m_request;
    if (tunnel)
        head.removeHeaderField(QStringLiteral("Proxy-Authorization"));
    m_out = head.serializedHead(m_proxy.type == ProxySettings::Type::HTTP);
    m_phase = Phase::Sending;
    // Read interest too, so an early answer from the server is seen while the body is still going
    // out.
    setInterest(RunLoopFdSource::Readable | RunLoopFdSource::Writable);
}

// Returns true when new bytes were put in m_out. A fixed body is queued whole, once. A 300-byte
// chunk goes out as "12c\r\n", the data and "\r\n", and the end of the body as "0\r\n\r\n".
// m_bodyBytesQueued counts payload only.
bool HTTPReadStream::pullBody(Lock& lock)
{
    if (m_bodyEnded)
        return false;
    if (!m_bodySource) {
        m_out = m_request.body();
        m_bodyBytesQueued = m_out.size();
        m_bodyEnded = true;
        return !m_out.isEmpty();
    }
    QByteArray buffer(ReadChunk, Qt::Uninitialized);
    // The source is the client's code: it runs without the lock, and the
    // stream may have been closed when it returns. Only this thread calls
    // it, and the source itself never changes.
    lock.unlock();
    qint64 n = 0;
    try {
        n = m_bodySource(buffer.data(), buffer.size());
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
    if (m_status == Status::Closed)
        return false;
    // The stream waits for resumeBody() before pulling again.
    if (n == BodyNotReady) {
        m_bodyWaiting = true;
        return false;
    }
    if (n < 0) {
        fail(NetworkError::network(NetworkError::RequestBodyFailed));
        return false;
    }
    if (n == 0) {
        m_bodyEnded = true;
        if (m_chunkedUpload) {
            m_out = "0\r\n\r\n";
            m_bodyBytesQueued = 0;
            return true;
        }
        return false;
    }
    buffer.truncate(n);
    m_out = m_chunkedUpload ? QByteArray::number(n, 16) + "\r\n" + buffer + "\r\n" : buffer;
    m_bodyBytesQueued = n;
    return true;
}

// At most 64 writes per call, so one stream cannot hold the loop. Returns false only after fail().
// blocked means bytes are left over or TLS waits on the socket.
bool HTTPReadStream::flushOut(bool& blocked)
{
    blocked = false;
    int rounds = 0;
    while (!m_out.isEmpty() && rounds++ < 64) {
        std::size_t sent = 0;
        NetworkError error;
        const auto io = m_connection->write(m_out.constData(), std::size_t(m_out.size()), sent, error);
        if (io == NetworkConnection::IO::WantWrite || io == NetworkConnection::IO::WantRead) {
            blocked = true;
            return true;
        }
        if (io == NetworkConnection::IO::Closed || (io == NetworkConnection::IO::Failed && error.isConnectionLost())) {
            fail(NetworkError::network(NetworkError::ConnectionLost));
            return false;
        }
        if (io == NetworkConnection::IO::Failed) {
            fail(error);
            return false;
        }
        m_out.remove(0, qsizetype(sent));
        // Fixed bodies count bytes as they are sent. A chunk counts its payload only once the
        // whole framed chunk is out, since sent includes the framing. A 307-byte chunk written 200
        // bytes at a time counts 300 on the second write.
        if (m_phase == Phase::Sending && m_bodyBytesQueued > 0) {
            if (!m_chunkedUpload) {
                m_bodyBytesWritten += qint64(sent);
                m_bodyBytesQueued -= qint64(sent);
            } else if (m_out.isEmpty()) {
                m_bodyBytesWritten += m_bodyBytesQueued;
                m_bodyBytesQueued = 0;
            }
        }
    }
    blocked = !m_out.isEmpty();
    return true;
}

// One read of at most 4096 bytes. It is used only in the SOCKS and CONNECT phases, which is why a
// lost connection is reported as a failed proxy handshake.
bool HTTPReadStream::readInto(QByteArray& into, bool& closed, bool& blocked)
{
    closed = blocked = false;
    char buffer[4096];
    std::size_t got = 0;
    NetworkError error;
    const auto io = m_connection->read(buffer, sizeof buffer, got, error);
    switch (io) {
    case NetworkConnection::IO::Done:
        into.append(buffer, qsizetype(got));
        return true;
    case NetworkConnection::IO::WantRead:
    case NetworkConnection::IO::WantWrite:
        blocked = true;
        return true;
    case NetworkConnection::IO::Closed:
        closed = true;
        return true;
    case NetworkConnection::IO::Failed:
        fail(error.isConnectionLost() ? NetworkError::network(NetworkError::ProxyHandshakeFailed) : error);
        return false;
    }
    return false;
}

// Runs at most 64 phase steps per event. Each case either waits by setting its interest and
// returning, or moves on with continue.
void HTTPReadStream::advance(Lock& lock)
{
    for (int step = 0; step < 64 && m_phase != Phase::Done; ++step) {
        bool blocked = false;
        bool closed = false;
        switch (m_phase) {
        case Phase::Idle:
        case Phase::Resolving:
        case Phase::Connecting:
        case Phase::Done:
            return;
        case Phase::SocksGreeting:
        case Phase::SocksConnect: {
            if (!flushOut(blocked))
                return;
            if (blocked) {
                setInterest(RunLoopFdSource::Writable);
                return;
            }
            if (!readInto(m_handshakeIn, closed, blocked))
                return;
            if (closed) {
                fail(NetworkError::network(NetworkError::ProxyHandshakeFailed));
                return;
            }
            if (m_phase == Phase::SocksGreeting) {
                // The greeting reply is two bytes: version 5, then the chosen method, which must
                // be 0.
                if (m_handshakeIn.size() < 2) {
                    setInterest(RunLoopFdSource::Readable);
                    return;
                }
                if (m_handshakeIn[0] != 5 || m_handshakeIn[1] != 0) {
                    fail(NetworkError::network(NetworkError::ProxyHandshakeFailed,
                        QStringLiteral("The SOCKS proxy wants an authentication method this stream does not offer")));
                    return;
                }
                m_handshakeIn.clear();
                const QString host = targetHost();
                const int port = targetPort();
                // Version 5, command 1 (connect), a reserved 0, then the address as type 1 (4
                // bytes), type 4 (16 bytes) or type 3 (length byte and up to 255 name bytes), then
                // the port high byte first: 443 becomes 01 BB.
                QByteArray request("\x05\x01\x00", 3);
                const QByteArray hostBytes = host.toLatin1();
                unsigned char ip[16];
                if (::inet_pton(AF_INET, hostBytes.constData(), ip) == 1) {
                    request += char(1);
                    request += QByteArray(reinterpret_cast<const char*>(ip), 4);
                } else if (::inet_pton(AF_INET6, hostBytes.constData(), ip) == 1) {
                    request += char(4);
                    request += QByteArray(reinterpret_cast<const char*>(ip), 16);
                } else {
                    const QByteArray name = host.toUtf8().left(255);
                    request += char(3);
                    request += char(name.size());
                    request += name;
                }
                request += char((port >> 8) & 0xff);
                request += char(port & 0xff);
                m_out = request;
                m_phase = Phase::SocksConnect;
                continue;
            }
            // Five bytes reach the domain length of a type 3 reply. A full reply is 4 + address +
            // 2 bytes: 10 for IPv4, and 10 for the name "abc".
            if (m_handshakeIn.size() < 5) {
                setInterest(RunLoopFdSource::Readable);
                return;
            }
            const int type = quint8(m_handshakeIn[3]);
            const int addressLength = type == 1 ? 4 : type == 4 ? 16 : type == 3 ? 1 + quint8(m_handshakeIn[4]) : -1;
            if (m_handshakeIn[0] != 5 || addressLength < 0) {
                fail(NetworkError::network(NetworkError::ProxyHandshakeFailed));
                return;
            }
            // A non-zero reply code is a refusal, and the code goes into the message.
            if (m_handshakeIn[1] != 0) {
                fail(NetworkError::network(NetworkError::ProxyHandshakeFailed,
                    QStringLiteral("The SOCKS proxy refused the connection (reply %1)").arg(int(quint8(m_handshakeIn[1])))));
                return;
            }
            if (m_handshakeIn.size() < 4 + addressLength + 2) {
                setInterest(RunLoopFdSource::Readable);
                return;
            }
            m_handshakeIn.clear();
            afterTunnel();
            continue;
        }
        case Phase::ProxyConnect: {
            if (!flushOut(blocked))
                return;
            if (blocked) {
                setInterest(RunLoopFdSource::Writable);
                return;
            }
            QByteArray in;
            if (!readInto(in, closed, blocked))
                return;
            m_tunnelReader->feed(in.constData(), std::size_t(in.size()));
            if (closed)
                m_tunnelReader->feedEnd();
            if (m_tunnelReader->hasFailed()) {
                fail(NetworkError::network(NetworkError::ProxyHandshakeFailed));
                return;
            }
            if (!m_tunnelReader->isHeaderComplete()) {
                setInterest(RunLoopFdSource::Readable);
                return;
            }
            const int status = m_tunnelReader->response().statusCode();
            // Any 2xx opens the tunnel, and its reader is dropped.
            if (status >= 200 && status < 300) {
                m_tunnelReader.reset();
                afterTunnel();
                continue;
            }
            if (status != 407) {
                // Whatever the proxy sent instead of a tunnel is its own word,
                // not the server's: the exchange fails before any of it
                // reaches the client.
                fail(NetworkError::network(NetworkError::ProxyRefusedTunnel,
                    QStringLiteral("The proxy refused the tunnel to %1 (%2)")
                        .arg(tunnelAuthority(), shortStatusLine(m_tunnelReader->response()))));
                return;
            }
            // The proxy asks for credentials: its answer is what this stream
            // reports, marked as the proxy's, so the client can authenticate
            // with the proxy; a connection the proxy keeps waits for the next
            // stream's CONNECT.
            m_tunnelRefused = true;
            m_reader = std::move(m_tunnelReader);
            m_status = Status::Open;
            m_phase = Phase::Receiving;
            queueEvent(HasBytesAvailable);
            if (m_reader->isComplete() || closed) {
                finishExchange();
                return;
            }
            setInterest(RunLoopFdSource::Readable);
            return;
        }
        // Interest follows whichever direction TLS is waiting on.
        case Phase::TLSHandshake: {
            NetworkError error;
            const auto io = m_connection->handshake(error);
            if (io == NetworkConnection::IO::WantRead) {
                setInterest(RunLoopFdSource::Readable);
                return;
            }
            if (io == NetworkConnection::IO::WantWrite) {
                setInterest(RunLoopFdSource::Writable);
                return;
            }
            if (io != NetworkConnection::IO::Done) {
                fail(error.isNull() ? NetworkError::security(NetworkError::HandshakeFailed) : error);
                return;
            }
            beginExchange();
            continue;
        }
        case Phase::Sending: {
            if (!flushOut(blocked))
                return;
            // Pulls and sends body pieces until the socket blocks, the source waits, or the body
            // ends.
            while (!blocked && m_out.isEmpty() && !m_bodyWaiting && pullBody(lock)) {
                if (!flushOut(blocked))
                    return;
            }
            if (m_phase == Phase::Done)
                return;
            if (m_bodyWaiting && m_out.isEmpty()) {
                // Nothing may go out for now: listen only, until resumeBody().
                setInterest(RunLoopFdSource::Readable);
                receive();
                return;
            }
            if (blocked) {
                // A server may answer (and close) before it has read the
                // whole body; listen while writing.
                setInterest(RunLoopFdSource::Readable | RunLoopFdSource::Writable);
                receive();
                return;
            }
            // Everything sent: from here on only reading matters.
            m_phase = Phase::Receiving;
            setInterest(RunLoopFdSource::Readable);
            continue;
        }
        case Phase::Receiving:
            receive();
            return;
        }
    }
}

// Up to 16 reads per call. Over 1 MiB of unread body stops reading, keeping only write interest
// while the body is still going out. readBody resumes reading at 512 KiB or less.
void HTTPReadStream::receive()
{
    const bool headerBefore = m_reader->isHeaderComplete();
    for (int round = 0; round < 16; ++round) {
        if (m_reader->bodyBytesAvailable() > BufferedBodyLimit) {
            m_readingPaused = true;
            setInterest(m_phase == Phase::Sending && !m_bodyWaiting ? RunLoopFdSource::Writable : 0);
            break;
        }
        char buffer[ReadChunk];
        std::size_t got = 0;
        NetworkError error;
        const auto io = m_connection->read(buffer, sizeof buffer, got, error);
        if (io == NetworkConnection::IO::WantRead || io == NetworkConnection::IO::WantWrite)
            break;
        if (io == NetworkConnection::IO::Failed) {
            // A connection lost before any byte becomes ConnectionLost, and one lost after the
            // header becomes BodyCutShort. Inside the header the original error stays.
            if (error.isConnectionLost()) {
                if (!m_reader->gotAnyBytes())
                    error = NetworkError::network(NetworkError::ConnectionLost);
                else if (m_reader->isHeaderComplete())
                    error = NetworkError::network(NetworkError::BodyCutShort);
            }
            fail(error);
            return;
        }
        if (io == NetworkConnection::IO::Closed)
            m_reader->feedEnd();
        else
            m_reader->feed(buffer, got);
        // What arrived before a failure is still the client's to read.
        if (m_reader->bodyBytesAvailable() > 0 || (m_reader->isHeaderComplete() && !headerBefore))
            queueEvent(HasBytesAvailable);
        if (m_reader->hasFailed()) {
            fail(m_reader->error());
            return;
        }
        if (m_reader->isHeaderComplete() && m_status == Status::Opening)
            m_status = Status::Open;
        if (m_reader->isComplete()) {
            finishExchange();
            return;
        }
        if (io == NetworkConnection::IO::Closed)
            return;
    }
}

// The connection is kept only if the reader allows it, persistence and an id are set, the request
// did not ask to close, and nothing is left unsent. After a normal response the body must also
// have ended. EndEncountered is queued here but delivered only when the body is drained.
void HTTPReadStream::finishExchange()
{
    m_phase = Phase::Done;
    if (m_source) {
        m_source->invalidate();
        m_source.reset();
    }
    const bool requestSaysClose = m_request.headerField(QStringLiteral("Connection")).compare(QStringLiteral("close"), Qt::CaseInsensitive) == 0;
    const bool reusable = m_connection && m_reader->connectionReusable() && m_persistent && m_connectionID != 0
        && !requestSaysClose && m_out.isEmpty();
    if (reusable && m_tunnelRefused) {
        SharedConnections::shared().park(m_connectionID, refusedTunnelKey(), m_connection, m_serial);
        m_parked = true;
    } else if (reusable && m_bodyEnded) {
        SharedConnections::shared().park(m_connectionID, endpointKey(), m_connection, m_serial);
        m_parked = true;
    } else if (m_connection) {
        m_connection->close();
    }
    m_connection.reset();
    queueEvent(EndEncountered);
}

void HTTPReadStream::dropSourceAndConnection()
{
    if (m_source) {
        m_source->invalidate();
        m_source.reset();
    }
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
}

// The first error wins: a stream already failed or closed ignores later failures.
void HTTPReadStream::fail(const NetworkError& error)
{
    if (m_status == Status::Closed || (m_phase == Phase::Done && !m_error.isNull()))
        return;
    m_error = error;
    m_status = Status::Error;
    m_phase = Phase::Done;
    dropSourceAndConnection();
    queueEvent(ErrorOccurred);
}

// Releases a parked connection only if this stream's serial still owns it. It then waits for
// callbacks running on other threads. From inside any stream callback on this thread it does not
// wait, since that callback could never return.
void HTTPReadStream::close()
{
    Lock lock(m_lock);
    if (m_status != Status::Closed) {
        m_status = Status::Closed;
        m_phase = Phase::Done;
        dropSourceAndConnection();
        if (m_parked) {
            SharedConnections::shared().closeOwned(m_connectionID, m_serial);
            m_parked = false;
        }
        m_pendingEvents = 0;
    }
    if (callbackDepth == 0)
        m_callbackReturned.wait(lock, [this] { return m_callbackThreads.empty(); });
}

// Bits accumulate, and only one delivery is posted at a time. With no scheduled loop they stay
// until schedule(). Delivery goes to the first schedule's loop in its modes.
void HTTPReadStream::queueEvent(Event event)
{
    m_pendingEvents |= event;
    if (m_deliveryPosted || m_schedules.empty() || !m_pendingEvents)
        return;
    m_deliveryPosted = true;
    const Schedule& s = m_schedules.front();
    s.loop->perform([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->deliverEvents();
    },
        s.modes);
}

// Bytes come first, then an error once (clearing every other bit), then the end, but only when the
// body is drained and no error happened. The status becomes AtEnd before the client hears it.
void HTTPReadStream::deliverEvents()
{
    auto keep = shared_from_this();
    Lock lock(m_lock);
    m_deliveryPosted = false;
    if (m_status == Status::Closed)
        return;
    if (m_pendingEvents & HasBytesAvailable) {
        m_pendingEvents &= ~HasBytesAvailable;
        callClient(lock, HasBytesAvailable);
        if (m_status == Status::Closed)
            return;
    }
    if ((m_pendingEvents & ErrorOccurred) && !m_errorDelivered) {
        m_pendingEvents = 0;
        m_errorDelivered = true;
        callClient(lock, ErrorOccurred);
        return;
    }
    if ((m_pendingEvents & EndEncountered) && !m_endDelivered && m_reader && m_reader->isComplete()
        && m_reader->bodyBytesAvailable() == 0 && m_status != Status::Error) {
        m_pendingEvents &= ~EndEncountered;
        m_endDelivered = true;
        m_status = Status::AtEnd;
        callClient(lock, EndEncountered);
    }
}

// The thread is recorded and the depth raised before unlocking, so close() knows whom to wait for.
// running is declared after returned, so the copy is destroyed while unlocked, and the emptied
// client copy is destroyed after the lock is taken again.
void HTTPReadStream::callClient(Lock& lock, Event event)
{
    if (!m_client || !(m_clientEvents & event))
        return;
    // A copy, as the client may give itself up while it runs; let go
    // before the lock is taken again, as what it holds may end in a call
    // of this stream.
    Client client = m_client;
    const auto thread = std::this_thread::get_id();
    m_callbackThreads.push_back(thread);
    ++callbackDepth;
    lock.unlock();
    // Marked as returned however the client ends, so that no close() waits
    // for ever.
    struct Returned {
        HTTPReadStream& stream;
        Lock& lock;
        std::thread::id thread;
        ~Returned()
        {
            lock.lock();
            --callbackDepth;
            auto& threads = stream.m_callbackThreads;
            // Removes a single entry: nested callbacks on one thread record the same id more than
            // once.
            threads.erase(std::find(threads.begin(), threads.end(), thread));
            stream.m_callbackReturned.notify_all();
        }
    } returned { *this, lock, thread };
    const Client running = std::exchange(client, nullptr);
    running(*this, event);
}

bool HTTPReadStream::hasBytesAvailable() const
{
    std::lock_guard lock(m_lock);
    return m_reader && m_reader->bodyBytesAvailable() > 0;
}

qint64 HTTPReadStream::read(char* buffer, qint64 maxLength)
{
    std::lock_guard lock(m_lock);
    return readBody(buffer, maxLength);
}

// The caller holds the lock. The last read that drains a complete body queues the end, since
// deliverEvents withheld it until then.
qint64 HTTPReadStream::readBody(char* buffer, qint64 maxLength)
{
    if (!m_reader || maxLength <= 0 || m_status == Status::Closed)
        return 0;
    const QByteArray part = m_reader->takeBody(maxLength);
    std::memcpy(buffer, part.constData(), std::size_t(part.size()));
    if (m_readingPaused && m_reader->bodyBytesAvailable() <= BufferedBodyLimit / 2 && m_source) {
        m_readingPaused = false;
        setInterest(RunLoopFdSource::Readable | (m_phase == Phase::Sending && !m_bodyWaiting ? RunLoopFdSource::Writable : 0));
    }
    if (m_reader->isComplete() && m_reader->bodyBytesAvailable() == 0 && !m_endDelivered && m_status != Status::Error)
        queueEvent(EndEncountered);
    return part.size();
}

QByteArray HTTPReadStream::read(qint64 maxLength)
{
    std::lock_guard lock(m_lock);
    // Sized to the smaller of the request and what is buffered, and never negative.
    QByteArray buffer(qsizetype(std::max<qint64>(0, std::min<qint64>(maxLength, m_reader ? m_reader->bodyBytesAvailable() : 0))), Qt::Uninitialized);
    const qint64 n = readBody(buffer.data(), buffer.size());
    buffer.truncate(qsizetype(n));
    return buffer;
}

// Empty before open(). After a 407 it is the proxy's response.
HTTPMessage HTTPReadStream::responseHeader() const
{
    std::lock_guard lock(m_lock);
    if (!m_reader)
        return HTTPMessage();
    return m_reader->response();
}

} // namespace platform
