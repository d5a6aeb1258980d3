// Gzip bodies built to hurt under the inflation ratio: half a megabyte that
// inflates to 400 MiB. Whichever way a request inflates one, the inflated
// bytes stay within the request's bounds and come in bounded pieces.
#include "RequestTestSupport.h"

#include "ScriptedHTTPServer.h"
#include "VNDataDecompressor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <thread>

namespace {

constexpr qint64 kMebibyte = 1 << 20;

// A gzip stream of `blocks` equal MiB blocks of zeros sprinkled with a few
// bytes, about 835 times smaller than what it inflates to (under the
// ratio that marks a bomb). Each block is compressed once, after a full
// flush, so that the same bytes stand for it anywhere in the stream.
QByteArray sprinkledZeros(int blocks, quint64* inflatedSize)
{
    QByteArray block(kMebibyte, '\0');
    quint32 x = 2024;
    for (int i = 0; i < 48; ++i) {
        x = x * 1103515245u + 12345u;
        block[qsizetype((x >> 8) % quint32(kMebibyte))] = char(x >> 24 | 1);
    }
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray segment(qsizetype(deflateBound(&z, uLong(kMebibyte))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(block.data());
    z.avail_in = uInt(block.size());
    z.next_out = reinterpret_cast<Bytef*>(segment.data());
    z.avail_out = uInt(segment.size());
    deflate(&z, Z_FULL_FLUSH);
    segment.truncate(segment.size() - qsizetype(z.avail_out));
    char last[16];
    z.next_out = reinterpret_cast<Bytef*>(last);
    z.avail_out = sizeof last;
    deflate(&z, Z_FINISH);
    const QByteArray ending(last, qsizetype(sizeof last - z.avail_out));
    deflateEnd(&z);

    uLong crc = crc32(0, nullptr, 0);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    for (int i = 0; i < blocks; ++i) {
        out += segment;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()), uInt(block.size()));
    }
    out += ending;
    const quint64 size = quint64(blocks) * quint64(kMebibyte);
    for (const quint32 word : { quint32(crc), quint32(size) }) {
        for (int shift = 0; shift < 32; shift += 8)
            out += char(word >> shift);
    }
    *inflatedSize = size;
    return out;
}

// Counts what the listener gets instead of keeping it.
class CountingDelegate : public RecordingDelegate {
public:
    CountingDelegate() { takeData = true; }
    void requestDidReceiveData(VNHTTPRequest&, const QByteArray& data) override
    {
        total += data.size();
        largestPiece = std::max<qint64>(largestPiece, data.size());
    }
    std::atomic<qint64> total { 0 };
    std::atomic<qint64> largestPiece { 0 };
};

// Notes the place of the request's end among those of the requests that
// share the counter (the ends are reported on the main thread, in the order
// the requests ended).
template <class Delegate>
class Stamped : public Delegate {
public:
    explicit Stamped(std::shared_ptr<std::atomic<int>> order)
        : m_order(std::move(order))
    {
    }
    void requestFinished(VNHTTPRequest& request) override
    {
        endedAt = ++*m_order;
        Delegate::requestFinished(request);
    }
    void requestFailed(VNHTTPRequest& request) override
    {
        endedAt = ++*m_order;
        Delegate::requestFailed(request);
    }
    std::atomic<int> endedAt { 0 };

private:
    std::shared_ptr<std::atomic<int>> m_order;
};

class Inflation : public ::testing::Test {
protected:
    void SetUp() override { clearProxyEnvironment(); }
    ScriptedHTTPServer server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(Inflation, AHostileBodyStaysInItsBoundsWhicheverWayItIsInflated)
{
    quint64 inflatedSize = 0;
    const QByteArray hostile = sprinkledZeros(400, &inflatedSize);
    const double ratio = double(inflatedSize) / double(hostile.size());
    ASSERT_GT(ratio, 500.0);
    ASSERT_LT(ratio, double(VNHTTPRequest::MaximumInflationRatio)) << "a bomb the ratio alone would catch";
    EXPECT_EQ(VNHTTPRequest::DefaultMaxInflatedBodySize, quint64(256 * kMebibyte));
    ASSERT_GT(inflatedSize, VNHTTPRequest::DefaultMaxInflatedBodySize + 64 * kMebibyte);

    // The unrelated request is at the server before the hostile one starts,
    // and its answer is on its way to the client before any byte of the
    // hostile body: whatever the build's speed, it can only end after the
    // hostile one if the client reads nothing else while it inflates.
    struct Gate {
        std::atomic<bool> quickArrived { false };
        std::atomic<bool> release { false };
        std::atomic<bool> quickAnswered { false };
    };
    const auto waitFor = [](const std::atomic<bool>& flag) {
        for (int i = 0; i < 6000 && !flag; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return flag.load();
    };

    enum Sink { Memory, File, Listener };
    const struct {
        const char* name;
        Sink sink;
        bool whileReading;
    } ways[] = {
        { "in memory, at the end", Memory, false },
        { "in memory, while reading", Memory, true },
        { "to a file, at the end", File, false },
        { "to a file, while reading", File, true },
        { "to a listener, while reading", Listener, true },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto gate = std::make_shared<Gate>();
        server.setScript(QStringLiteral("/quick"), [gate, waitFor](ScriptedHTTPServer::Exchange& e) {
            gate->quickArrived = true;
            waitFor(gate->release);
            const bool ok = e.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nquick");
            gate->quickAnswered = true;
            return ok;
        });
        server.setScript(QStringLiteral("/hostile"), [hostile, gate, waitFor](ScriptedHTTPServer::Exchange& e) {
            if (!e.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(hostile.size()) + "\r\n\r\n"))
                return false;
            gate->release = true;
            waitFor(gate->quickAnswered);
            return e.send(hostile);
        });
        // The order in which the two requests end, as the client reports it.
        auto order = std::make_shared<std::atomic<int>>(0);
        auto quickDelegate = std::make_shared<Stamped<RecordingDelegate>>(order);
        auto quick = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/quick"))));
        quick->setDelegate(quickDelegate);
        const auto started = std::chrono::steady_clock::now();
        quick->startAsynchronous();
        ASSERT_TRUE(waitUntil([&] { return gate->quickArrived.load(); }));

        const QString path = dir.filePath(QStringLiteral("hostile.out"));
        auto slowDelegate = std::make_shared<Stamped<CountingDelegate>>(order);
        slowDelegate->takeData = way.sink == Listener;
        auto slow = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/hostile"))));
        slow->setShouldWaitToInflateCompressedResponses(!way.whileReading);
        if (way.sink == File)
            slow->setDownloadDestinationPath(path);
        slow->setDelegate(slowDelegate);
        slow->startAsynchronous();
        ASSERT_TRUE(waitUntil([&] { return quickDelegate->ended() && slowDelegate->ended(); }, std::chrono::minutes(5)));

        // The unrelated request did not wait for the inflation: it ended
        // while the hostile body, hundreds of steps long, was still at work.
        ASSERT_EQ(quickDelegate->count(QStringLiteral("finished")), 1);
        EXPECT_EQ(quick->responseData(), QByteArray("quick"));
        EXPECT_LT(quickDelegate->endedAt.load(), slowDelegate->endedAt.load()) << "the unrelated request waited for the inflation to end";
        RecordProperty(std::string("unrelated request, ms, ") + way.name,
            int(std::chrono::duration_cast<std::chrono::milliseconds>(quickDelegate->finishedAt - started).count()));

        // The hostile one failed at its bound, with the compression error.
        ASSERT_TRUE(slow->error());
        EXPECT_EQ(slow->error()->code, VNHTTPRequest::CompressionError) << slow->error()->message.toStdString();
        EXPECT_TRUE(slow->error()->message.contains(QString::number(256 * kMebibyte))) << slow->error()->message.toStdString();
        EXPECT_TRUE(slow->responseData().isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        if (way.sink == Listener) {
            EXPECT_LE(quint64(slowDelegate->total.load()), VNHTTPRequest::DefaultMaxInflatedBodySize);
            EXPECT_GT(slowDelegate->total.load(), 0);
            // Bounded pieces, not a read's worth of inflated bytes at once.
            EXPECT_LE(slowDelegate->largestPiece.load(), VNDataDecompressor::MaximumOutputPiece);
        }
    }
}

TEST_F(Inflation, FileAndListenerBoundsAreSettings)
{
    quint64 inflatedSize = 0;
    const QByteArray body = sprinkledZeros(24, &inflatedSize);
    server.setScript(QStringLiteral("/packed"), [body](ScriptedHTTPServer::Exchange& e) {
        return e.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body);
    });
    const QString path = dir.filePath(QStringLiteral("packed.out"));
    const auto run = [&](bool toFile, bool whileReading, quint64 bound, const std::shared_ptr<CountingDelegate>& listener) {
        auto r = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/packed"))));
        r->setShouldWaitToInflateCompressedResponses(!whileReading);
        r->setMaxInflatedBodySize(bound);
        if (toFile)
            r->setDownloadDestinationPath(path);
        if (listener)
            r->setDelegate(listener);
        r->startSynchronous();
        return r;
    };
    for (const bool whileReading : { false, true }) {
        SCOPED_TRACE(whileReading);
        // Just enough, and just too little.
        auto fits = run(true, whileReading, inflatedSize, nullptr);
        ASSERT_FALSE(fits->error()) << fits->error()->message.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), qint64(inflatedSize));
        ASSERT_TRUE(QFile::remove(path));
        auto over = run(true, whileReading, inflatedSize - 1, nullptr);
        ASSERT_TRUE(over->error());
        EXPECT_EQ(over->error()->code, VNHTTPRequest::CompressionError);
        EXPECT_FALSE(QFile::exists(path));
    }
    auto listener = std::make_shared<CountingDelegate>();
    auto fits = run(false, true, inflatedSize, listener);
    ASSERT_FALSE(fits->error()) << fits->error()->message.toStdString();
    drainMainThread();
    EXPECT_EQ(quint64(listener->total.load()), inflatedSize);
    auto small = std::make_shared<CountingDelegate>();
    auto over = run(false, true, 4 * kMebibyte, small);
    ASSERT_TRUE(over->error());
    EXPECT_EQ(over->error()->code, VNHTTPRequest::CompressionError);
    drainMainThread();
    EXPECT_LE(small->total.load(), 4 * kMebibyte);
}
