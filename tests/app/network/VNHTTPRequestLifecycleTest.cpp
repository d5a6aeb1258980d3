/*
 * These tests run VNHTTPRequest against a local ScriptedHTTPServer and check the delegate's
 * recorded events ("started", "headers", "finished", "failed N"), the thread they arrive on, the
 * error the request keeps, and the counts the server sees. Cancels, time-outs, retries, throwing
 * steps and released delegates are each driven to an end with waitUntil; drainMainThread then lets
 * queued callbacks land before the counts are read. Time-out tests install DrivenRequestClock,
 * which replaces the requests' time source so that only the test moves time.
 */
#include "RequestTestSupport.h"

#include "ScriptedHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>

using namespace std::chrono_literals;

namespace {

// Each test gets its own ScriptedHTTPServer, and the proxy environment is cleared before every
// test.
class HTTPRequestLifecycle : public ::testing::Test {
protected:
    void SetUp() override { clearProxyEnvironment(); }

    // Builds a request for a path on this test's server and attaches the delegate, but does not
    // start it: the caller picks startAsynchronous or startSynchronous.
    std::shared_ptr<VNHTTPRequest> request(const QString& path, const std::shared_ptr<RecordingDelegate>& delegate)
    {
        auto r = VNHTTPRequest::requestWithURL(QUrl(server.url(path)));
        r->setDelegate(delegate);
        return r;
    }

    ScriptedHTTPServer server;
};

// Throws from inside the main step, the way a fault deep in a step would.
template <typename Thrown>
class ThrowingRequest : public VNHTTPRequest {
public:
    using VNHTTPRequest::VNHTTPRequest;

protected:
    // Thrown is default-constructed here, so NotAnException, which derives from no standard
    // exception type, checks that the request turns even a throw that only a catch-all can take
    // into a failure.
    void applyCredentialsBeforeChallenge() override { throw Thrown(); }
};

// Empty type with no std::exception base, thrown to check handling of arbitrary throws.
struct NotAnException { };

// The requests' clock, moved only by the test. It counts the requests'
// looks at it since it last moved: a status check looks at least twice, so
// four looks mean that a whole check has seen the new time.
class DrivenRequestClock {
public:
    using Clock = VNHTTPRequest::Clock;
    // Starts at the real clock's present reading in raw ticks; after that the installed source
    // returns only the stored count, so time stands still between calls to advance.
    DrivenRequestClock()
    {
        m_state->now = Clock::now().time_since_epoch().count();
        VNHTTPRequest::setTimeSource([state = m_state] {
            // Counted before it reads: a look counted after a move sees it.
            ++state->looks;
            return Clock::time_point(Clock::duration(state->now.load()));
        });
    }
    // Passes nullptr to setTimeSource when the clock goes out of scope. Copying is deleted because
    // a copy's destructor would do the same while the original still drives the requests.
    ~DrivenRequestClock() { VNHTTPRequest::setTimeSource(nullptr); }
    DrivenRequestClock(const DrivenRequestClock&) = delete;
    DrivenRequestClock& operator=(const DrivenRequestClock&) = delete;

