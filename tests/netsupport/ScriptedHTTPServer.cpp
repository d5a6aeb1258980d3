#include "ScriptedHTTPServer.h"

#include <QCryptographicHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUrl>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>

namespace {

// The TLS session of the connection this thread serves, if it speaks TLS
// (each connection has a thread of its own).
thread_local SSL* tlsSession = nullptr;

// Goes through this thread's TLS session when there is one. SSL_write takes an int, so one call
// writes at most 1 MiB, and any TLS failure becomes -1. MSG_NOSIGNAL keeps a vanished plain peer
// from raising SIGPIPE.
ssize_t sendSome(int fd, const char* data, size_t length)
{
    if (tlsSession) {
        const int n = SSL_write(tlsSession, data, int(std::min<size_t>(length, 1 << 20)));
        return n > 0 ? n : -1;
    }
    return ::send(fd, data, length, MSG_NOSIGNAL);
}

// A TLS error and a TLS close both become 0, so readMore takes either as the peer closing. A plain
// recv error gives -1, which readMore treats the same way.
ssize_t receiveSome(int fd, char* data, size_t length)
{
    if (tlsSession) {
        const int n = SSL_read(tlsSession, data, int(length));
        return n > 0 ? n : 0;
    }
    return ::recv(fd, data, length, 0);
}

// Loops because one send may take only part of the data. It gives up on the first write of zero or
// less.
bool sendAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = sendSome(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Content-Length is always added from the body itself. For example, response(200, "OK", {},
// "hello") gives "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello".
QByteArray response(int status, const QByteArray& reason, const QList<QByteArray>& fields, const QByteArray& body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const auto& f : fields)
        out += f + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return out;
}

// Waits (bounded) for something to read; false on time-out or stop.
bool waitReadable(int fd, int stopFd, int timeoutMs)
{
    // Bytes OpenSSL has already decrypted and buffered no longer show on the socket, so poll alone
    // could wait for data that is already here.
    if (tlsSession && SSL_pending(tlsSession) > 0)
        return true;
    pollfd fds[2] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
    const int n = ::poll(fds, 2, timeoutMs);
    // POLLHUP and POLLERR count as readable so that the next read reports the close. A byte in the
    // stop pipe makes the answer false even when the socket is ready.
    return n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN);
}

QByteArray md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The parameters of a "Digest ..." field value; quoted values unescaped.
QMap<QByteArray, QByteArray> digestParameters(const QByteArray& value)
{
    QMap<QByteArray, QByteArray> out;
    // Matches name="quoted" or name=token. For example, username="a\"b", nc=00000001 gives
    // username a"b and nc 00000001. The word before the first space (the scheme) is skipped;
    // without a space the whole value is scanned.
    static const QRegularExpression pair(QStringLiteral(R"re(([A-Za-z-]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^,\s]*)))re"));
    auto it = pair.globalMatch(QString::fromLatin1(value.mid(value.indexOf(' ') + 1)));
    while (it.hasNext()) {
        const auto m = it.next();
        // Group 2 is null only when the unquoted branch matched, so a quoted value wins.
        QString v = m.captured(2).isNull() ? m.captured(3) : m.captured(2);
        v.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        // Names are lowercased so lookups use "nonce" or "nc". With a repeated name, insert keeps
        // the last one.
        out.insert(m.captured(1).toLower().toLatin1(), v.toLatin1());
    }
    return out;
}

} // namespace

// The stop pipe is made first because the acceptor polls its read end. Port 0 lets the kernel
// choose a free port, which getsockname then reads back into m_port.
ScriptedHTTPServer::ScriptedHTTPServer()
{
    ::pipe(m_stopPipe);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listenFd, 64);
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, once the socket and m_port it uses are set.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// Loads the PEM certificate chain and the key into a new context. On failure any earlier context
// stays in place.
bool ScriptedHTTPServer::enableTLS(const QString& certificateFile, const QString& keyFile)
{
    // TLS writes to a client that has gone would raise SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, certificateFile.toLocal8Bit().constData()) != 1
        || SSL_CTX_use_PrivateKey_file(context, keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        return false;
    }
    // Locked because serve and url read m_tlsContext from other threads.
    std::lock_guard lock(m_lock);
    if (m_tlsContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_tlsContext));
    m_tlsContext = context;
    return true;
}

