/*
 * Runs a per-thread event loop over epoll, with one epoll set per named mode. The wake eventfd
 * sits in every set at id 0, and descriptor sources and timers are held by weak_ptr, so the loop
 * never keeps them alive. Other threads post work through perform() or, by serial, through
 * performOnLoop(); both queue under the process-wide registry lock and then write the eventfd.
 * runMode() repeats one pass: run queued work for the mode, fire due timers, wait on epoll until
 * the nearest timer or the deadline, then call ready handlers. Handlers and work always run
 * outside the lock.
 */
#include "RunLoop.h"

#include "RunLoopFdSource.h"
#include "RunLoopTimer.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <exception>
#include <map>

namespace platform {

// This is the mode that perform() without a mode list queues into.
const QString RunLoop::defaultMode = QStringLiteral("DefaultRunLoopMode");

struct RunLoop::Mode {
    int epfd = -1;
    // Keys are the ids handed out by addFdEntry, starting at 1. The same id is the epoll event's
    // data, and 0 is kept for the wake descriptor.
    std::map<quint64, std::weak_ptr<RunLoopFdSource>> fds;
    std::vector<std::weak_ptr<RunLoopTimer>> timers;
};

struct RunLoop::Private {
    int wakeFd = -1;
    std::map<QString, Mode> modes;
    struct Work {
        std::function<void()> work;
        QStringList modes;
    };
    // Filled by any thread and emptied by the owning thread in runMode, always under registryLock.
    std::deque<Work> performs;
    bool stopRequested = false;
    bool isMain = false;
    quint64 nextId = 1;
};

std::recursive_mutex& RunLoop::registryLock()
{
    // One lock for every loop and registration, recursive so that a thread already holding it can
    // call code that locks it again.
    static std::recursive_mutex lock;
    return lock;
}

namespace {
// The loops alive now, by serial (under the registry lock).
std::map<quint64, RunLoop*>& liveLoops()
{
    static std::map<quint64, RunLoop*> loops;
    return loops;
}
// Serials only grow, so a serial kept after its loop died finds nothing in liveLoops instead of a
// newer loop.
quint64 nextLoopSerial = 1;

// Work of a loop ends in the loop: an exception from it (an allocation
// failure, say) would otherwise end the thread and every request on it.
template <typename F>
void runGuarded(const char* what, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        // The failed work is dropped and the loop carries on with the next item.
        qWarning("An exception left %s on a run loop: %s", what, e.what());
    } catch (...) {
        qWarning("An exception left %s on a run loop", what);
    }
}
} // namespace

bool RunLoop::performOnLoop(quint64 serial, std::function<void()> work, const QStringList& modes)
{
    // The registry lock is held across the lookup, the push and the wake. The destructor takes the
    // same lock, so the loop cannot be freed in between; a loop already gone answers false.
    std::lock_guard lock(registryLock());
    const auto it = liveLoops().find(serial);
    if (it == liveLoops().end())
        return false;
    it->second->d->performs.push_back({ std::move(work), modes });
    it->second->wakeUp();
    return true;
}

RunLoop::RunLoop()
    : d(std::make_unique<Private>())
    , m_thread(std::this_thread::get_id())
{
    // Non-blocking, so the drain in runMode stops once the counter is read instead of blocking.
    d->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::lock_guard lock(registryLock());
    m_serial = nextLoopSerial++;
    liveLoops()[m_serial] = this;
}

RunLoop::~RunLoop()
{
    std::lock_guard lock(registryLock());
    liveLoops().erase(m_serial);
    // Sources and timers may outlive the loop, so this loop's registrations are removed from each
    // live one before the loop's descriptors close.
    for (auto& [name, m] : d->modes) {
        for (auto& [id, weak] : m.fds) {
            if (auto source = weak.lock()) {
                auto& regs = source->m_registrations;
                regs.erase(std::remove_if(regs.begin(), regs.end(),
                               [this](const auto& r) { return r.loop == this; }),
                    regs.end());
            }
        }
        for (auto& weak : m.timers) {
            if (auto timer = weak.lock()) {
                auto& regs = timer->m_registrations;
                regs.erase(std::remove_if(regs.begin(), regs.end(),
                               [this](const auto& r) { return r.loop == this; }),
                    regs.end());
            }
        }
        ::close(m.epfd);
    }
    ::close(d->wakeFd);
}

