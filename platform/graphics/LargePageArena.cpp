/*
 * Hands out memory by moving an offset through one mapping that starts on a 2 MiB bound, with each
 * request rounded up to 64 bytes; requests that no longer fit come from the heap and are kept
 * until clear() or destruction.
 */
#include "LargePageArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t LargePage = std::size_t(2) << 20;
constexpr std::size_t CacheLine = 64;

std::size_t roundUp(std::size_t bytes, std::size_t unit)
{
    // Rounds up to a whole unit, e.g. 100 bytes in 64-byte units: (100 + 63) / 64 * 64 = 128.
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

LargePageArena::LargePageArena(std::size_t bytes)
{
    const std::size_t length = roundUp(bytes, LargePage);
    // Zero bytes maps nothing, so every take() goes to the heap.
    if (length == 0)
        return;
    // A large page more than asked for, so that a large-page bound lies
    // inside; what lies outside the bounds goes back at once.
    void* reserved = mmap(nullptr, length + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return;
    auto* start = static_cast<unsigned char*>(reserved);
    auto* aligned = reinterpret_cast<unsigned char*>(roundUp(reinterpret_cast<std::uintptr_t>(start), LargePage));
    if (aligned > start)
        munmap(start, std::size_t(aligned - start));
    // Unmaps the tail past aligned + length, whose size is (aligned - start) spare bytes of the
    // extra large page.
    munmap(aligned + length, std::size_t(start + length + LargePage - (aligned + length)));
    madvise(aligned, length, MADV_HUGEPAGE); // a hint; small pages work too, with more faults
    m_base = aligned;
    m_length = length;
}

LargePageArena::~LargePageArena()
{
    if (m_base)
        munmap(m_base, m_length);
}

void LargePageArena::clear()
{
    m_used = 0;
    m_fromHeap.clear();
}

unsigned char* LargePageArena::take(std::size_t bytes)
{
    bytes = roundUp(bytes, CacheLine);
    // Compares against the remaining room rather than m_used + bytes, which cannot overflow
    // because m_used never exceeds m_length.
    if (m_base && bytes <= m_length - m_used) {
        unsigned char* piece = m_base + m_used;
        m_used += bytes;
        return piece;
    }
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[bytes]);
    if (!piece)
        return nullptr;
    try {
        m_fromHeap.push_back(std::move(piece));
    } catch (const std::bad_alloc&) {
        // The unique_ptr frees the piece that could not be recorded.
        return nullptr;
    }
    return m_fromHeap.back().get();
}

} // namespace platform