// The order matters. Setting m_stopping and notifying wakes /hold waiters. The pipe byte wakes the
// acceptor and every worker poll. The acceptor is joined first so that no worker is added to
// m_workers while they are joined. Shutting down the open sockets then unblocks reads and writes,
// and descriptors and the context are freed only after every worker has ended.
ScriptedHTTPServer::~ScriptedHTTPServer()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_releasedChanged.notify_all();
    // The byte is never read, so every later poll on the pipe also sees it. One write stops all
    // waiters.
    [[maybe_unused]] auto n = ::write(m_stopPipe[1], "x", 1);
    m_acceptor.join();
    {
        std::lock_guard lock(m_lock);
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& worker : m_workers)
        worker.join();
    ::close(m_listenFd);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    if (m_tlsContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_tlsContext));
}

// m_released stays true, so every later /hold request also returns at once.
void ScriptedHTTPServer::releaseHeld()
{
    {
        std::lock_guard lock(m_lock);
        m_released = true;
    }
    m_releasedChanged.notify_all();
}

// The key is the URL path without its query, matched exactly. A later script for the same path
// replaces the earlier one.
void ScriptedHTTPServer::setScript(const QString& path, Script script)
{
    std::lock_guard lock(m_lock);
    m_scripts.insert(path, std::move(script));
}

// A copy made under the lock: every request head in arrival order across all connections, each
// ending with one CRLF.
QList<QByteArray> ScriptedHTTPServer::requestHeads() const
{
    std::lock_guard lock(m_lock);
    return m_requestHeads;
}

bool ScriptedHTTPServer::Exchange::send(const QByteArray& bytes) const
{
    return sendAll(fd, bytes);
}

// False when nothing happens within waitMs, true when the server is stopping. Otherwise one byte
// is peeked: a close or an error means gone, while waiting data, such as a next request, means the
// client is still there.
bool ScriptedHTTPServer::Exchange::clientGone(int waitMs) const
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
    if (::poll(fds, 2, waitMs) <= 0)
        return false;
    if (fds[1].revents & POLLIN)
        return true;
    char c;
    if (tlsSession)
        return SSL_peek(tlsSession, &c, 1) <= 0;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// The name is compared case-insensitively and the first match wins. The value is trimmed, and an
