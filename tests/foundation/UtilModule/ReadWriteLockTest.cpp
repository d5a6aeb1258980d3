#include "ReadWriteLock.h"

#include "FoundationLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using foundation_test::FoundationLogCapture;

namespace {
// The scheduler's state letter of one thread of this process ('R' running,
// 'S' asleep in the kernel, ...), from /proc.
char threadState(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks: the state follows the last ')'.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}
} // namespace

TEST(ReadWriteLock, SuccessfulCallsLogNothing)
{
    FoundationLogCapture log;
    auto lock = ReadWriteLock::create();
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->readLock());
    EXPECT_TRUE(lock->unlock());
    EXPECT_TRUE(lock->writeLock());
    EXPECT_TRUE(lock->unlock());
    lock.reset();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(ReadWriteLock, SecondWriteHoldOnOneThreadFailsWithTheErrorNumber)
{
    FoundationLogCapture log;
    auto lock = ReadWriteLock::create();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->writeLock());
    EXPECT_FALSE(lock->writeLock());
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    EXPECT_TRUE(line.startsWith("{ReadWriteLock.cpp writeLock() ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QString("}:ERR Acquire write lock failed with %1").arg(EDEADLK))) << line.toStdString();
    EXPECT_TRUE(lock->unlock());
}

TEST(ReadWriteLock, FailureLineIsFilteredLikeAnyErrorLine)
{
    FoundationLogCapture log(Debug::Level::MAX);
    auto lock = ReadWriteLock::create();
    ASSERT_TRUE(lock->writeLock());
    EXPECT_FALSE(lock->writeLock());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(lock->unlock());
}

TEST(ReadWriteLock, ReadersShareAndAWriterWaitsForBoth)
{
    auto lock = ReadWriteLock::create();
    ASSERT_TRUE(lock);

    std::promise<void> firstHolds, secondHolds, release;
    std::shared_future<void> releaseSignal = release.get_future().share();
    auto reader = [&](std::promise<void>& holds) {
        EXPECT_TRUE(lock->readLock());
        holds.set_value();
        releaseSignal.wait();
        EXPECT_TRUE(lock->unlock());
    };
    std::thread first(reader, std::ref(firstHolds));
    std::thread second(reader, std::ref(secondHolds));
    // Both readers hold the lock at the same time.
    firstHolds.get_future().wait();
    secondHolds.get_future().wait();

    // The writer must wait while the readers hold the lock: its thread goes
    // to sleep in the kernel inside writeLock() and holds nothing until the
    // readers let go. (Watched by the thread's state, not by a pause: a
    // broken lock would let the writer through however long we looked.)
    std::atomic<pid_t> writerThread { 0 };
    std::atomic<bool> writerHolds { false };
    std::thread writer([&] {
        writerThread = pid_t(syscall(SYS_gettid));
        EXPECT_TRUE(lock->writeLock());
        writerHolds = true;
        EXPECT_TRUE(lock->unlock());
    });
    const auto asleep = [&] {
        const pid_t tid = writerThread.load();
        return tid != 0 && threadState(tid) == 'S';
    };
    while (!asleep() && !writerHolds.load())
        std::this_thread::yield();
    EXPECT_FALSE(writerHolds.load()) << "the writer went in while two readers held the lock";
    release.set_value();
    first.join();
    second.join();
    writer.join();
    EXPECT_TRUE(writerHolds.load());
}
