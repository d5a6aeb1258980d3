#pragma once

namespace platform {

// The processors this process may run on (its affinity, which a launcher
// such as taskset narrows), at least 1: how many threads a job that splits
// its work may keep busy.
class Processors {
public:
    Processors() = delete;

    static int available();
};

} // namespace platform