    // Resets looks to zero so that looked() counts only the looks made since this move.
    void advance(std::chrono::milliseconds by)
    {
        m_state->now += std::chrono::duration_cast<Clock::duration>(by).count();
        m_state->looks = 0;
    }
    // Whether the request looked at the clock that often since it moved,
    // or finished (and looks no more).
    bool looked(int looks, const VNHTTPRequest& request) const
    {
        // A finished request counts as success, so a request that ends early cannot make the test
        // wait in vain; false comes only when waitUntil gives up.
        return waitUntil([&] { return m_state->looks.load() >= looks || request.isFinished(); });
    }

private:
    struct State {
        // Atomic because the request's thread reads it while the test thread moves it.
        std::atomic<Clock::rep> now { 0 };
        std::atomic<int> looks { 0 };
    };
    // Shared with the time source, which a request may still call after
    // the test.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

// Three unusable URLs (empty, an ftp scheme, http with no host) must each fail with code 5 as the
// only event, on the main thread. isFinished may turn true after the delegate hears, so it is
// waited for on its own.
TEST_F(HTTPRequestLifecycle, RequestWithoutAddressFailsWithCode5OnTheMainThread)
{
    for (const QUrl& url : { QUrl(), QUrl(QStringLiteral("ftp://127.0.0.1/x")), QUrl(QStringLiteral("http:///nohost")) }) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto r = VNHTTPRequest::requestWithURL(url);
        r->setDelegate(delegate);
        r->startAsynchronous();
        ASSERT_TRUE(waitUntil([&] { return delegate->ended(); })) << url.toString().toStdString();
        EXPECT_EQ(delegate->events(), QStringList { QStringLiteral("failed 5") });
        EXPECT_TRUE(delegate->allOnMainThread);
        EXPECT_EQ(r->error()->domain, QStringLiteral("VNHTTPRequestErrorDomain"));
        EXPECT_EQ(r->error()->message, QStringLiteral("Unable to create request (bad url?)"));
        EXPECT_TRUE(waitUntil([&] { return r->isFinished(); }));
    }
}

TEST_F(HTTPRequestLifecycle, SilentServerTimesOutOnceTheClockPassesTheTimeOut)
{
    DrivenRequestClock clock;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto r = request(QStringLiteral("/silent"), delegate);
    // Ten minutes: far beyond the test's waits, so only the driven clock
    // can bring it about.
    r->setTimeOutSeconds(600);
    r->startAsynchronous();
    // Waiting for the server to hold the request's head makes sure the request is in flight before
    // the clock moves.
    ASSERT_TRUE(waitUntil([&] { return server.requestHeads().size() == 1; }));
    // Three looks after the server has it: at most one of them is the
    // request's stamp of its start, so a status check has begun and the
    // time of the last activity is taken.
    clock.advance(0ms);
    ASSERT_TRUE(clock.looked(3, *r));

    // 599.9 s is 100 ms short of the 600 s time-out, so a full status check must still leave the
    // request running.
    clock.advance(599900ms);
    ASSERT_TRUE(clock.looked(4, *r));
    drainMainThread();
    EXPECT_FALSE(delegate->ended()) << "timed out before its time";
    EXPECT_FALSE(r->isFinished());

    // Now 600.1 s have passed, past the 600 s limit, so the next check fails the request with code
    // 2.
    clock.advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->events().last(), QStringLiteral("failed 2"));
    EXPECT_EQ(r->error()->message, QStringLiteral("The request timed out"));
}

// A 0.5 s time-out with two retries gives 1 + 2 = 3 attempts: three connections and three
// "started" events, yet only one "failed", and retryCount ends at 2.
TEST_F(HTTPRequestLifecycle, RetriesOnTimeOutMakeOneAttemptMoreEach)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto r = request(QStringLiteral("/silent"), delegate);
    r->setTimeOutSeconds(0.5);
    r->setNumberOfTimesToRetryOnTimeout(2);
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->count(QStringLiteral("failed")), 1);
    EXPECT_EQ(r->error()->code, VNHTTPRequest::RequestTimedOutErrorType);
    EXPECT_EQ(r->retryCount(), 2);
    EXPECT_EQ(server.acceptedConnections(), 3);
    // Each attempt is announced as a start.
    EXPECT_EQ(delegate->count(QStringLiteral("started")), 3);
}

TEST_F(HTTPRequestLifecycle, CancelWhileTheBodyArrivesFailsOnceWithCode4)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->takeData = true;
    bool cancelled = false;
    // The flag makes only the first data callback cancel, so any later callback cannot call cancel
    // again.
    delegate->onData = [&](VNHTTPRequest& r) {
        if (!cancelled) {
            cancelled = true;
            r.cancel();
        }
    };
    auto r = request(QStringLiteral("/stall"), delegate);
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return r->isFinished() && r->isCancelled(); }));
    drainMainThread();
    EXPECT_EQ(delegate->count(QStringLiteral("failed")), 1);
    EXPECT_EQ(delegate->count(QStringLiteral("failed 4")), 1);
    EXPECT_EQ(delegate->count(QStringLiteral("finished")), 0);
    // The bytes received must be a prefix of ten 's' bytes, so a body cut off anywhere still
    // passes.
    EXPECT_TRUE(QByteArray(10, 's').startsWith(delegate->received));
    // Cancelling what is over changes nothing.
    r->cancel();
    drainMainThread();
    EXPECT_EQ(delegate->count(QStringLiteral("failed")), 1);
}

