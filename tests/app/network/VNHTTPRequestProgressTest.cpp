#include "DrivenRequestClock.h"
#include "ProgressTestSupport.h"
#include "RequestTestSupport.h"

#include "LocalServers.h"
#include "ScriptedHTTPServer.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

class HTTPRequestProgress : public ::testing::Test {
protected:
    void SetUp() override { clearProxyEnvironment(); }
    void TearDown() override { VNHTTPRequest::setMaxBandwidthPerSecond(0); }

    static void needNginx()
    {
        const QString nginx = LocalServers::shared().startNginx();
        ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
    }
    static QString nginxURL(const QString& path)
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(LocalServers::shared().nginxPort()).arg(path);
    }
    // A file nginx serves as it is (not compressed).
    static QByteArray serve(const QString& name, qsizetype size)
    {
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char((i * 7 + i / 251) & 0xff);
        QFile f(LocalServers::shared().nginxDocumentPath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return content;
    }

    ScriptedHTTPServer server;
};

// Throttled transfers on the requests' clock, which the test drives: the
// budget's seconds pass only when the test moves it, however fast or slow
// the machine runs.
class HTTPRequestThrottling : public HTTPRequestProgress {
protected:
    static constexpr qint64 limit = 50000;

    // The most that may have moved once the clock has gone on that many
    // seconds: the first second comes free, then one second's allowance a
    // second, 10 % over at most.
    static double allowance(double seconds) { return 1.1 * double(limit) * (seconds + 1.0); }

    // Sets the limit, starts the request and drives it to its end. With the
    // clock standing still, what moved (as the test counts it) stops within
    // the first second's allowance, however often the request looks at the
    // clock meanwhile; then the clock goes on half a second at a time, and
    // after each step what moved stays within the allowance of the time
    // passed. Answers the driven seconds by which the request was seen to
    // end. What the test counts may lag behind the transfer, never run
    // ahead of it, so a slow machine cannot fail these bounds.
    double drive(VNHTTPRequest& r, const RecordingDelegate& delegate, const std::function<qint64()>& moved)
    {
        // Only the budget holds the request back: the inactivity time-out
        // is not what these tests are about.
        r.setTimeOutSeconds(3600);
        VNHTTPRequest::setMaxBandwidthPerSecond(quint64(limit));
        r.startAsynchronous();
        double seconds = 0;
        if (!waitUntil([&] { return moved() >= limit; })) {
            ADD_FAILURE() << "the first second's allowance never came";
            return seconds;
        }
        // Twelve looks: three status checks or more with the stream paused,
        // time enough for a transfer that the budget failed to stop to run on.
        clock.advance(0ms);
        EXPECT_TRUE(clock.looked(12, r));
        drainMainThread();
        EXPECT_LE(moved(), allowance(seconds)) << "went on with the clock standing still";
        EXPECT_FALSE(delegate.ended()) << "ended with the clock standing still";

        for (int step = 0; step < 120 && !delegate.ended(); ++step) {
            clock.advance(500ms);
            seconds += 0.5;
            // About a status check: time for the request to take what the
            // step allows. Should it take it later, the test sees it later.
            if (!clock.looked(4, r)) {
                ADD_FAILURE() << "the request stopped looking at the clock";
                break;
            }
            drainMainThread();
            EXPECT_LE(moved(), allowance(seconds)) << "after " << seconds << " driven seconds";
        }
        EXPECT_TRUE(delegate.ended()) << "not done after " << seconds << " driven seconds";
        return seconds;
    }

    DrivenRequestClock clock;
};

} // namespace

// 200 KB at 50,000 bytes per second, the first second free, cannot have
// arrived before the clock has gone on three seconds, and every byte is
// reported once to the receiver and the block.
TEST_F(HTTPRequestThrottling, DownloadKeepsToTheBudgetAndReportsEveryByte)
{
    needNginx();
    const QByteArray content = serve(QStringLiteral("throttled.bin"), 200 * 1024);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto progress = std::make_shared<ProgressRecorder>();
    auto r = VNHTTPRequest::requestWithURL(QUrl(nginxURL(QStringLiteral("/throttled.bin"))));
    r->setDelegate(delegate);
    r->setDownloadProgressDelegate(progress);
    qint64 blockSum = 0, blockTotal = 0, sizeSum = 0;
    r->setBytesReceivedBlock([&](qint64 amount, qint64 total) {
        blockSum += amount;
        blockTotal = total;
    });
    r->setDownloadSizeIncrementedBlock([&](qint64 amount) { sizeSum += amount; });

    const double seconds = drive(*r, *delegate, [&] { return progress->received; });
    EXPECT_TRUE(VNHTTPRequest::isBandwidthThrottled());
    drainMainThread();

    ASSERT_TRUE(delegate->ended());
    EXPECT_EQ(delegate->events().last(), QStringLiteral("finished"));
    EXPECT_EQ(r->responseData(), content);
    EXPECT_GE(seconds, double(content.size()) / limit - 1.0);
    EXPECT_EQ(progress->received, content.size());
    EXPECT_EQ(progress->downloadSize, content.size());
    EXPECT_EQ(blockSum, content.size());
    EXPECT_EQ(blockTotal, content.size());
    EXPECT_EQ(sizeSum, content.size());
    EXPECT_EQ(progress->maxValues, QList<double> { 1.0 });
    EXPECT_TRUE(progress->allFinite());
    EXPECT_EQ(progress->lastValue(), 1.0);
    EXPECT_TRUE(progress->allOnMainThread);
}

