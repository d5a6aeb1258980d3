#pragma once

#include "RequestTestSupport.h"

#include <atomic>
#include <chrono>
#include <memory>

// The requests' clock, moved only by the test, for as long as it lives; the
// steady clock is back once it is gone. The shared bandwidth budget reads
// the same clock. It counts the requests' looks at it since it last moved:
// a status check looks two to four times (its throttling step looks too),
// so seven looks mean that a whole check has seen the new time.
class DrivenRequestClock {
public:
    using Clock = VNHTTPRequest::Clock;
    DrivenRequestClock()
    {
        m_state->now = Clock::now().time_since_epoch().count();
        VNHTTPRequest::setTimeSource([state = m_state] {
            // Counted before it reads: a look counted after a move sees it.
            ++state->looks;
            return Clock::time_point(Clock::duration(state->now.load()));
        });
    }
    ~DrivenRequestClock() { VNHTTPRequest::setTimeSource(nullptr); }
    DrivenRequestClock(const DrivenRequestClock&) = delete;
    DrivenRequestClock& operator=(const DrivenRequestClock&) = delete;

    void advance(std::chrono::milliseconds by)
    {
        m_state->now += std::chrono::duration_cast<Clock::duration>(by).count();
        m_state->looks = 0;
    }
    // Whether the request looked at the clock that often since it moved,
    // or finished (and looks no more).
    bool looked(int looks, const VNHTTPRequest& request) const
    {
        return waitUntil([&] { return m_state->looks.load() >= looks || request.isFinished(); });
    }

private:
    struct State {
        std::atomic<Clock::rep> now { 0 };
        std::atomic<int> looks { 0 };
    };
    // Shared with the time source, which a request may still call after
    // the test.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
