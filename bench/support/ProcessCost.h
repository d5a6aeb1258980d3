#pragma once

#include <sys/resource.h>

// What the process has cost the kernel and the processor so far, all its
// threads together (getrusage): page faults are counted beside the time,
// since where they are dear (a virtual machine) they can cost more than the
// work that caused them.
struct ProcessCost {
    long faults = 0;         // minor and major
    double cpuSeconds = 0.0; // user and system

    static ProcessCost now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        return {usage.ru_minflt + usage.ru_majflt, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
    }
    ProcessCost operator-(const ProcessCost& earlier) const
    {
        return {faults - earlier.faults, cpuSeconds - earlier.cpuSeconds};
    }
};