// A body of length 0 has no fraction to speak of: the indicator says 0
// while loading and 1 once complete, never "not a number".
TEST_F(HTTPRequestProgress, EmptyBodyMovesTheIndicatorFromZeroToOne)
{
    needNginx();
    serve(QStringLiteral("empty.bin"), 0);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto progress = std::make_shared<ProgressRecorder>();
    auto r = VNHTTPRequest::requestWithURL(QUrl(nginxURL(QStringLiteral("/empty.bin"))));
    r->setDelegate(delegate);
    r->setDownloadProgressDelegate(progress);
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
    drainMainThread();
    EXPECT_EQ(delegate->events().last(), QStringLiteral("finished"));
    EXPECT_TRUE(progress->allFinite()) << progress->values.size();
    EXPECT_EQ(progress->values.first(), 0.0);
    EXPECT_EQ(progress->lastValue(), 1.0);
}

// Upload: what is reported as sent adds up to the total announced, and the
// indicator ends full.
TEST_F(HTTPRequestProgress, UploadReportsAddUpToTheAnnouncedTotal)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto progress = std::make_shared<ProgressRecorder>();
    auto r = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/echo"))));
    const QByteArray body(600 * 1024, 'u');
    r->appendPostData(body);
    r->setDelegate(delegate);
    r->setUploadProgressDelegate(progress);
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
    drainMainThread();
    EXPECT_EQ(delegate->events().last(), QStringLiteral("finished"));
    EXPECT_EQ(EchoedRequest::parse(r->responseData()).body, body);
    EXPECT_GT(progress->sent, 0);
    EXPECT_EQ(progress->sent, progress->uploadSize);
    EXPECT_TRUE(progress->allFinite());
    EXPECT_EQ(progress->lastValue(), 1.0);
}

// The bytes sent through the body stream count against the shared budget,
// with those of the answer: 120 KB going out and the echo of it coming
// back take the allowance of well over four seconds.
TEST_F(HTTPRequestThrottling, UploadIsCountedAndSlowed)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto progress = std::make_shared<ProgressRecorder>();
    auto r = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/echo"))));
    const QByteArray body(120 * 1024, 'v');
    r->appendPostData(body);
    r->setDelegate(delegate);
    r->setDownloadProgressDelegate(progress);
    // What the server received (its head is within the 10 % over) and what
    // came back.
    const double seconds = drive(*r, *delegate, [&] { return server.receivedBytes() + progress->received; });
    ASSERT_TRUE(delegate->ended());
    EXPECT_EQ(delegate->events().last(), QStringLiteral("finished"));
    EXPECT_EQ(EchoedRequest::parse(r->responseData()).body, body);
    EXPECT_GE(seconds, 2.0 * double(body.size()) / limit - 1.0);
}

// A receiver cleared after a message was computed but before it arrived on
// the main thread is not told; one still in place is.
TEST_F(HTTPRequestProgress, AReceiverClearedBeforeDeliveryHearsNothing)
{
    auto field = std::make_shared<VNProgressReceiverField>();
    auto progress = std::make_shared<ProgressRecorder>();
    field->set(progress);
    std::unique_ptr<QThread> worker(QThread::create([field] { VNHTTPRequest::updateProgressIndicator(field, 1, 2); }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    field->set(nullptr);
    drainMainThread();
    EXPECT_TRUE(progress->values.isEmpty());

    field->set(progress);
    worker.reset(QThread::create([field] { VNHTTPRequest::updateProgressIndicator(field, 1, 2); }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    ASSERT_TRUE(waitUntil([&] { return !progress->values.isEmpty(); }));
    EXPECT_EQ(progress->values, QList<double> { 0.5 });
}

// The body goes out within the budget, as the server counts what arrives:
// no more than one second's allowance ahead of the clock (the first second
// is free), and at most 10 % over it for the rest.
TEST_F(HTTPRequestThrottling, UploadKeepsToTheBudget)
{
    server.setScript(QStringLiteral("/sink"), [](ScriptedHTTPServer::Exchange& e) {
        return e.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    const QByteArray body(200 * 1024, 'u');
    auto delegate = std::make_shared<RecordingDelegate>();
    auto r = VNHTTPRequest::requestWithURL(QUrl(server.url(QStringLiteral("/sink"))));
    r->appendPostData(body);
    r->setDelegate(delegate);
    const double seconds = drive(*r, *delegate, [&] { return server.receivedBytes(); });
    ASSERT_TRUE(delegate->ended());
    EXPECT_EQ(delegate->events().last(), QStringLiteral("finished"));
    EXPECT_EQ(r->totalBytesSent(), quint64(body.size()));
    EXPECT_GE(seconds, double(body.size()) / limit - 1.0);
}