static bool onQtMainThread()
{
    // With no QCoreApplication there is no Qt main thread, and this answers false.
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

RunLoop& RunLoop::main()
{
    // Made once and kept for the process: the main thread's loop outlives
    // every object that may still post work to it at exit.
    static RunLoop* loop = [] {
        auto* l = new RunLoop();
        l->d->isMain = true;
        return l;
    }();
    return *loop;
}

RunLoop& RunLoop::current()
{
    if (onQtMainThread())
        return main();
    // Threads other than Qt's main thread each get their own loop, made on first use and destroyed
    // when the thread exits.
    thread_local std::unique_ptr<RunLoop> loop;
    if (!loop)
        loop.reset(new RunLoop());
    return *loop;
}

bool RunLoop::isCurrent() const
{
    // Without a QCoreApplication, the main loop belongs to the thread that first called main(),
    // which is where m_thread was recorded.
    if (d->isMain)
        return onQtMainThread() || (!QCoreApplication::instance() && std::this_thread::get_id() == m_thread);
    return std::this_thread::get_id() == m_thread;
}

RunLoop::Mode& RunLoop::mode(const QString& name)
{
    std::lock_guard lock(registryLock());
    auto it = d->modes.find(name);
    if (it != d->modes.end())
        return it->second;
    // Modes are made lazily. Each new epoll set gets the shared wake descriptor, so one wakeUp
    // interrupts a wait in whatever mode is running.
    Mode& m = d->modes[name];
    m.epfd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.u64 = 0; // the wake descriptor
    ::epoll_ctl(m.epfd, EPOLL_CTL_ADD, d->wakeFd, &ev);
    return m;
}

quint64 RunLoop::addFdEntry(const QString& name, std::weak_ptr<RunLoopFdSource> source)
{
    const quint64 id = d->nextId++;
    // runMode looks up the epoll event's data in fds, so the descriptor has to be added to
    // modeDescriptor(name) with this id as its data.
    mode(name).fds[id] = std::move(source);
    return id;
}

void RunLoop::removeFdEntry(const QString& name, quint64 id)
{
    mode(name).fds.erase(id);
}

void RunLoop::addTimerEntry(const QString& name, std::weak_ptr<RunLoopTimer> timer)
{
    mode(name).timers.push_back(std::move(timer));
}

void RunLoop::removeTimerEntry(const QString& name, const RunLoopTimer* timer)
{
    // This also drops timers that have already expired, along with the one asked for.
    std::erase_if(mode(name).timers, [timer](auto& w) { auto t = w.lock(); return !t || t.get() == timer; });
}

int RunLoop::modeDescriptor(const QString& name)
{
    return mode(name).epfd;
}

void RunLoop::wakeUp()
{
    quint64 one = 1;
    // Adding 1 to the eventfd counter makes every mode's epoll set readable until runMode drains
    // it.
    [[maybe_unused]] auto n = ::write(d->wakeFd, &one, sizeof one);
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(registryLock());
        // runMode clears the flag when it returns Stopped. A stop asked while no run is in
        // progress makes the next runMode return at once.
        d->stopRequested = true;
    }
    wakeUp();
}

void RunLoop::perform(std::function<void()> work, bool wait)
{
    perform(std::move(work), QStringList { defaultMode }, wait);
}

