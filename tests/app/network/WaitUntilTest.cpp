// The network tests wait for requests on the main thread; that wait must
// leave the processor to the requests (a 2-core machine runs them beside
// every other test).
#include "RequestTestSupport.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(WaitUntil, SleepsInTheEventLoopAndSeesWhatOtherThreadsAndEventsDo)
{
    // Between two looks at the condition the thread goes to sleep in the
    // event loop (the dispatcher says so before it blocks); a spinning wait
    // would look again and again without ever blocking.
    int looks = 0;
    int blocks = 0;
    const auto connection = QObject::connect(QAbstractEventDispatcher::instance(),
                                             &QAbstractEventDispatcher::aboutToBlock, [&] { ++blocks; });
    EXPECT_FALSE(waitUntil([&] { ++looks; return false; }, std::chrono::milliseconds(300)));
    QObject::disconnect(connection);
    EXPECT_GT(looks, 2) << "it looked again while it waited";
    EXPECT_GE(blocks, looks - 2) << looks << " looks at the condition, " << blocks << " sleeps";

    // A condition another thread makes true, and one an event makes true.
    std::atomic<bool> looked { false };
    std::atomic<bool> set { false };
    std::thread other([&] {
        while (!looked.load())
            std::this_thread::yield();
        set = true;
    });
    EXPECT_TRUE(waitUntil([&] { looked = true; return set.load(); }, std::chrono::seconds(60)));
    other.join();
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }, std::chrono::seconds(60)));
}
