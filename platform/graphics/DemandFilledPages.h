#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

// Memory of a given size whose pages are filled from a source only when
// something first reads them, and given back to the system once reading
// has moved well past them. Data that is read once from front to back (a
// picture's compressed data as it inflates in one call) is then held a few
// hundred kilobytes at a time instead of whole. A page read again after it
// went is filled again, so the data reads right in any order; front to
// back is only the cheapest.
//
// A thread of its own fills the pages: the system stops a read that meets
// a missing page and tells that thread (a user fault), which fills a piece
// of pages from there on and lets the read go on. Where the system offers
// no such faults (an older kernel, a sandbox that forbids them), make()
// gives null and the caller holds the data whole, as before.
class DemandFilledPages {
public:
    // Fills `bytes` bytes at `offset` of the data into `into`, false when
    // the source cannot give them (they then read as zeros, and failed()
    // says so). Called on the filling thread, one call at a time, while
    // the reader waits for the page; it must not throw.
    using Fill = std::function<bool(std::uint64_t offset, std::uint8_t* into, std::size_t bytes)>;

    // Null when the system cannot fill pages on demand, or there is no
    // memory or thread for it.
    static std::unique_ptr<DemandFilledPages> make(std::uint64_t size, Fill fill);

    ~DemandFilledPages();
    DemandFilledPages(const DemandFilledPages&) = delete;
    DemandFilledPages& operator=(const DemandFilledPages&) = delete;

    const std::uint8_t* data() const { return m_base; }
    std::uint64_t size() const { return m_size; }
    // Whether a fill failed, or the filling stopped early (the pages not
    // filled by then read as zeros).
    bool failed() const { return m_failed.load(); }
    // The most bytes held at once so far.
    std::uint64_t mostHeld() const { return m_mostHeld.load(); }

private:
    DemandFilledPages() = default;
    void serve();
    void serveFault(std::uint64_t address);
    void releaseBehind(std::size_t page);
    void giveUp();

    std::uint8_t* m_base = nullptr;
    std::uint64_t m_size = 0;
    std::size_t m_mapped = 0;
    std::size_t m_pageBytes = 0;
    int m_faults = -1; // the user fault descriptor
    int m_stop = -1;   // an event descriptor that ends the filling thread
    Fill m_fill;
    // Only the filling thread touches these once it runs.
    std::vector<bool> m_present;
    std::vector<std::uint8_t> m_piece;
    std::size_t m_releasedBelow = 0;
    std::size_t m_held = 0; // pages
    std::atomic<bool> m_failed{false};
    std::atomic<std::uint64_t> m_mostHeld{0};
    std::thread m_thread;
};

} // namespace platform
