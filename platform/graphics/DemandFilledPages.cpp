#include "DemandFilledPages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// A fault fills this much from the page it met on: a few dozen stops for a
// picture's worth of data, each a pair of switches between threads.
constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
// Pages this far behind the furthest fault stay: a reader that looks a
// little way back (a bit buffer's last word) finds them still there.
constexpr std::size_t kKeptBehindBytes = std::size_t(64) << 10;
// A copy the system asks to try again (the mapping changing under it) is
// tried this many times before the filling gives up.
constexpr int kCopyTries = 8;

int openUserFaults()
{
#if defined(SYS_userfaultfd) && defined(UFFD_USER_MODE_ONLY)
    // Faults of the program's own code only: what an unprivileged process
    // may ask for. Not blocking: the system polls such a descriptor only
    // then (a fault may be taken back between the poll and the read).
    const int fd = int(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
    if (fd < 0)
        return -1;
    uffdio_api api{};
    api.api = UFFD_API;
    if (ioctl(fd, UFFDIO_API, &api) != 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    return -1;
#endif
}

} // namespace

std::unique_ptr<DemandFilledPages> DemandFilledPages::make(std::uint64_t size, Fill fill)
{
    if (size == 0 || size > std::numeric_limits<std::size_t>::max() / 2 || !fill)
        return nullptr;
    std::unique_ptr<DemandFilledPages> pages(new (std::nothrow) DemandFilledPages);
    if (!pages)
        return nullptr;
    pages->m_pageBytes = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t page = pages->m_pageBytes;
    pages->m_size = size;
    pages->m_mapped = (std::size_t(size) + page - 1) / page * page;
    try {
        pages->m_fill = std::move(fill);
        pages->m_present.assign(pages->m_mapped / page, false);
        pages->m_piece.resize(kPieceBytes);
    } catch (...) {
        return nullptr;
    }
    void* at = mmap(nullptr, pages->m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return nullptr;
    pages->m_base = static_cast<std::uint8_t*>(at);
    pages->m_faults = openUserFaults();
    if (pages->m_faults < 0)
        return nullptr;
    uffdio_register area{};
    area.range.start = reinterpret_cast<std::uintptr_t>(pages->m_base);
    area.range.len = pages->m_mapped;
    area.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (ioctl(pages->m_faults, UFFDIO_REGISTER, &area) != 0)
        return nullptr;
    pages->m_stop = eventfd(0, EFD_CLOEXEC);
    if (pages->m_stop < 0)
        return nullptr;
    try {
        pages->m_thread = std::thread([p = pages.get()] { p->serve(); });
    } catch (...) {
        return nullptr;
    }
    return pages;
}

DemandFilledPages::~DemandFilledPages()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        if (write(m_stop, &one, sizeof one) == ssize_t(sizeof one))
            m_thread.join();
        else
            m_thread.detach(); // cannot happen with a counter of 1; never left joinable
    }
    if (m_stop >= 0)
        close(m_stop);
    if (m_faults >= 0)
        close(m_faults);
    if (m_base)
        munmap(m_base, m_mapped);
}

void DemandFilledPages::serve()
{
    // Runs until the owner goes: each turn waits for a fault or the stop.
    for (;;) {
        pollfd waits[2] = {{m_faults, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            giveUp();
            return;
        }
        if (waits[1].revents != 0)
            return;
        if ((waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            giveUp();
            return;
        }
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        uffd_msg message{};
        const ssize_t got = read(m_faults, &message, sizeof message);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got != ssize_t(sizeof message)) {
            giveUp();
            return;
        }
        if (message.event == UFFD_EVENT_PAGEFAULT)
            serveFault(message.arg.pagefault.address);
        if (m_faults < 0)
            return;
    }
}

void DemandFilledPages::serveFault(std::uint64_t address)
{
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(m_base);
    if (address < base || address >= base + m_mapped)
        return; // not ours: cannot be, the descriptor watches our pages alone
    const std::size_t first = std::size_t(address - base) / m_pageBytes;
    const std::size_t most = kPieceBytes / m_pageBytes;
    std::size_t end = first;
    while (end < m_present.size() && end - first < most && !m_present[end])
        ++end;
    if (end == first) {
        // Filled since the fault was told: the reader only needs waking.
        uffdio_range range{};
        range.start = base + first * m_pageBytes;
        range.len = m_pageBytes;
        ioctl(m_faults, UFFDIO_WAKE, &range);
        return;
    }
    const std::size_t offset = first * m_pageBytes;
    const std::size_t bytes = (end - first) * m_pageBytes;
    const std::size_t data = std::size_t(std::min<std::uint64_t>(bytes, m_size - offset));
    bool filled = false;
    try {
        filled = m_fill(offset, m_piece.data(), data);
    } catch (...) {
        filled = false;
    }
    if (!filled) {
        m_failed = true;
        std::memset(m_piece.data(), 0, data);
    }
    std::memset(m_piece.data() + data, 0, bytes - data);
    uffdio_copy copy{};
    copy.dst = base + offset;
    copy.src = reinterpret_cast<std::uintptr_t>(m_piece.data());
    copy.len = bytes;
    int tries = 0;
    while (ioctl(m_faults, UFFDIO_COPY, &copy) != 0) {
        if (errno != EAGAIN || ++tries >= kCopyTries) {
            giveUp();
            return;
        }
        // Part may have gone in: the rest goes on from there.
        const std::uint64_t done = copy.copy > 0 ? std::uint64_t(copy.copy) : 0;
        copy.dst = base + offset + done;
        copy.src = reinterpret_cast<std::uintptr_t>(m_piece.data()) + done;
        copy.len = bytes - done;
        copy.copy = 0;
    }
    for (std::size_t i = first; i < end; ++i)
        m_present[i] = true;
    m_held += end - first;
    m_mostHeld = std::max<std::uint64_t>(m_mostHeld.load(), std::uint64_t(m_held) * m_pageBytes);
    releaseBehind(first);
}

// Gives the system back every page well behind the one a fault met on:
// whatever is read there again is filled again.
void DemandFilledPages::releaseBehind(std::size_t page)
{
    const std::size_t kept = kKeptBehindBytes / m_pageBytes;
    if (page <= kept)
        return;
    const std::size_t below = page - kept;
    std::size_t i = m_releasedBelow;
    while (i < below) {
        if (!m_present[i]) {
            ++i;
            continue;
        }
        std::size_t run = i;
        while (run < below && m_present[run])
            ++run;
        if (madvise(m_base + i * m_pageBytes, (run - i) * m_pageBytes, MADV_DONTNEED) == 0) {
            for (std::size_t j = i; j < run; ++j)
                m_present[j] = false;
            m_held -= run - i;
        }
        i = run;
    }
    m_releasedBelow = std::max(m_releasedBelow, below);
}

// The filling cannot go on: the descriptor closes, which lets every read
// that waits go on, and from then on the missing pages read as zeros.
void DemandFilledPages::giveUp()
{
    m_failed = true;
    close(m_faults);
    m_faults = -1;
}

} // namespace platform
