/*
 * Drives HTTPResponseReader with scripted server answers and checks what it makes of them. Each
 * Dialogue holds the wire bytes, whether the server then closes, the request kind, and the
 * expected completion, status, body and error. The main test feeds every dialogue whole and also
 * cut into pieces of several sizes, draining the body after each feed, and demands the same
 * verdict each time. The other tests check parsed header fields, the bytes left after a message,
 * whether the connection may carry another exchange, and that bytes after a proxy's 200 to CONNECT
 * are left over rather than treated as body.
 */
#include "platform/network/HTTPResponseReader.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One server answer and the verdict expected from it; a status of 0 means the status is not
// checked, and an empty errorDomain with errorCode 0 means no error.
struct Dialogue {
    const char* name;
    QByteArray wire;
    bool closeAfter; // the server closes its side after the bytes
    // Normal, Head or Connect, passed to the reader's constructor; it decides whether the status
    // and length fields frame a body at all.
    HTTPResponseReader::RequestKind kind;
    // Expected:
    bool complete;
    int status;
    QByteArray body;
    QString errorDomain;
    int errorCode;
};

const QString Net = NetworkError::NetworkDomain;

// The reader's default limit, held as qsizetype so it can be added to and compared with QByteArray
// sizes when the boundary cases are built.
constexpr qsizetype Limit = qsizetype(HTTPResponseReader::DefaultHeaderLimit);

// A header of exactly size bytes, blank line included.
QByteArray headerOfSize(qsizetype size, const QByteArray& fields)
{
    const QByteArray start = "HTTP/1.1 200 OK\r\n" + fields + "X-F: ";
    // The four bytes subtracted are the closing CR LF CR LF. For size 100 with the field
    // Content-Length: 2 and its CR LF, start is 17 + 19 + 5 = 41 bytes, so 55 filler bytes follow;
    // size must be at least start.size() + 4.
    return start + QByteArray(size - start.size() - 4, 'f') + "\r\n\r\n";
}

// A chunk line (extension, CR LF included) of exactly size bytes for a 5-byte chunk.
QByteArray chunkLineOfSize(qsizetype size)
{
    // The four bytes of 5;e= plus size - 6 filler bytes plus CR LF make size; for size 10 the line
    // is 5;e=eeee followed by CR LF.
    return "5;e=" + QByteArray(size - 6, 'e') + "\r\n";
}

// The trailer section (fields and the blank line) of exactly size bytes.
QByteArray trailerOfSize(qsizetype size)
{
    // The five bytes of the field name, colon and space, plus size - 9 filler bytes, plus the
    // field's CR LF and the closing CR LF, make size; for size 12 that leaves three t bytes.
    return "X-T: " + QByteArray(size - 9, 't') + "\r\n\r\n";
}

// The header of a chunked answer, to which the cases append chunk lines and trailers.
const QByteArray Chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