// empty array is returned when the field is absent.
QByteArray ScriptedHTTPServer::Exchange::field(const QByteArray& name) const
{
    for (const auto& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        const qsizetype colon = l.indexOf(':');
        if (colon > 0 && l.left(colon).trimmed().toLower() == name.toLower())
            return l.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QString ScriptedHTTPServer::url(const QString& path) const
{
    std::lock_guard lock(m_lock);
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tlsContext ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port).arg(path);
}

// The 1 s poll bound means m_stopping is checked again even without a stop byte. Connections are
// numbered from 1 in accept order, and that number comes back in X-Connection so tests can tell
// whether a connection was reused.
void ScriptedHTTPServer::acceptLoop()
{
    while (!m_stopping) {
        if (!waitReadable(m_listenFd, m_stopPipe[0], 1000))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int number = ++m_accepted;
        std::lock_guard lock(m_lock);
        m_connections.push_back(fd);
        // The socket is listed before its thread starts so the destructor can shut it down. Worker
        // threads stay in m_workers until the destructor joins them.
        m_workers.emplace_back([this, fd, number] { serve(fd, number); });
    }
}

// A failed TLS handshake drops the connection before any request is read. Setting the thread_local
// session lets the send, receive and wait helpers use TLS without being passed it.
void ScriptedHTTPServer::serve(int fd, int connection)
{
    SSL* session = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_tlsContext)
            session = SSL_new(static_cast<SSL_CTX*>(m_tlsContext));
    }
    if (session) {
        SSL_set_fd(session, fd);
        if (SSL_accept(session) != 1) {
            SSL_free(session);
            std::lock_guard lock(m_lock);
            m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), fd), m_connections.end());
            ::close(fd);
            return;
        }
        tlsSession = session;
    }
    QByteArray buffer;
    // Appends what the peer sends next; false when it closed, or sent
    // nothing for 30 s, or the server is stopping.
    const auto readMore = [&] {
        if (!waitReadable(fd, m_stopPipe[0], 30000))
            return false;
        char chunk[4096];
        const ssize_t n = receiveSome(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_received += n;
        buffer.append(chunk, n);
        return true;
    };
    // A connection carries at most a bounded number of requests, each
    // waited for at most 30 s.
    for (int exchange = 0; exchange < 100 && !m_stopping; ++exchange) {
        qsizetype headEnd = -1;
        while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
            if (!readMore())
                goto done;
        }
        {
            // The head keeps the CRLF of its last field but not the blank line. The body starts 4
            // bytes past headEnd.
            const QByteArray head = buffer.left(headEnd + 2);
            buffer.remove(0, headEnd + 4);
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            qsizetype contentLength = 0;
            bool chunked = false;
            for (const auto& line : lines) {
                const QByteArray l = line.trimmed().toLower();
                if (l.startsWith("content-length:"))
                    contentLength = l.mid(15).trimmed().toLongLong();
                if (l.startsWith("transfer-encoding:") && l.contains("chunked"))
                    chunked = true;
            }
            QByteArray body;
            // Reads each hex size line, then the data and its CRLF. For example,
            // "5\r\nhello\r\n0\r\n\r\n" needs 1+2+5+2=10 bytes for the first chunk, and the
            // zero-size chunk then ends the body "hello".
            if (chunked) {
                for (;;) {
                    qsizetype lineEnd;
                    while ((lineEnd = buffer.indexOf("\r\n")) < 0) {
                        if (!readMore())
                            goto done;
                    }
                    const qsizetype size = buffer.left(lineEnd).toLongLong(nullptr, 16);
                    while (buffer.size() < lineEnd + 2 + size + 2) {
                        if (!readMore())
                            goto done;
                    }
                    body += buffer.mid(lineEnd + 2, size);
                    buffer.remove(0, lineEnd + 2 + size + 2);
                    if (size == 0)
                        break;
                }
            } else {
                while (buffer.size() < contentLength) {
                    if (!readMore())
                        goto done;
                }
                body = buffer.left(contentLength);
                buffer.remove(0, contentLength);
            }
            // A false answer ends the connection.
            if (!answer(fd, connection, requestLine.value(0), requestLine.value(1), head, body))
                goto done;
        }
    }
// The socket leaves m_connections under the lock before it is closed, so the destructor never
// shuts down a descriptor number the system may have reused.
done:
    if (session) {
        SSL_shutdown(session);
        SSL_free(session);
        tlsSession = nullptr;
    }
    std::lock_guard lock(m_lock);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), fd), m_connections.end());
    ::close(fd);
}

