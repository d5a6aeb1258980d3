#pragma once

#include "HTTPMessage.h"
#include "NetworkConnection.h"
#include "NetworkError.h"
#include "ProxySettings.h"
#include "TLSSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class HTTPResponseReader;
class RunLoop;
class RunLoopFdSource;

// One HTTP exchange over a non-blocking connection: writes the request
// (head, then the body from memory or from a body source), reads the
// response and hands out its body with the transfer framing removed (the
// content itself, gzip or not, is left as sent). Its client hears of
// bytes, an error or the end through events delivered in the run loops
// and modes the stream is scheduled in, never from inside a call the
// client made. Connections are shared between streams that carry the same
// sharing identifier with persistent connections on: a connection whose
// exchange ended cleanly stays open for the next such stream. That holds
// for a proxy's request for credentials in answer to a CONNECT too: the
// next stream asks again on the same connection, so a proxy's NTLM
// exchange, which authenticates a connection, can finish before the tunnel
// opens. Any other refusal of a tunnel is a failure of the stream: what a
// proxy says in place of the server never reads as the server's answer.
//
// The stream works on the thread of the loop it is scheduled in, but it
// may be reached from others: the last stream of a kept-alive connection
// is closed by whichever thread the connection's next exchange starts on,
// while a delivery of its events may still be queued in its own loop.
// Every entry therefore takes the stream's lock; the lock is let go while
// the client or the body source runs, so they may call back into the
// stream and nothing they wait for can wait for the lock. Once close()
// returns no event reaches the client: it also waits for a callback that
// another thread is in the middle of, unless it is itself called from
// inside a stream's callback (two threads each closing the other's stream
// from a callback would otherwise wait for each other for ever).
class HTTPReadStream : public std::enable_shared_from_this<HTTPReadStream> {
public:
    enum Event { HasBytesAvailable = 1, ErrorOccurred = 2, EndEncountered = 4 };
    enum class Status { NotOpen, Opening, Open, AtEnd, Closed, Error };
    using Client = std::function<void(HTTPReadStream& stream, Event event)>;
    // Fills the buffer with up to maxLength bytes of the body: the count,
    // 0 at the end, BodyNotReady when nothing may go out now (the stream
    // then waits for resumeBody()), or another negative number on failure.
    using BodySource = std::function<qint64(char* buffer, qint64 maxLength)>;
    static constexpr qint64 BodyNotReady = -2;

    static std::shared_ptr<HTTPReadStream> create(const HTTPMessage& request);
    // Sends the body from the source; without a "Content-Length" field in
    // the request it goes out chunked.
    static std::shared_ptr<HTTPReadStream> create(const HTTPMessage& request, BodySource body);
    ~HTTPReadStream();

    // Properties; set them before open().
    void setTLSSettings(const TLSSettings& settings);
    void setProxy(const ProxySettings& proxy);
    void setPersistentConnection(bool persistent);
    void setConnectionID(quint64 id);
    quint64 connectionID() const;
    // Largest response header accepted.
    void setHeaderLimit(std::size_t bytes);
    // Body bytes written so far.
    qint64 requestBytesWritten() const;
    // Whether the exchange runs on a connection an earlier stream used.
    bool isOnReusedConnection() const;
    // Whether the response is the proxy's request for credentials (407)
    // in answer to the CONNECT, not an answer of the server the request is for.
    bool proxyRefusedTunnel() const;

    // The body source has more to give after answering BodyNotReady.
    void resumeBody();
    bool isBodyWaiting() const;

    void setClient(int events, Client client);
    void schedule(RunLoop& loop, const QString& mode);
    void unschedule(RunLoop& loop, const QString& mode);

    // Answers false when the request cannot be sent at all (no host, a
    // refused method); otherwise the outcome arrives as events.
    bool open();
    void close();

    Status status() const;
    NetworkError error() const;
    bool hasBytesAvailable() const;
    qint64 read(char* buffer, qint64 maxLength);
    QByteArray read(qint64 maxLength);
    // The response header, incomplete until it has wholly arrived.
    HTTPMessage responseHeader() const;

private:
    using Lock = std::unique_lock<std::mutex>;
    enum class Phase { Idle, Resolving, Connecting, SocksGreeting, SocksConnect, ProxyConnect, TLSHandshake, Sending, Receiving, Done };

    HTTPReadStream(const HTTPMessage& request, BodySource body);
    // What the loop calls; each takes the lock. The socket's work passes
    // the held lock down to where the body source is asked for more.
    void onSocket(int events);
    void resolved(const std::vector<NetworkConnection::Address>& addresses, const NetworkError& error);
    void deliverEvents();
    void attachSource();
    void handleSocket(Lock& lock, int events);
    void advance(Lock& lock);
    bool flushOut(bool& blocked);
    bool readInto(QByteArray& into, bool& closed, bool& blocked);
    bool pullBody(Lock& lock);
    void beginExchange();
    void afterTunnel();
    void startConnectRequest();
    // The host and port a CONNECT asks for.
    QString tunnelAuthority() const;
    static QString shortStatusLine(const HTTPMessage& response);
    QString refusedTunnelKey() const;
    void receive();
    void finishExchange();
    // Stops watching the socket and closes the connection, which then
    // serves no later exchange.
    void dropSourceAndConnection();
    void fail(const NetworkError& error);
    void queueEvent(Event event);
    // Hands the event to the client with the lock let go.
    void callClient(Lock& lock, Event event);
    qint64 readBody(char* buffer, qint64 maxLength);
    void setInterest(int interest);
    QString endpointKey() const;
    QString targetHost() const;
    int targetPort() const;

    HTTPMessage m_request;
    BodySource m_bodySource;
    bool m_chunkedUpload = false;
    bool m_bodyEnded = false;
    bool m_bodyWaiting = false;
    TLSSettings m_tls;
    ProxySettings m_proxy;
    bool m_persistent = false;
    quint64 m_connectionID = 0;
    std::size_t m_headerLimit;
    const quint64 m_serial;

    Status m_status = Status::NotOpen;
    Phase m_phase = Phase::Idle;
    NetworkError m_error;
    std::shared_ptr<NetworkConnection> m_connection;
    std::shared_ptr<RunLoopFdSource> m_source;
    std::unique_ptr<HTTPResponseReader> m_reader;
    std::unique_ptr<HTTPResponseReader> m_tunnelReader;
    QByteArray m_out;
    QByteArray m_handshakeIn;
    qint64 m_bodyBytesWritten = 0;
    qint64 m_bodyBytesQueued = 0;
    bool m_reused = false;
    bool m_parked = false;
    // The proxy refused the CONNECT (asking for credentials, say).
    bool m_tunnelRefused = false;
    bool m_readingPaused = false;

    Client m_client;
    int m_clientEvents = 0;
    int m_pendingEvents = 0;
    bool m_deliveryPosted = false;
    bool m_endDelivered = false;
    bool m_errorDelivered = false;
    struct Schedule {
        RunLoop* loop;
        QStringList modes;
    };
    std::vector<Schedule> m_schedules;

    mutable std::mutex m_lock;
    // The threads whose callback of this stream is running now, and the
    // signal that one has returned.
    std::vector<std::thread::id> m_callbackThreads;
    std::condition_variable m_callbackReturned;
};

} // namespace platform
