/*
 * Counts the processors in this process's affinity mask, with 1 as the floor.
 */
#include "Processors.h"

#include <sched.h>

#include <algorithm>

namespace platform {

int Processors::available()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

} // namespace platform
