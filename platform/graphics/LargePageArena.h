#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// Working memory of one large job (an encode's strips and row buffers),
// handed out in pieces from one anonymous mapping that lies on large-page
// bounds and asks for large pages. Where the system gives them, the whole
// of it faults in a few times instead of once per page: on a virtual
// machine each fault and page-table change is a trip to the host, dearer
// than the work on the page. Where it does not, the pages fault in one by
// one as before. Pieces stay until the arena goes; a piece the mapping
// cannot hold comes from the heap.
class LargePageArena {
public:
    // Room for `bytes` in pieces (each rounded up to a cache line).
    explicit LargePageArena(std::size_t bytes);
    ~LargePageArena();
    LargePageArena(const LargePageArena&) = delete;
    LargePageArena& operator=(const LargePageArena&) = delete;

    // `bytes` of uninitialised memory, cache-line aligned; null when there
    // is no memory. Not for several threads at once.
    unsigned char* take(std::size_t bytes);
    // What the mapping can still hand out (none without a mapping: every
    // piece then comes from the heap), and its whole length, which counts
    // as memory in use however little of it was handed out.
    std::size_t room() const { return m_length - m_used; }
    std::size_t length() const { return m_length; }
    // Takes every piece back: they are handed out again from the start,
    // over memory already mapped.
    void clear();

private:
    unsigned char* m_base = nullptr;
    std::size_t m_length = 0;
    std::size_t m_used = 0;
    std::vector<std::unique_ptr<unsigned char[]>> m_fromHeap;
};

} // namespace platform