// Every request, scripted or not, lands in requestHeads first. A script set for the path takes
// precedence over the built-in paths. A true result keeps the connection open for another request.
bool ScriptedHTTPServer::answer(int fd, int connection, const QByteArray& method, const QByteArray& target, const QByteArray& head, const QByteArray& body)
{
    const QUrl url(QString::fromLatin1(target));
    const QString path = url.path();
    Script script;
    {
        std::lock_guard lock(m_lock);
        m_requestHeads.append(head);
        // A CONNECT names no path: the script "CONNECT" answers every one.
        script = m_scripts.value(method == "CONNECT" ? QStringLiteral("CONNECT") : path);
    }
    if (script) {
        Exchange exchange { fd, m_stopPipe[0], connection, method, target, head, body };
        return script(exchange);
    }
    QByteArray rangeValue;
    QByteArray authorization;
    // When a field appears more than once, the last one is used.
    for (const auto& line : head.split('\n')) {
        if (line.trimmed().toLower().startsWith("range:"))
            rangeValue = line.trimmed().mid(6).trimmed();
        if (line.trimmed().toLower().startsWith("authorization:"))
            authorization = line.trimmed().mid(14).trimmed();
    }
    // The second path segment picks the variant: "legacy" has no qop, and "stale" forces one stale
    // round.
    if (path.startsWith(QStringLiteral("/digest/")))
        return answerDigest(fd, path.section(u'/', 2, 2), method, target, authorization);
    if (path == QStringLiteral("/no-challenge"))
        return sendAll(fd, response(401, "Unauthorized", {}, "who are you"));
    if (path == QStringLiteral("/hello"))
        return sendAll(fd, response(200, "OK", {}, "hello"));
    // m_held counts the requests waiting together, and m_mostHeld keeps the peak, which shows how
    // many requests a client ran at once. Each waits for releaseHeld, for the server to stop, or
    // for one minute.
    if (path == QStringLiteral("/hold")) {
        {
            std::unique_lock lock(m_lock);
            const int now = ++m_held;
            m_mostHeld = std::max(m_mostHeld.load(), now);
            m_releasedChanged.wait_for(lock, std::chrono::minutes(1), [this] { return m_released || m_stopping.load(); });
            --m_held;
        }
        return sendAll(fd, response(200, "OK", {}, "held"));
    }
    // The close is counted in m_closed, and returning false makes serve stop and close the socket.
    if (path == QStringLiteral("/close-after")) {
        sendAll(fd, response(200, "OK", {}, "bye"));
        ::shutdown(fd, SHUT_RDWR);
        ++m_closed;
        return false;
    }
    // The wait ends when the client sends or closes, when the server stops, or after 60 s.
    if (path == QStringLiteral("/silent")) {
        // Holds the connection until the client goes or the server stops.
        waitReadable(fd, m_stopPipe[0], 60000);
        return false;
    }
    if (path == QStringLiteral("/stall")) {
        // Part of the body, then nothing until the client goes.
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(10, 's'));
        waitReadable(fd, m_stopPipe[0], 60000);
        return false;
    }
    // Ten bytes sent 20 ms apart, about 200 ms in all.
    if (path == QStringLiteral("/drip")) {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"))
            return false;
        for (char c = '0'; c <= '9'; ++c) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!sendAll(fd, QByteArray(1, c)))
                return false;
        }
        return true;
    }
    // Promises 100 bytes but sends 40, then serve closes the connection.
    if (path == QStringLiteral("/truncate")) {
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(40, 'x'));
        return false;
    }
    // One chunk and no terminating zero-size chunk before the close.
    if (path == QStringLiteral("/truncate-chunked")) {
        sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
        return false;
    }
    if (path == QStringLiteral("/corrupt-gzip"))
        return sendAll(fd, response(200, "OK", { "Content-Encoding: gzip" }, "this is not gzip at all"));
    // The h query value becomes the Keep-Alive field. For example, ?h=timeout%3D5 gives
    // "Keep-Alive: timeout=5".
    if (path == QStringLiteral("/keepalive")) {
        const QByteArray value = QUrlQuery(url).queryItemValue(QStringLiteral("h"), QUrl::FullyDecoded).toLatin1();
        return sendAll(fd, response(200, "OK", { "Connection: keep-alive", "Keep-Alive: " + value }, "kept"));
    }
    // The resource is 100 bytes of a to z repeated. Only an open-ended "bytes=N-" is honoured. For
    // example, bytes=30- gives 206 with 70 bytes starting at 'e', and bytes=100- gives 416. Any
    // other Range gets the whole resource.
    if (path == QStringLiteral("/range")) {
        QByteArray resource;
        for (int i = 0; i < 100; ++i)
            resource += char('a' + i % 26);
        if (rangeValue.startsWith("bytes=") && rangeValue.endsWith('-')) {
            const qsizetype from = rangeValue.mid(6, rangeValue.size() - 7).toLongLong();
            if (from >= resource.size())
                return sendAll(fd, response(416, "Range Not Satisfiable", { "Content-Range: bytes */100" }, ""));
            return sendAll(fd, response(206, "Partial Content",
                                   { "Content-Range: bytes " + QByteArray::number(from) + "-99/100" }, resource.mid(from)));
        }
        return sendAll(fd, response(200, "OK", {}, resource));
    }
    // The connection number, so a test can see which connection carried each request.
    const QByteArray connectionField = "X-Connection: " + QByteArray::number(connection);
    if (path == QStringLiteral("/echo"))
        return sendAll(fd, response(200, "OK", { "Content-Type: text/plain", connectionField }, head + "\r\n" + body));
    if (path == QStringLiteral("/connection"))
        return sendAll(fd, response(200, "OK", { connectionField }, QByteArray::number(connection)));
    if (path == QStringLiteral("/set-cookie")) {
        const QByteArray cookie = QUrlQuery(url).queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded).toUtf8();
        return sendAll(fd, response(200, "OK", { "Set-Cookie: " + cookie }, "set"));
    }
    // Status and Location come from the query. A missing status becomes 0.
    if (path.startsWith(QStringLiteral("/redirect"))) {
        const QUrlQuery query(url);
        const int status = query.queryItemValue(QStringLiteral("status")).toInt();
        const QByteArray to = query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8();
        return sendAll(fd, response(status, "Redirect", { "Location: " + to }, "moved"));
    }
    // Each h value is a whole field line, name included.
    if (path == QStringLiteral("/headers")) {
        QList<QByteArray> fields;
        for (const QString& field : QUrlQuery(url).allQueryItemValues(QStringLiteral("h"), QUrl::FullyDecoded))
            fields.append(field.toUtf8());
        return sendAll(fd, response(200, "OK", fields, "headers"));
    }
    if (path == QStringLiteral("/status")) {
        const int status = QUrlQuery(url).queryItemValue(QStringLiteral("code")).toInt();
        return sendAll(fd, response(status, "Status", {}, "status"));
    }
    // Uppercase letters set these apart from /range. /range-shifted always claims the whole
    // resource as a 206, whatever was asked, and /range-ignored answers 200.
    if (path == QStringLiteral("/range-shifted") || path == QStringLiteral("/range-ignored")) {
        QByteArray resource;
        for (int i = 0; i < 100; ++i)
            resource += char('A' + i % 26);
        if (path == QStringLiteral("/range-ignored"))
            return sendAll(fd, response(200, "OK", {}, resource));
        return sendAll(fd, response(206, "Partial Content", { "Content-Range: bytes 0-99/100" }, resource));
    }
    if (path == QStringLiteral("/huge-header"))
        return sendAll(fd, response(200, "OK", { "X-Filler: " + QByteArray(200 * 1024, 'f') }, "x"));
    Q_UNUSED(method);
    // Any other path is a 404.
    return sendAll(fd, response(404, "Not Found", {}, "no such script"));
}

