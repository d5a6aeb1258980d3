#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// How much more memory this process can really get, from what limits it
// now: the machine's memory, the address-space limit (less what is mapped
// already), and the memory control group it runs in (its limit less what
// the group uses, not counting file pages the system can drop). Read again
// on every call, cheaply (a few small files of /proc and /sys), because
// other programs and our own pictures change it all the time.
class MemoryBudget {
public:
    // What limits the process, in bytes; an absent value limits nothing.
    struct Readings {
        std::optional<std::uint64_t> physical;      // the machine's memory
        std::optional<std::uint64_t> addressLimit;  // RLIMIT_AS
        std::optional<std::uint64_t> mapped;        // the address space in use
        std::optional<std::uint64_t> groupLimit;    // the control group's limit
        std::optional<std::uint64_t> groupUsage;    // what the group uses, reclaimable file pages left out
    };

    // Reads the limits of this process. root (for tests) replaces "/" for
    // the /proc and /sys files; the address-space limit comes from the
    // system either way unless given.
    static Readings read(const QString& root = QStringLiteral("/"));

    // The most the undo history may hold: the smallest of its share of the
    // machine's memory (a quarter) and what it holds now plus what the
    // process can still get, less `reserve` for the edit at hand. Never
    // below zero.
    static std::uint64_t historyBudget(const Readings& readings, std::uint64_t held, std::uint64_t reserve);
    // The room the process has left, without the machine's share (none
    // known: the largest value).
    static std::uint64_t headroom(const Readings& readings);
};

} // namespace platform