std::vector<Dialogue> dialogues()
{
    using K = HTTPResponseReader::RequestKind;
    // Each limit is tried at exactly the limit, which must pass, and one byte over, which must
    // fail with an error naming that part. The never-ending cases carry no line end at all, so the
    // reader must give up once the limit is passed instead of waiting for one. Cases that fail
    // after the header keep status 200 and whatever body chunks came before the fault.
    return {
        { "header at the limit", headerOfSize(Limit, "Content-Length: 2\r\n") + "ok", false, K::Normal, true, 200, "ok", {}, 0 },
        { "header one over the limit", headerOfSize(Limit + 1, "Content-Length: 2\r\n") + "ok", false, K::Normal, false, 0, "", Net, NetworkError::HeaderTooLarge },
        { "chunk line at the limit", Chunked + chunkLineOfSize(Limit) + "hello\r\n0\r\n\r\n", false, K::Normal, true, 200, "hello", {}, 0 },
        { "chunk line one over", Chunked + chunkLineOfSize(Limit + 1) + "hello\r\n0\r\n\r\n", false, K::Normal, false, 200, "", Net, NetworkError::ChunkLineTooLarge },
        { "chunk line that never ends", Chunked + "5;e=" + QByteArray(3 * Limit, 'e'), false, K::Normal, false, 200, "", Net, NetworkError::ChunkLineTooLarge },
        { "later chunk line one over", Chunked + "5\r\nhello\r\n" + chunkLineOfSize(Limit + 1) + "hello\r\n0\r\n\r\n", false, K::Normal, false, 200, "hello", Net, NetworkError::ChunkLineTooLarge },
        { "trailer at the limit", Chunked + "5\r\nhello\r\n0\r\n" + trailerOfSize(Limit), false, K::Normal, true, 200, "hello", {}, 0 },
        { "trailer one over", Chunked + "5\r\nhello\r\n0\r\n" + trailerOfSize(Limit + 1), false, K::Normal, false, 200, "hello", Net, NetworkError::TrailerTooLarge },
        { "trailer that never ends", Chunked + "5\r\nhello\r\n0\r\nX-T: " + QByteArray(3 * Limit, 't'), false, K::Normal, false, 200, "hello", Net, NetworkError::TrailerTooLarge },
        { "header that never ends", "HTTP/1.1 200 OK\r\nX-F: " + QByteArray(3 * Limit, 'f'), false, K::Normal, false, 0, "", Net, NetworkError::HeaderTooLarge },
        { "content-length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, K::Normal, true, 200, "hello", {}, 0 },
        { "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", false, K::Normal, true, 200, "hello world", {}, 0 },
        { "close-delimited", "HTTP/1.1 200 OK\r\n\r\nuntil the end", true, K::Normal, true, 200, "until the end", {}, 0 },
        { "head ignores length", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", false, K::Head, true, 200, "", {}, 0 },
        { "interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false, K::Normal, true, 201, "ok", {}, 0 },
        { "no body for 304", "HTTP/1.1 304 Not Modified\r\nContent-Length: 20\r\n\r\n", false, K::Normal, true, 304, "", {}, 0 },
        { "connect success has no body", "HTTP/1.1 200 Connection established\r\n\r\n", false, K::Connect, true, 200, "", {}, 0 },
        { "connect refusal has its body", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 3\r\n\r\nno!", false, K::Connect, true, 407, "no!", {}, 0 },
        { "length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", true, K::Normal, false, 200, "hello", Net, NetworkError::BodyCutShort },
        { "chunked cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true, K::Normal, false, 200, "hello", Net, NetworkError::BodyCutShort },
        { "nothing at all", "", true, K::Normal, false, 0, "", Net, NetworkError::ConnectionLost },
        { "header cut short", "HTTP/1.1 200 OK\r\nContent-", true, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        { "garbage", "SSH-2.0-Something\r\n\r\n", false, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        { "bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, K::Normal, false, 200, "", Net, NetworkError::BadServerResponse },
        { "header too large", "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(70000, 'f') + "\r\n\r\n", false, K::Normal, false, 0, "", Net, NetworkError::HeaderTooLarge },
        { "newline inside field", "HTTP/1.1 200 OK\r\nX-A: a\rb\r\n\r\n", false, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        // No status line at all, however long the answer goes on: not a header too large.
        { "no status line", "<html>" + QByteArray(3 * Limit, 'x') + "\n", false, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        { "no status line, closed", "hello\n", true, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        { "switch of protocols nobody asked for", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\nframes",
            false, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        { "gzip under chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        { "gzip alone", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello", true, K::Normal, false, 0, "", Net, NetworkError::BadServerResponse },
        { "chunked in capitals", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false, K::Normal, true, 200, "hello", {}, 0 },
    };
}

} // namespace

// However the bytes are split on the way, the verdict is the same.
TEST(HTTPResponseReader, DialoguesGiveOneVerdictHoweverTheBytesArrive)
{
    for (const Dialogue& d : dialogues()) {
        // 0 stands for the whole answer in one feed; Limit - 1 and Limit + 5 put a piece edge on
        // either side of the limit.
        for (const qsizetype piece : { qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(7), qsizetype(1000), qsizetype(4096),
                 Limit - 1, Limit + 5 }) {
            if (piece == 1 && d.wire.size() > 4 * Limit)
                continue; // byte by byte adds nothing here but time
            SCOPED_TRACE(std::string(d.name) + " in pieces of " + std::to_string(piece));
            HTTPResponseReader reader(d.kind);
            QByteArray body;
            // Piece 0 becomes the whole size; the max keeps the step positive.
            const qsizetype step = piece == 0 ? std::max<qsizetype>(d.wire.size(), 1) : piece;
            for (qsizetype at = 0; at < d.wire.size(); at += step) {
                // The last piece is shortened: a 10-byte answer in pieces of 7 is fed as 7 bytes,
                // then 3.
                reader.feed(d.wire.constData() + at, std::size_t(std::min(step, d.wire.size() - at)));
                // Draining after each feed checks that taking body bytes mid-stream does not
                // disturb parsing; 1 << 20 caps each take.
                body += reader.takeBody(1 << 20);
            }
            // Only the close-delimited and cut-short cases mark the server's close; without it a
            // close-delimited body cannot complete.
            if (d.closeAfter)
                reader.feedEnd();
            // Collects body bytes still held after the last feed or released by the end of input.
            body += reader.takeBody(1 << 20);
            EXPECT_EQ(reader.isComplete(), d.complete);
            EXPECT_EQ(body, d.body);
            // Answers that failed before a status line was read expect 0 and skip this check.
            if (d.status) {
                EXPECT_EQ(reader.response().statusCode(), d.status);
            }
            // A successful dialogue expects a default error: empty domain and code 0.
            EXPECT_EQ(reader.error().domain, d.errorDomain);
            EXPECT_EQ(reader.error().code, d.errorCode);
        }
    }
}

TEST(HTTPResponseReader, HeaderFieldsAndReuse)
{
    // The two bytes no are the whole body by Content-Length; the trailing HTTP/1.1 200 is extra.
    const QByteArray wire = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nSet-Cookie: a=1\r\n"
                            "Set-Cookie: b=2\r\nContent-Length: 2\r\n\r\nnoHTTP/1.1 200";
    HTTPResponseReader reader;
    reader.feed(wire.constData(), std::size_t(wire.size()));
    ASSERT_TRUE(reader.isComplete());
    const HTTPMessage& r = reader.response();
    EXPECT_EQ(r.statusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(r.version(), HTTPMessage::Version1_1);
    // Lower-case names find fields sent capitalised, and the repeated Set-Cookie keeps both values
    // in arrival order.
    EXPECT_EQ(r.headerField("content-type"), "text/plain");
    EXPECT_EQ(r.headerFields().values("set-cookie"), (QStringList { "a=1", "b=2" }));
    // Bytes after the message make the connection unfit for another exchange.
    EXPECT_EQ(reader.leftover(), "HTTP/1.1 200");
    EXPECT_FALSE(reader.connectionReusable());

    // The same framing with nothing after the message, no Connection: close and HTTP/1.1 leaves
    // the connection reusable.
    HTTPResponseReader clean;
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    clean.feed(ok.constData(), std::size_t(ok.size()));
    EXPECT_TRUE(clean.connectionReusable());

    HTTPResponseReader closing;
    const QByteArray closed = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    closing.feed(closed.constData(), std::size_t(closed.size()));
    EXPECT_TRUE(closing.isComplete());
    EXPECT_FALSE(closing.connectionReusable());

    // An HTTP/1.0 answer without a keep-alive field is not reusable.
    HTTPResponseReader old;
    const QByteArray http10 = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
    old.feed(http10.constData(), std::size_t(http10.size()));
    EXPECT_EQ(old.response().version(), HTTPMessage::Version1_0);
    EXPECT_FALSE(old.connectionReusable());
}

TEST(HTTPResponseReader, BytesAfterAnOpenedTunnelAreNotBody)
{
    // However the bytes are cut, what follows the proxy's 200 is the tunnel's.
    const QByteArray wire = "HTTP/1.1 200 Connection established\r\nContent-Length: 5\r\n\r\n\x16\x03\x01tls";
    // Every piece size from 1 byte to the whole answer, so a piece edge falls at every position in
    // the header and in the tail.
    for (qsizetype piece = 1; piece <= wire.size(); ++piece) {
        HTTPResponseReader reader(HTTPResponseReader::RequestKind::Connect);
        for (qsizetype at = 0; at < wire.size(); at += piece) {
            const QByteArray part = wire.mid(at, piece);
            reader.feed(part.constData(), std::size_t(part.size()));
        }
        ASSERT_TRUE(reader.isComplete()) << piece;
        // The Content-Length of 5 is ignored after a successful CONNECT: nothing counts as body,
        // and all the bytes after the blank line stay for the tunnel.
        EXPECT_EQ(reader.bodyBytesAvailable(), 0) << piece;
        EXPECT_EQ(reader.leftover(), "\x16\x03\x01tls") << piece;
    }
}
