// The network tests wait for requests on the main thread; that wait must
// leave the processor to the requests (a 2-core machine runs them beside
// every other test).
#include "RequestTestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <time.h>

namespace {
std::chrono::nanoseconds threadProcessorTime()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
} // namespace

TEST(WaitUntil, SleepsInTheEventLoopAndSeesWhatOtherThreadsAndEventsDo)
{
    const auto before = threadProcessorTime();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitUntil([] { return false; }, std::chrono::milliseconds(800)));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(800));
    // A spinning wait burns about as much as it waits.
    EXPECT_LT(threadProcessorTime() - before, std::chrono::milliseconds(200));

    // A condition another thread makes true, and one an event makes true.
    std::atomic<bool> set { false };
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        set = true;
    });
    EXPECT_TRUE(waitUntil([&] { return set.load(); }, std::chrono::seconds(60)));
    other.join();
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }, std::chrono::seconds(60)));
}
