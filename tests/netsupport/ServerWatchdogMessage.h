#pragma once

#include <cstdint>

// What the test process tells its watchdog program, one message at a time.
struct ServerWatchdogMessage {
    // The most groups the watchdog holds at once.
    static constexpr int kMaximumGroups = 256;
    static constexpr int32_t kWatch = 1;
    static constexpr int32_t kForget = 2;

    int32_t operation; // kWatch or kForget
    int32_t group;
};