void RunLoop::perform(std::function<void()> work, const QStringList& modes, bool wait)
{
    // Waiting for its own loop on the loop's own thread would never end, because only this thread
    // empties the queue, so the work runs immediately.
    if (wait && isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    if (wait) {
        // The promise is fulfilled only after the work has run on the loop's thread in one of the
        // given modes. Until a run of such a mode happens, the caller stays blocked.
        work = [inner = std::move(work), &done] {
            inner();
            done.set_value();
        };
    }
    {
        std::lock_guard lock(registryLock());
        d->performs.push_back({ std::move(work), modes });
    }
    wakeUp();
    if (wait)
        finished.wait();
}

std::optional<RunLoop::Clock::duration> RunLoop::timeToNextTimer(const QString& name)
{
    std::lock_guard lock(registryLock());
    auto it = d->modes.find(name);
    if (it == d->modes.end())
        return std::nullopt;
    std::optional<Clock::time_point> next;
    for (auto& weak : it->second.timers) {
        if (auto timer = weak.lock(); timer && timer->m_valid) {
            if (!next || timer->m_fireDate < *next)
                next = timer->m_fireDate;
        }
    }
    if (!next)
        return std::nullopt;
    // An overdue timer answers zero, not a negative time. nullopt means the mode is unknown or has
    // no valid timer.
    return std::max(Clock::duration::zero(), *next - Clock::now());
}

RunLoop::RunResult RunLoop::runMode(const QString& name, Clock::duration timeout, bool returnAfterSourceHandled)
{
    // Timeouts beyond about a century mean "no deadline", which keeps now() + timeout from
    // overflowing when a caller passes the duration's maximum.
    const auto deadline = timeout > std::chrono::hours(24 * 365 * 100) ? Clock::time_point::max() : Clock::now() + timeout;
    const int epfd = mode(name).epfd;
    bool handledAny = false;
    for (;;) {
        // Deferred work first: it was asked for before anything now ready.
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(registryLock());
            if (d->stopRequested) {
                d->stopRequested = false;
                return RunResult::Stopped;
            }
            for (auto it = d->performs.begin(); it != d->performs.end();) {
                // Work queued for other modes stays queued, in its order, for a run of those
                // modes.
                if (it->modes.contains(name)) {
                    work.push_back(std::move(it->work));
                    it = d->performs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // The lock is released before running, so other threads can queue more work while this
        // runs.
        for (auto& w : work)
            runGuarded("deferred work", w);
        handledAny = handledAny || !work.empty();

        // Timers that are due.
        std::vector<std::shared_ptr<RunLoopTimer>> timers;
        std::optional<Clock::time_point> nextTimer;
        bool hasSources = false;
        {
            std::lock_guard lock(registryLock());
            Mode& m = d->modes[name];
            // Entries whose timer or source was destroyed are pruned here, since the loop holds
            // only weak references.
            std::erase_if(m.timers, [](auto& w) { return w.expired(); });
            std::erase_if(m.fds, [](auto& entry) { return entry.second.expired(); });
            for (auto& weak : m.timers)
                if (auto t = weak.lock())
                    timers.push_back(t);
            // A mode with no sources, no timers and no queued work has nothing to wait for, so the
            // run ends as Finished instead of blocking.
            hasSources = !m.fds.empty() || !m.timers.empty()
                || std::any_of(d->performs.begin(), d->performs.end(), [&](const Private::Work& w) { return w.modes.contains(name); });
        }
        const auto now = Clock::now();
        for (auto& t : timers) {
            runGuarded("a timer", [&] {
                if (t->fireIfDue(now))
                    handledAny = true;
            });
        }
        // The dates are read after firing, so the wait uses what each timer's fireIfDue left, and
        // invalidated timers are skipped.
        for (auto& t : timers) {
            std::lock_guard lock(registryLock());
            if (t->m_valid && (!nextTimer || t->m_fireDate < *nextTimer))
                nextTimer = t->m_fireDate;
        }
        timers.clear();
        // Work or a timer handled, and the caller asked to return: the
        // descriptors that are ready now are still handled, without waiting.
        // Otherwise work that keeps asking for more work (a long job done in
        // steps) would hold every descriptor of the loop off for as long as
        // it runs.
        const bool lastLook = handledAny && returnAfterSourceHandled;
        if (!hasSources && !handledAny)
            return RunResult::Finished;

        auto waitUntil = deadline;
        if (nextTimer && *nextTimer < waitUntil)
            waitUntil = *nextTimer;
        const auto now2 = Clock::now();
        int waitMs = 0;
        if (lastLook)
            waitMs = 0;
        else if (waitUntil == Clock::time_point::max())
            waitMs = -1;
        else if (waitUntil > now2)
            waitMs = int(std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(waitUntil - now2).count(), 1 << 30));

        epoll_event events[32];
        int n = ::epoll_wait(epfd, events, 32, waitMs);
        // Other epoll failures count as nothing ready. With EINTR, n stays negative and the pass
        // simply repeats.
        if (n < 0 && errno != EINTR)
            n = 0;
        for (int i = 0; i < n; ++i) {
            const quint64 id = events[i].data.u64;
            if (id == 0) {
                quint64 count;
                // The wake only makes the loop go round again to pick up queued work or a stop, so
                // the counter is emptied and nothing else is done.
                while (::read(d->wakeFd, &count, sizeof count) > 0) { }
                continue;
            }
            std::shared_ptr<RunLoopFdSource> source;
            int ready = 0;
            RunLoopFdSource::Handler handler;
            {
                std::lock_guard lock(registryLock());
                auto& fds = d->modes[name].fds;
                auto it = fds.find(id);
                // A source removed since epoll_wait returned is skipped, even though its event was
                // already collected.
                if (it == fds.end())
                    continue;
                source = it->second.lock();
                if (!source)
                    continue;
                const int interest = source->m_interest;
                const auto e = events[i].events;
                if (e & EPOLLIN)
                    ready |= RunLoopFdSource::Readable;
                if (e & EPOLLOUT)
                    ready |= RunLoopFdSource::Writable;
                // An error or hang-up is reported as whatever the source asked for, so its handler
                // finds the failure through its own read or write.
                if (e & (EPOLLERR | EPOLLHUP))
                    ready |= interest;
                ready &= interest;
                // The copy lets the handler run outside the lock, even if it unregisters its own
                // source.
                handler = source->m_handler; // survives the source dropping it
            }
            if (!ready || !handler)
                continue;
            runGuarded("a descriptor's handler", [&] { handler(ready); });
            handledAny = true;
            // The wake descriptor or another source may be ready too; with
            // one source handled the caller asked to return.
            if (returnAfterSourceHandled && !lastLook)
                return RunResult::HandledSource;
        }
        // In the last-look case, every descriptor that was ready has now been handled.
        if (lastLook)
            return RunResult::HandledSource;
        if (Clock::now() >= deadline)
            return handledAny && returnAfterSourceHandled ? RunResult::HandledSource : RunResult::TimedOut;
    }
}

} // namespace platform