// Checks the answer with its own arithmetic (Qt's MD5, not the client's).
bool ScriptedHTTPServer::answerDigest(int fd, const QString& kind, const QByteArray& method, const QByteArray& target,
    const QByteArray& authorization)
{
    // Each challenge mints a new nonce from m_nonces, and no nonce is remembered, so any echoed
    // nonce passes if the hash matches it. qop must be "auth", even though "auth-int" is offered
    // too.
    const bool withQop = kind != QStringLiteral("legacy");
    const bool stale = kind == QStringLiteral("stale");
    const auto challenge = [&](const QByteArray& nonce, bool isStale) {
        QByteArray value = "WWW-Authenticate: Digest realm=\"" + digestRealm() + "\", nonce=\"" + nonce + "\", opaque=\"velumo-opaque\"";
        if (withQop)
            value += ", qop=\"auth,auth-int\"";
        if (isStale)
            value += ", stale=true";
        return sendAll(fd, response(401, "Unauthorized", { value }, "digest needed"));
    };
    const QByteArray fresh = (stale ? "first-" : "nonce-") + QByteArray::number(++m_nonces);
    if (!authorization.startsWith("Digest "))
        return challenge(fresh, false);
    const auto p = digestParameters(authorization);
    // HA1 is MD5(user:realm:password), and HA2 is MD5(method:uri) with the target exactly as
    // received.
    const QByteArray ha1 = md5Hex(digestUser() + ':' + digestRealm() + ':' + digestPassword());
    const QByteArray ha2 = md5Hex(method + ':' + target);
    const QByteArray expected = withQop
        ? md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2)
        : md5Hex(ha1 + ':' + p.value("nonce") + ':' + ha2);
    // The username, realm, uri, opaque and response must all match. With qop, nc must be 8
    // characters and cnonce must be non-empty; without qop, qop must be absent.
    const bool right = p.value("username") == digestUser() && p.value("realm") == digestRealm() && p.value("uri") == target
        && p.value("opaque") == "velumo-opaque" && p.value("response") == expected
        && (withQop ? p.value("qop") == "auth" && p.value("nc").size() == 8 && !p.value("cnonce").isEmpty() : !p.contains("qop"));
    if (!right)
        return challenge(fresh, false);
    // A correct answer to a "first-" nonce still gets a stale challenge with a "second-" nonce. A
    // correct answer with that one then succeeds.
    if (stale && p.value("nonce").startsWith("first-"))
        return challenge("second-" + QByteArray::number(++m_nonces), true);
    return sendAll(fd, response(200, "OK", {}, "digest ok"));
}