// After clearDelegatesAndCancel the delegate hears nothing beyond "started" and neither block
// runs, yet the request still ends complete and cancelled, with the cancelled error code.
TEST_F(HTTPRequestLifecycle, ClearingDelegatesThenCancellingCallsNothingBack)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    int blocksRun = 0;
    auto r = request(QStringLiteral("/silent"), delegate);
    r->setCompletionBlock([&] { ++blocksRun; });
    r->setFailedBlock([&] { ++blocksRun; });
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->count(QStringLiteral("started")) == 1; }));
    r->clearDelegatesAndCancel();
    ASSERT_TRUE(waitUntil([&] { return r->isFinished(); }));
    drainMainThread();
    EXPECT_EQ(delegate->events(), QStringList { QStringLiteral("started") });
    EXPECT_EQ(blocksRun, 0);
    EXPECT_TRUE(r->isCancelled());
    EXPECT_TRUE(r->complete());
    EXPECT_EQ(r->error()->code, VNHTTPRequest::RequestCancelledErrorType);
}

// On the main thread, startSynchronous delivers every callback before it returns. The completion
// block reads the delegate's last event, which checks that the delegate hears before the block.
TEST_F(HTTPRequestLifecycle, SynchronousRunOnTheMainThreadCallsBackBeforeItReturns)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    QStringList order;
    auto r = request(QStringLiteral("/hello"), delegate);
    r->setStartedBlock([&] { order << QStringLiteral("started block"); });
    r->setCompletionBlock([&] {
        // The delegate hears first, then the block.
        order << delegate->events().last() + QStringLiteral(" block");
    });
    r->startSynchronous();
    EXPECT_EQ(delegate->events(), (QStringList { QStringLiteral("started"), QStringLiteral("headers"), QStringLiteral("finished") }));
    EXPECT_EQ(order, (QStringList { QStringLiteral("started block"), QStringLiteral("finished block") }));
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_EQ(r->responseString(), QStringLiteral("hello"));
    EXPECT_TRUE(r->isFinished());
    EXPECT_FALSE(r->isExecuting());
}

TEST_F(HTTPRequestLifecycle, AsynchronousCallbacksComeOnTheMainThreadInOrder)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto r = request(QStringLiteral("/hello"), delegate);
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->events(), (QStringList { QStringLiteral("started"), QStringLiteral("headers"), QStringLiteral("finished") }));
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->responseData(), "hello");
}

// The asserted expiry shows that the request holds no strong reference to its delegate. It must
// still finish with no error and with the whole body.
TEST_F(HTTPRequestLifecycle, ADelegateThatIsGoneIsNotCalled)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto r = request(QStringLiteral("/drip"), delegate);
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->count(QStringLiteral("started")) == 1; }));
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate.reset();
    ASSERT_TRUE(gone.expired());
    ASSERT_TRUE(waitUntil([&] { return r->isFinished(); }));
    drainMainThread();
    EXPECT_FALSE(r->error());
    EXPECT_EQ(r->responseData(), "0123456789");
}

// Each throwing request must fail with code 10 as its only event. A plain request afterwards must
// still finish, which shows the worker survives both throws.
TEST_F(HTTPRequestLifecycle, AnyExceptionInAStepFailsWithCode10AndTheThreadGoesOn)
{
    const std::vector<std::shared_ptr<VNHTTPRequest>> throwing {
        std::make_shared<ThrowingRequest<std::bad_alloc>>(QUrl(server.url(QStringLiteral("/hello")))),
        std::make_shared<ThrowingRequest<NotAnException>>(QUrl(server.url(QStringLiteral("/hello")))),
    };
    for (const auto& r : throwing) {
        auto delegate = std::make_shared<RecordingDelegate>();
        r->setDelegate(delegate);
        r->startAsynchronous();
        ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
        EXPECT_EQ(delegate->events(), QStringList { QStringLiteral("failed 10") });
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    auto after = request(QStringLiteral("/hello"), delegate);
    after->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->events().last(), QStringLiteral("finished"));
}

// A 401 whose challenge names no scheme must fail with code 7, with authenticationNeeded reading
// 1.
TEST_F(HTTPRequestLifecycle, ChallengeNamingNoSchemeFailsWithCode7)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto r = request(QStringLiteral("/status?code=401"), delegate);
    r->startAsynchronous();
    ASSERT_TRUE(waitUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->events().last(), QStringLiteral("failed 7"));
    EXPECT_EQ(r->authenticationNeeded(), 1);
}
