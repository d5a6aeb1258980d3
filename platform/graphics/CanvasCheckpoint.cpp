#include "CanvasCheckpoint.h"

#include "CanvasBitmap.h"
#include "MemoryFileIO.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <new>

namespace platform {

namespace {

struct CheckpointMapping {
    void* address;
    std::size_t length;
};

void unmap(void* info)
{
    auto* mapping = static_cast<CheckpointMapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

// The data of a QImage is told apart by its serial number (the high half of
// the cache key): an address alone could be reused by a later bitmap.
qint64 serialOf(const QImage& image)
{
    return image.cacheKey() >> 32;
}

// From a page map entry of the live mapping: whether the page is a private
// copy made by a write. A page not present reads the file; a present file
// page is the file's. Anything else (a private copy, in memory or swapped
// out) was written.
bool isWrittenPage(std::uint64_t entry)
{
    constexpr std::uint64_t Present = std::uint64_t(1) << 63;
    constexpr std::uint64_t Swapped = std::uint64_t(1) << 62;
    constexpr std::uint64_t FileOrShared = std::uint64_t(1) << 61;
    return (entry & Swapped) || ((entry & Present) && !(entry & FileOrShared));
}

// Large pages of anonymous memory, where the system gives them.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
// A write smaller than this faults its pages in as it goes: a few faults
// cost less than the mappings prepareWrite() sets up.
constexpr std::size_t PreparedFrom = std::size_t(4) << 20;
// prepareWrite() copies in runs of at most this many bytes: a run's copy
// and the pages it replaces are mapped side by side for a moment, and a huge
// picture under an address-space limit has room for a run, not for a second
// picture.
constexpr std::size_t OwnRun = std::size_t(64) << 20;
// An undo lets go of the pages between runs this close together in the
// same call as the runs (they read the checkpoint's bytes, or are to): each
// call makes every processor running this process forget its page
// translations, which costs more than reading a few clean pages again.
constexpr std::size_t RevertGap = std::size_t(4) << 20;
// updateRanges() takes runs this close together with the bytes between
// them, for the same reason: copying them costs less than a call more.
constexpr std::size_t UpdateGap = std::size_t(256) << 10;

// The checkpoints that adopted a live bitmap, for prepareWrite().
std::mutex& adoptersLock()
{
    static std::mutex lock;
    return lock;
}
std::vector<CanvasCheckpoint*>& adopters()
{
    static std::vector<CanvasCheckpoint*> list;
    return list;
}

// Whether every page of [address, address + length) is mapped.
bool isMapped(const void* address, std::size_t length)
{
    const std::size_t page = pageSize();
    unsigned char resident[256];
    auto* at = static_cast<uchar*>(const_cast<void*>(address));
    for (std::size_t done = 0; done < length;) {
        const std::size_t bytes = std::min(length - done, sizeof resident * page);
        if (mincore(at + done, bytes, resident) != 0 && errno == ENOMEM)
            return false;
        done += bytes;
    }
    return true;
}

// The kernel's page map of this process: for every page of a mapping,
// whether it still is the file's page or a private copy made by a write.
int pagemapFile()
{
    static const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    return pagemap;
}

} // namespace

// A snapshot's mapping, shared between its image (which unmaps it when it
// goes, on whatever thread) and the checkpoint (which copies pages into it
// before writing them).
struct CanvasCheckpoint::Frozen {
    std::mutex lock;
    uchar* address = nullptr; // null once the image went
    std::size_t length = 0;
    // The memory file as the image's own descriptor (it may outlive the
    // checkpoint), -1 when none could be had: readSnapshotRows().
    int fd = -1;
    // The bytes of the pages willWrite() kept for the image, in one span.
    std::size_t keptFrom = SIZE_MAX;
    std::size_t keptTo = 0;
};

namespace {

// The snapshots alive (their Frozen), by their first pixel, for
// letGoOfRows().
std::mutex& snapshotsLock()
{
    static std::mutex lock;
    return lock;
}
std::map<const uchar*, std::weak_ptr<void>>& snapshotsAlive()
{
    static std::map<const uchar*, std::weak_ptr<void>> alive;
    return alive;
}

} // namespace

CanvasCheckpoint::~CanvasCheckpoint()
{
    if (m_adopted) {
        std::lock_guard<std::mutex> hold(adoptersLock());
        auto& list = adopters();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (m_view)
        munmap(m_view, rowBytes() * std::size_t(m_size.height()));
    if (m_fd >= 0)
        close(m_fd);
}

std::unique_ptr<CanvasCheckpoint> CanvasCheckpoint::takeCopy(const QImage& live)
{
    if (live.isNull())
        return nullptr;
    std::unique_ptr<CanvasCheckpoint> checkpoint(new (std::nothrow) CanvasCheckpoint);
    if (!checkpoint)
        return nullptr;
    checkpoint->m_copy = CanvasBitmap::copy(live);
    if (checkpoint->m_copy.isNull())
        return nullptr;
    checkpoint->m_size = live.size();
    return checkpoint;
}

std::unique_ptr<CanvasCheckpoint> CanvasCheckpoint::take(QImage& live)
{
    if (live.isNull() || !CanvasBitmap::convert(live))
        return nullptr;
    std::unique_ptr<CanvasCheckpoint> checkpoint(new (std::nothrow) CanvasCheckpoint);
    if (!checkpoint)
        return nullptr;
    checkpoint->m_size = live.size();
    const int fd = memfd_create("velumo-canvas", MFD_CLOEXEC);
    if (fd < 0)
        return takeCopy(live);
    checkpoint->m_fd = fd;
    const std::size_t rowBytes = checkpoint->rowBytes();
    const std::size_t total = rowBytes * std::size_t(live.height());
    if (ftruncate(fd, off_t(total)) != 0 || !checkpoint->updateRows(live, 0, live.height()))
        return takeCopy(live);
    void* view = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return takeCopy(live);
    checkpoint->m_view = static_cast<uchar*>(view);
    QImage shared = checkpoint->mapLive();
    if (shared.isNull())
        return takeCopy(live);
    shared.setDotsPerMeterX(live.dotsPerMeterX());
    shared.setDotsPerMeterY(live.dotsPerMeterY());
    live = shared;
    checkpoint->m_live = live.constBits();
    checkpoint->m_liveSerial = serialOf(live);
    return checkpoint;
}

std::unique_ptr<CanvasCheckpoint> CanvasCheckpoint::adopt(QImage& live)
{
    std::unique_ptr<CanvasCheckpoint> checkpoint(new (std::nothrow) CanvasCheckpoint);
    if (!checkpoint)
        return nullptr;
    const std::size_t total = std::size_t(live.width()) * 4 * std::size_t(live.height());
    // The checkpoint's view of the file comes first: without room for it
    // the bitmap stays as it was, and a plain copy is tried.
    const int fd = CanvasBitmap::sharableFile(live);
    void* view = fd >= 0 && live.isDetached()
        ? mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
        : MAP_FAILED;
    if (fd >= 0)
        close(fd);
    if (view == MAP_FAILED)
        return takeCopy(live);
    // The bitmap becomes a private mapping of its file where it lies, so
    // adopting costs the address space of the view alone, not a second
    // mapping of the picture beside the first.
    bool remapped = false;
    const int own = CanvasBitmap::releaseFile(live, &remapped);
    if (own < 0) {
        munmap(view, total);
        return takeCopy(live);
    }
    checkpoint->m_fd = own;
    checkpoint->m_adopted = true;
    checkpoint->m_size = live.size();
    checkpoint->m_view = static_cast<uchar*>(view);
#ifdef MADV_POPULATE_READ
    // A new mapping shows the file's pages at once, as the old one did: one
    // call rather than a fault whenever the view first shows a part of it.
    // A hint; the kernel copies nothing for it.
    if (remapped)
        madvise(const_cast<uchar*>(live.constBits()), total, MADV_POPULATE_READ);
#endif
    // From now on only the checkpoint writes the file.
    checkpoint->m_live = live.constBits();
    checkpoint->m_liveSerial = serialOf(live);
    try {
        std::lock_guard<std::mutex> hold(adoptersLock());
        adopters().push_back(checkpoint.get());
    } catch (const std::bad_alloc&) {
        // Not found by prepareWrite(): its writes fault page by page.
    }
    return checkpoint;
}

bool CanvasCheckpoint::prepareWrite(const QImage& live, const QRect& rect)
{
    if (live.isNull())
        return false;
    const QRect r = rect.intersected(live.rect());
    // A narrow rectangle writes a few pages of each row: making whole rows
    // live's own would copy far more than it writes.
    if (r.isEmpty() || std::size_t(r.width()) * 2 < std::size_t(live.width()))
        return false;
    std::lock_guard<std::mutex> hold(adoptersLock());
    for (CanvasCheckpoint* checkpoint : adopters()) {
        if (!checkpoint->m_live || checkpoint->m_live != live.constBits() || serialOf(live) != checkpoint->m_liveSerial
            || live.size() != checkpoint->m_size || std::size_t(live.bytesPerLine()) != checkpoint->rowBytes())
            continue;
        const std::size_t page = pageSize();
        const std::size_t rowBytes = checkpoint->rowBytes();
        const std::size_t length = (rowBytes * std::size_t(live.height()) + page - 1) / page * page;
        const std::size_t from = (std::size_t(r.top()) * rowBytes + std::size_t(r.left()) * 4) / page * page;
        const std::size_t to = std::min(
            length, (std::size_t(r.bottom()) * rowBytes + std::size_t(r.right() + 1) * 4 + page - 1) / page * page);
        if (to - from < PreparedFrom)
            return false;
        try {
            return checkpoint->prepareAdopted(from, to);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return false;
}

bool CanvasCheckpoint::prepareAdopted(std::size_t from, std::size_t to)
{
    // Runs already live's own stay as they are; the others go in runs that
    // end on large-page bounds of live's addresses, so that the large pages
    // of a copy land whole where they belong.
    std::vector<Range> gaps;
    std::size_t at = from;
    for (const Range& own : m_ownPages) {
        if (own.to <= at)
            continue;
        if (own.from >= to)
            break;
        if (own.from > at)
            gaps.push_back({at, own.from});
        at = std::max(at, own.to);
    }
    if (at < to)
        gaps.push_back({at, to});
    const auto base = reinterpret_cast<std::uintptr_t>(m_live);
    for (const Range& gap : gaps) {
        for (std::size_t a = gap.from; a < gap.to;) {
            const std::size_t b = std::min(gap.to, std::size_t((base + a) / kHugePageBytes * kHugePageBytes + OwnRun - base));
            if (!ownPages(a, b))
                return false;
            a = b;
        }
    }
    return true;
}

bool CanvasCheckpoint::ownPages(std::size_t from, std::size_t to)
{
    const std::size_t page = pageSize();
    uchar* live = const_cast<uchar*>(m_live);
    const std::size_t length = to - from;
    // The copy is made in anonymous memory laid out as live's addresses
    // are within a large page, its bounds rounded out to large pages: each
    // large page faults in once, and lands whole where live has one.
    const std::size_t head = (reinterpret_cast<std::uintptr_t>(live) + from) % kHugePageBytes;
    const std::size_t span = (head + length + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* reserved = mmap(nullptr, span + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return false;
    auto* start = static_cast<uchar*>(reserved);
    auto* aligned = reinterpret_cast<uchar*>((reinterpret_cast<std::uintptr_t>(start) + kHugePageBytes - 1) / kHugePageBytes
                                             * kHugePageBytes);
    if (aligned > start)
        munmap(start, std::size_t(aligned - start));
    if (start + span + kHugePageBytes > aligned + span)
        munmap(aligned + span, std::size_t(start + span + kHugePageBytes - (aligned + span)));
    madvise(aligned, span, MADV_HUGEPAGE); // a hint; small pages work too, with more faults
    uchar* copy = aligned + head;
    // The file's bytes come through the file, not the mapping: pages that
    // live does not show (since an undo) cost no fault. Then the pages live
    // wrote itself, which are in memory.
    bool copied = readAllAt(m_fd, copy, length, off_t(from));
    const int pagemap = pagemapFile();
    std::vector<std::uint64_t> entries(length / page);
    if (copied && pagemap >= 0
        && readAllAt(pagemap, reinterpret_cast<uchar*>(entries.data()), entries.size() * sizeof(std::uint64_t),
                     off_t((reinterpret_cast<std::uintptr_t>(live) + from) / page * sizeof(std::uint64_t)))) {
        for (std::size_t i = 0; i < entries.size();) {
            if (!isWrittenPage(entries[i])) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < entries.size() && isWrittenPage(entries[j]))
                ++j;
            std::memcpy(copy + i * page, live + from + i * page, (j - i) * page);
            i = j;
        }
    } else {
        // Which pages live wrote cannot be told: all of them come from live.
        std::memcpy(copy, live + from, length);
        copied = true;
    }
    // The copy takes the place of live's pages there in one step: no
    // moment without a mapping, and the same pixels before and after.
    if (!copied || mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, live + from) == MAP_FAILED) {
        // The kernel unmaps what lies at the target before it moves pages
        // there, and a move that fails after that leaves a hole in live:
        // the file is mapped there again and the copy, which holds live's
        // pixels, written in.
        if (copied && !isMapped(live + from, length)
            && mmap(live + from, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, m_fd, off_t(from))
                != MAP_FAILED) {
            std::memcpy(live + from, copy, length);
            forgetOwnPages(from, to);
        }
        munmap(aligned, span);
        return false;
    }
    if (head > 0)
        munmap(aligned, head);
    if (span > head + length)
        munmap(copy + length, span - head - length);
    const auto later = std::find_if(m_ownPages.begin(), m_ownPages.end(), [&](const Range& r) { return r.from > from; });
    m_ownPages.insert(later, Range{from, to});
    return true;
}

bool CanvasCheckpoint::giveBackOwnPages(const QImage& live)
{
    if (!adopts(live))
        return false;
    uchar* bits = const_cast<uchar*>(m_live);
    // Run by run, last first: each is a mapping of its own, and forgetting
    // one leaves the others where they are.
    while (!m_ownPages.empty()) {
        const Range run = m_ownPages.back();
        if (!mapFileOver(run.from, run.to)) {
            // A refused mapping may have taken the old one with it: the file,
            // which holds the same bytes, is mapped there once more; while
            // the old one stands, the run stays live's own.
            if (isMapped(bits + run.from, run.to - run.from) || !mapFileOver(run.from, run.to))
                return false;
        }
#ifdef MADV_POPULATE_READ
        // Shown at once, as after adopt(): the next repaint reads them
        // without a fault each. A hint.
        madvise(bits + run.from, run.to - run.from, MADV_POPULATE_READ);
#endif
    }
    return true;
}

std::size_t CanvasCheckpoint::ownBytes() const
{
    std::size_t bytes = 0;
    for (const Range& run : m_ownPages)
        bytes += run.to - run.from;
    return bytes;
}

bool CanvasCheckpoint::mapFileOver(std::size_t from, std::size_t to)
{
    uchar* at = const_cast<uchar*>(m_live) + from;
    if (mmap(at, to - from, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, m_fd, off_t(from)) == MAP_FAILED)
        return false;
    forgetOwnPages(from, to);
    return true;
}

void CanvasCheckpoint::forgetOwnPages(std::size_t from, std::size_t to)
{
    std::vector<Range> kept;
    kept.reserve(m_ownPages.size() + 1);
    for (const Range& own : m_ownPages) {
        if (own.to <= from || own.from >= to) {
            kept.push_back(own);
            continue;
        }
        if (own.from < from)
            kept.push_back({own.from, from});
        if (own.to > to)
            kept.push_back({to, own.to});
    }
    m_ownPages.swap(kept);
}

QImage CanvasCheckpoint::mapLive() const
{
    const std::size_t length = rowBytes() * std::size_t(m_size.height());
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, m_fd, 0);
    if (address == MAP_FAILED)
        return {};
    auto* mapping = new (std::nothrow) CheckpointMapping{address, length};
    if (!mapping) {
        munmap(address, length);
        return {};
    }
    QImage image(static_cast<uchar*>(address), m_size.width(), m_size.height(), qsizetype(rowBytes()),
                 CanvasBitmap::Format, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

bool CanvasCheckpoint::sharesWith(const QImage& live) const
{
    return m_fd >= 0 && !m_adopted && m_live && live.constBits() == m_live && serialOf(live) == m_liveSerial
        && live.size() == m_size;
}

bool CanvasCheckpoint::adopts(const QImage& live) const
{
    return m_fd >= 0 && m_adopted && m_live && live.constBits() == m_live && serialOf(live) == m_liveSerial
        && live.size() == m_size && std::size_t(live.bytesPerLine()) == rowBytes();
}

bool CanvasCheckpoint::writtenRanges(const QImage& live, std::vector<Range>& ranges) const
{
    ranges.clear();
    if (!sharesWith(live))
        return false;
    const int pagemap = pagemapFile();
    if (pagemap < 0)
        return false;
    const std::size_t page = pageSize();
    const std::size_t length = rowBytes() * std::size_t(m_size.height());
    const std::size_t pages = (length + page - 1) / page;
    const auto first = reinterpret_cast<std::uintptr_t>(m_live) / page;
    std::vector<std::uint64_t> entries(pages);
    if (!readAllAt(pagemap, reinterpret_cast<uchar*>(entries.data()), pages * sizeof(std::uint64_t),
                 off_t(first * sizeof(std::uint64_t))))
        return false;
    for (std::size_t i = 0; i < pages; ++i) {
        if (!isWrittenPage(entries[i]))
            continue;
        const std::size_t from = i * page;
        const std::size_t to = std::min(from + page, length);
        if (!ranges.empty() && ranges.back().to == from)
            ranges.back().to = to;
        else
            ranges.push_back({from, to});
    }
    return true;
}

std::vector<CanvasCheckpoint::Range> CanvasCheckpoint::pageRanges(const std::vector<QRect>& rects) const
{
    const std::size_t page = pageSize();
    const std::size_t rowBytes = this->rowBytes();
    const std::size_t length = rowBytes * std::size_t(m_size.height());
    // Side by side rectangles of the same rows (a row of tiles) make one:
    // a run per row of each, not of every tile.
    std::vector<QRect> joined;
    joined.reserve(rects.size());
    for (const QRect& rect : rects) {
        const QRect r = rect.intersected(QRect(QPoint(0, 0), m_size));
        if (r.isEmpty())
            continue;
        QRect* last = joined.empty() ? nullptr : &joined.back();
        if (last && last->top() == r.top() && last->bottom() == r.bottom() && r.left() <= last->right() + 1
            && r.right() >= last->left() - 1)
            *last = last->united(r);
        else
            joined.push_back(r);
    }
    std::vector<Range> runs;
    for (const QRect& r : joined) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const std::size_t row = std::size_t(y) * rowBytes;
            const std::size_t from = (row + std::size_t(r.left()) * 4) / page * page;
            const std::size_t to = (row + std::size_t(r.right() + 1) * 4 + page - 1) / page * page;
            runs.push_back({from, std::min(to, length)});
        }
    }
    const auto earlier = [](const Range& a, const Range& b) { return a.from < b.from; };
    if (!std::is_sorted(runs.begin(), runs.end(), earlier))
        std::sort(runs.begin(), runs.end(), earlier);
    std::vector<Range> merged;
    for (const Range& run : runs) {
        if (!merged.empty() && run.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, run.to);
        else
            merged.push_back(run);
    }
    return merged;
}

bool CanvasCheckpoint::pagesShared(const QImage& live, const std::vector<Range>& ranges) const
{
    if (!sharesWith(live))
        return false;
    const int pagemap = pagemapFile();
    if (pagemap < 0)
        return false;
    const std::size_t page = pageSize();
    const auto first = reinterpret_cast<std::uintptr_t>(m_live) / page;
    // Runs close together are read in one go; far apart, each on its own,
    // so the kernel walks only the page tables around them.
    constexpr std::size_t Gap = std::size_t(1) << 20;
    std::vector<std::uint64_t> entries;
    for (std::size_t i = 0; i < ranges.size();) {
        const std::size_t from = ranges[i].from / page;
        std::size_t j = i + 1;
        while (j < ranges.size() && ranges[j].from - ranges[j - 1].to <= Gap)
            ++j;
        const std::size_t to = (ranges[j - 1].to + page - 1) / page;
        entries.resize(to - from);
        if (!readAllAt(pagemap, reinterpret_cast<uchar*>(entries.data()), entries.size() * sizeof(std::uint64_t),
                     off_t((first + from) * sizeof(std::uint64_t))))
            return false;
        for (; i < j; ++i) {
            for (std::size_t p = ranges[i].from / page; p < (ranges[i].to + page - 1) / page; ++p) {
                if (isWrittenPage(entries[p - from]))
                    return false;
            }
        }
    }
    return true;
}

bool CanvasCheckpoint::writeAdopted(QImage& live, std::size_t from, std::size_t to, const uchar* bytes)
{
    const std::size_t length = rowBytes() * std::size_t(m_size.height());
    if (!adopts(live) || from >= to || to > length)
        return false;
    willWrite(from, to);
    if (!writeAllAt(m_fd, bytes, to - from, off_t(from)))
        return false;
    // A page live made its own no longer reads the file: it takes the
    // bytes too. Only this thread writes live, so no page becomes its own
    // between the look at the page map and the copy. The page map is read
    // a piece at a time into a buffer of its own: nothing here may fail
    // for memory once the file was written.
    const std::size_t page = pageSize();
    uchar* bits = const_cast<uchar*>(m_live);
    const int pagemap = pagemapFile();
    constexpr std::size_t Piece = 512;
    std::uint64_t entries[Piece];
    for (std::size_t first = from / page, end = (to + page - 1) / page; first < end;) {
        const std::size_t count = std::min(Piece, end - first);
        const bool known = pagemap >= 0
            && readAllAt(pagemap, reinterpret_cast<uchar*>(entries), count * sizeof(std::uint64_t),
                         off_t((reinterpret_cast<std::uintptr_t>(bits) / page + first) * sizeof(std::uint64_t)));
        // The runs prepareWrite() made live's own are anonymous memory,
        // its own whatever the page map says; where the page map cannot
        // be read, every page is taken as live's own.
        const auto own = [&](std::size_t p) {
            if (!known || isWrittenPage(entries[p - first]))
                return true;
            return std::any_of(m_ownPages.begin(), m_ownPages.end(),
                               [&](const Range& r) { return r.from < (p + 1) * page && r.to > p * page; });
        };
        for (std::size_t p = first; p < first + count;) {
            if (!own(p)) {
                ++p;
                continue;
            }
            std::size_t q = p + 1;
            while (q < first + count && own(q))
                ++q;
            const std::size_t a = std::max(from, p * page);
            const std::size_t b = std::min(to, q * page);
            std::memcpy(bits + a, bytes + (a - from), b - a);
            p = q;
        }
        first += count;
    }
    return true;
}

bool CanvasCheckpoint::updateRect(const QImage& live, const QRect& rect)
{
    if (live.size() != m_size || live.format() != CanvasBitmap::Format || !QRect(QPoint(0, 0), m_size).contains(rect))
        return false;
    uchar* bits = m_fd >= 0 ? m_view : m_copy.bits();
    if (!bits)
        return false;
    const std::size_t rowBytes = this->rowBytes();
    const std::size_t bytes = std::size_t(rect.width()) * 4;
    willWrite(std::size_t(rect.top()) * rowBytes + std::size_t(rect.left()) * 4,
              std::size_t(rect.bottom()) * rowBytes + std::size_t(rect.right() + 1) * 4);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memcpy(bits + std::size_t(y) * rowBytes + std::size_t(rect.left()) * 4,
                    live.constScanLine(y) + std::size_t(rect.left()) * 4, bytes);
    return true;
}

uchar* CanvasCheckpoint::sharedPixels(const QImage& live)
{
    return sharesWith(live) ? m_view : nullptr;
}

void CanvasCheckpoint::prepareView(std::size_t from, std::size_t to)
{
    const std::size_t length = rowBytes() * std::size_t(m_size.height());
    to = std::min(to, length);
    if (!m_view || from >= to)
        return;
    const std::size_t page = pageSize();
    from = from / page * page;
    to = std::min((to + page - 1) / page * page, (length + page - 1) / page * page);
    if (m_viewTo > m_viewFrom) {
        m_viewFrom = std::min(m_viewFrom, from);
        m_viewTo = std::max(m_viewTo, to);
    } else {
        m_viewFrom = from;
        m_viewTo = to;
    }
#ifdef MADV_POPULATE_WRITE
    // A hint: where the kernel lacks it, the pages fault in one by one.
    madvise(m_view + from, to - from, MADV_POPULATE_WRITE);
#endif
}

void CanvasCheckpoint::prepareView(const std::vector<Range>& ranges)
{
    // Runs close together go in one call: mapping a few pages between them
    // costs less than a call of its own. Runs further apart (the rows of a
    // narrow change on a wide picture) go each on its own, so that such a
    // change maps the pages it changed, not every row between them.
    constexpr std::size_t Gap = std::size_t(16) << 10;
    for (std::size_t i = 0; i < ranges.size();) {
        const std::size_t from = ranges[i].from;
        std::size_t to = ranges[i].to;
        for (++i; i < ranges.size() && ranges[i].from - to <= Gap; ++i)
            to = ranges[i].to;
        prepareView(from, to);
    }
}

void CanvasCheckpoint::prepareViewForReading(const std::vector<Range>& ranges) const
{
#ifdef MADV_POPULATE_READ
    if (!m_view || !m_adopted)
        return;
    const std::size_t page = pageSize();
    for (const Range& r : ranges) {
        const std::size_t from = r.from / page * page;
        if (r.to > from)
            madvise(m_view + from, r.to - from, MADV_POPULATE_READ);
    }
#else
    (void)ranges;
#endif
}

void CanvasCheckpoint::releaseView(std::size_t from, std::size_t to)
{
    const std::size_t page = pageSize();
    const std::size_t length = (rowBytes() * std::size_t(m_size.height()) + page - 1) / page * page;
    from = from / page * page;
    to = std::min((to + page - 1) / page * page, length);
    if (m_view && from < to)
        madvise(m_view + from, to - from, MADV_DONTNEED);
}

void CanvasCheckpoint::releaseView()
{
    // Only the page table entries go; the file keeps every page. An adopted
    // file is read and written anywhere without preparing: all of it goes.
    if (m_view && m_adopted)
        madvise(m_view, rowBytes() * std::size_t(m_size.height()), MADV_DONTNEED);
    else if (m_view && m_viewTo > m_viewFrom)
        madvise(m_view + m_viewFrom, m_viewTo - m_viewFrom, MADV_DONTNEED);
    m_viewFrom = m_viewTo = 0;
}

bool CanvasCheckpoint::updateRanges(QImage& live, const std::vector<Range>& ranges)
{
    if (!sharesWith(live) && !adopts(live))
        return false;
    std::vector<Range> runs;
    runs.reserve(ranges.size());
    for (const Range& r : ranges) {
        if (!runs.empty() && r.from <= runs.back().to + UpdateGap)
            runs.back().to = std::max(runs.back().to, r.to);
        else
            runs.push_back(r);
    }
    for (const Range& r : runs) {
        willWrite(r.from, r.to);
        std::memcpy(m_view + r.from, m_live + r.from, r.to - r.from);
    }
    // Only once the file holds every byte of a page may live's copy of it
    // go: exactly the pages copied, none beside them.
    dropLivePages(runs, 0);
    return true;
}

std::vector<CanvasCheckpoint::Range> CanvasCheckpoint::pagesBefore(std::vector<Range>& runs, std::size_t end) const
{
    const std::size_t page = pageSize();
    const std::size_t limit = end >= rowBytes() * std::size_t(m_size.height()) ? SIZE_MAX : end / page * page;
    std::size_t whole = 0;
    while (whole < runs.size() && runs[whole].to <= limit)
        ++whole;
    std::vector<Range> before(runs.begin(), runs.begin() + std::ptrdiff_t(whole));
    if (whole < runs.size() && runs[whole].from < limit) {
        before.push_back({runs[whole].from, limit});
        runs[whole].from = limit;
    }
    runs.erase(runs.begin(), runs.begin() + std::ptrdiff_t(whole));
    return before;
}

bool CanvasCheckpoint::revertRanges(QImage& live, const std::vector<Range>& ranges)
{
    if (!sharesWith(live))
        return false;
    dropLivePages(ranges, RevertGap);
    return true;
}

std::shared_ptr<const uchar> CanvasCheckpoint::moveAdoptedPages(QImage& live, std::size_t from, std::size_t to)
{
#ifdef MREMAP_DONTUNMAP
    const std::size_t page = pageSize();
    const std::size_t first = from / page * page;
    to = std::min((to + page - 1) / page * page, (rowBytes() * std::size_t(m_size.height()) + page - 1) / page * page);
    if (!adopts(live) || first >= to)
        return nullptr;
    const std::size_t length = to - first;
    // Made first: once the pages moved, nothing may fail.
    struct Moved {
        void* address = nullptr;
        std::size_t length = 0;
        ~Moved()
        {
            if (address)
                munmap(address, length);
        }
    };
    const auto holder = std::make_shared<Moved>();
    // A place of our own to move to, so that no other mapping can be
    // replaced there.
    void* place = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (place == MAP_FAILED)
        return nullptr;
    // The page table entries move, a mapping at a time (a run that
    // prepareWrite() made live's own is one of its own); live's range stays
    // mapped and reads the file again. A run of live's own memory reads
    // zeros once its pages left, until the file is mapped there again
    // (before anything reads it: only this thread writes live).
    struct Piece {
        std::size_t from;
        std::size_t to;
        bool own;
    };
    std::vector<Piece> pieces;
    std::size_t at = first;
    for (const Range& own : m_ownPages) {
        if (own.to <= at)
            continue;
        if (own.from >= to)
            break;
        if (own.from > at)
            pieces.push_back({at, own.from, false});
        pieces.push_back({std::max(at, own.from), std::min(to, own.to), true});
        at = std::min(to, own.to);
    }
    if (at < to)
        pieces.push_back({at, to, false});
    uchar* bits = const_cast<uchar*>(m_live);
    auto* target = static_cast<uchar*>(place);
    const auto moveBack = [&](std::size_t count) {
        // What moved comes back as it was, over whatever live reads there
        // now. A move the kernel refuses (perhaps after it unmapped live
        // there) leaves the pages where they went: live is mapped again and
        // their bytes copied in, so that it never keeps a hole.
        for (std::size_t i = count; i-- > 0;) {
            const Piece& p = pieces[i];
            const std::size_t bytes = p.to - p.from;
            if (mremap(target + (p.from - first), bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, bits + p.from)
                != MAP_FAILED)
                continue;
            if (!isMapped(bits + p.from, bytes)
                && mmap(bits + p.from, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, m_fd, off_t(p.from))
                    == MAP_FAILED)
                continue;
            // A run of live's own stays counted as its own: whether file or
            // anonymous memory lies there now, mapping the file over it is
            // what gives it back.
            std::memcpy(bits + p.from, target + (p.from - first), bytes);
        }
        munmap(place, length);
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const std::size_t bytes = p.to - p.from;
        if (mremap(bits + p.from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                   target + (p.from - first))
            == MAP_FAILED) {
            moveBack(i);
            return nullptr;
        }
        if (p.own
            && mmap(bits + p.from, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, m_fd, off_t(p.from))
                == MAP_FAILED) {
            moveBack(i + 1);
            return nullptr;
        }
    }
    forgetOwnPages(first, to);
    holder->address = place;
    holder->length = length;
    return std::shared_ptr<const uchar>(holder, static_cast<const uchar*>(place) + (from - first));
#else
    (void)live;
    (void)from;
    (void)to;
    return nullptr;
#endif
}

bool CanvasCheckpoint::revertAdopted(QImage& live, const std::vector<Range>& ranges)
{
    if (!adopts(live))
        return false;
    dropLivePages(ranges, RevertGap);
    return true;
}

void CanvasCheckpoint::dropLivePages(const std::vector<Range>& ranges, std::size_t gap)
{
    const std::size_t page = pageSize();
    for (std::size_t i = 0; i < ranges.size();) {
        const std::size_t from = ranges[i].from / page * page;
        std::size_t to = ranges[i].to;
        for (++i; i < ranges.size() && ranges[i].from - to < gap; ++i)
            to = ranges[i].to;
        to = (to + page - 1) / page * page;
        // Pages made live's own by prepareWrite() are anonymous memory,
        // which would read zeros once dropped: the file is mapped there
        // again instead (or, failing that, its bytes copied in).
        const bool own = std::any_of(m_ownPages.begin(), m_ownPages.end(),
                                     [&](const Range& r) { return r.from < to && r.to > from; });
        if (!own)
            madvise(const_cast<uchar*>(m_live) + from, to - from, MADV_DONTNEED);
        else if (!mapFileOver(from, to)) {
            // A refused mapping may have taken the old one with it: live is
            // mapped again first, then takes the file's bytes by copying.
            uchar* at = const_cast<uchar*>(m_live) + from;
            if (isMapped(at, to - from) || mapFileOver(from, to))
                readAllAt(m_fd, at, std::min(to, rowBytes() * std::size_t(m_size.height())) - from, off_t(from));
        }
    }
}

QImage CanvasCheckpoint::snapshot()
{
    if (!m_adopted || m_fd < 0)
        return {};
    const std::size_t length = rowBytes() * std::size_t(m_size.height());
    auto frozen = std::make_shared<Frozen>();
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, m_fd, 0);
    if (address == MAP_FAILED)
        return {};
    frozen->address = static_cast<uchar*>(address);
    frozen->length = length;
    frozen->fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    struct Holder {
        std::shared_ptr<Frozen> frozen;
    };
    auto* holder = new (std::nothrow) Holder{frozen};
    if (!holder) {
        munmap(address, length);
        if (frozen->fd >= 0)
            close(frozen->fd);
        return {};
    }
    const auto release = [](void* info) {
        auto* held = static_cast<Holder*>(info);
        {
            std::lock_guard<std::mutex> hold(snapshotsLock());
            snapshotsAlive().erase(held->frozen->address);
        }
        {
            std::lock_guard<std::mutex> hold(held->frozen->lock);
            munmap(held->frozen->address, held->frozen->length);
            held->frozen->address = nullptr;
            if (held->frozen->fd >= 0)
                close(held->frozen->fd);
            held->frozen->fd = -1;
        }
        delete held;
    };
    QImage image(static_cast<const uchar*>(address), m_size.width(), m_size.height(), qsizetype(rowBytes()),
                 CanvasBitmap::Format, release, holder);
    if (image.isNull()) {
        release(holder);
        return {};
    }
    // Snapshots that went are forgotten here, on the checkpoint's thread.
    m_frozen.erase(std::remove_if(m_frozen.begin(), m_frozen.end(),
                                  [](const std::shared_ptr<Frozen>& f) {
                                      std::lock_guard<std::mutex> hold(f->lock);
                                      return f->address == nullptr;
                                  }),
                   m_frozen.end());
    m_frozen.push_back(frozen);
    try {
        std::lock_guard<std::mutex> hold(snapshotsLock());
        snapshotsAlive()[frozen->address] = frozen;
    } catch (const std::bad_alloc&) {
        // Not known: its pages stay until it goes, which is all it costs.
    }
    return image;
}

std::shared_ptr<CanvasCheckpoint::Frozen> CanvasCheckpoint::frozenOf(const QImage& snapshot)
{
    std::lock_guard<std::mutex> hold(snapshotsLock());
    const auto alive = snapshotsAlive().find(snapshot.constBits());
    return alive == snapshotsAlive().end() ? nullptr : std::static_pointer_cast<Frozen>(alive->second.lock());
}

bool CanvasCheckpoint::readSnapshotRows(const QImage& snapshot, int from, int to, uchar* into)
{
    if (from < 0 || to > snapshot.height() || to < from)
        return false;
    const std::shared_ptr<Frozen> frozen = frozenOf(snapshot);
    if (!frozen || frozen->fd < 0)
        return false;
    const std::size_t rowBytes = std::size_t(snapshot.bytesPerLine());
    const std::size_t begin = std::size_t(from) * rowBytes;
    const std::size_t end = std::size_t(to) * rowBytes;
    // The caller holds the image, so neither its mapping nor the
    // descriptor goes meanwhile.
    const bool read = readAllAt(frozen->fd, into, end - begin, off_t(begin));
    // The checkpoint widens the kept span before it writes the file (see
    // willWrite()): a span that does not reach these bytes now did not when
    // the file was read, so the file still held the snapshot's bytes there.
    // Where it does reach them, the snapshot's own copies of the pages are
    // in its mapping, which always shows its moment.
    std::size_t keptFrom;
    std::size_t keptTo;
    {
        std::lock_guard<std::mutex> hold(frozen->lock);
        if (!frozen->address)
            return false;
        keptFrom = frozen->keptFrom;
        keptTo = frozen->keptTo;
    }
    if (!read) {
        keptFrom = begin;
        keptTo = end;
    }
    const std::size_t a = std::max(begin, keptFrom);
    const std::size_t b = std::min(end, keptTo);
    if (a < b)
        std::memcpy(into + (a - begin), frozen->address + a, b - a);
    return true;
}

void CanvasCheckpoint::letGoOfRows(const QImage& snapshot, int from, int to)
{
    const std::shared_ptr<Frozen> frozen = frozenOf(snapshot);
    if (!frozen || from < 0 || to <= from)
        return;
    const std::size_t page = pageSize();
    const std::size_t rowBytes = std::size_t(snapshot.bytesPerLine());
    std::lock_guard<std::mutex> hold(frozen->lock);
    if (!frozen->address)
        return;
    // The pages the rows reach (a page reaching rows not yet read reads the
    // same again); none that holds a copy the file lacks.
    const auto up = [page](std::size_t bytes) { return (bytes + page - 1) / page * page; };
    const std::size_t first = std::size_t(from) * rowBytes / page * page;
    const std::size_t last = std::min(up(frozen->length), up(std::size_t(to) * rowBytes));
    const auto letGo = [&](std::size_t a, std::size_t b) {
        if (a < b)
            madvise(frozen->address + a, b - a, MADV_DONTNEED);
    };
    if (frozen->keptTo <= first || frozen->keptFrom >= last) {
        letGo(first, last);
    } else {
        letGo(first, std::min(last, frozen->keptFrom));
        letGo(std::max(first, frozen->keptTo), last);
    }
}

void CanvasCheckpoint::willWrite(std::size_t from, std::size_t to)
{
    if (m_frozen.empty() || from >= to)
        return;
    const std::size_t page = pageSize();
    for (const auto& frozen : m_frozen) {
        std::lock_guard<std::mutex> hold(frozen->lock);
        if (!frozen->address)
            continue;
        // Writing a byte of the private mapping makes the kernel give it
        // its own copy of the page as the file holds it now. Only this
        // thread writes there, and it writes the byte it reads: a reader
        // sees the same pixels throughout.
        const std::size_t first = from / page * page;
        const std::size_t end = std::min(to, frozen->length);
        if (first < end) {
            frozen->keptFrom = std::min(frozen->keptFrom, first);
            frozen->keptTo = std::max(frozen->keptTo, (end + page - 1) / page * page);
        }
        for (std::size_t at = first; at < end; at += page) {
            volatile uchar* byte = frozen->address + at;
            *byte = *byte;
        }
    }
}

bool CanvasCheckpoint::readRows(int y, int count, uchar* into) const
{
    if (y < 0 || count < 0 || y + count > m_size.height())
        return false;
    const std::size_t rowBytes = this->rowBytes();
    if (m_fd < 0) {
        for (int i = 0; i < count; ++i)
            std::memcpy(into + std::size_t(i) * rowBytes, m_copy.constScanLine(y + i), rowBytes);
        return true;
    }
    return readAllAt(m_fd, into, rowBytes * std::size_t(count), off_t(rowBytes * std::size_t(y)));
}

bool CanvasCheckpoint::updateRows(const QImage& live, int y, int count)
{
    if (live.size() != m_size || live.format() != CanvasBitmap::Format || y < 0 || count < 0
        || y + count > m_size.height())
        return false;
    const std::size_t rowBytes = this->rowBytes();
    if (m_fd < 0) {
        for (int i = 0; i < count; ++i)
            std::memcpy(m_copy.scanLine(y + i), live.constScanLine(y + i), rowBytes);
        return true;
    }
    willWrite(rowBytes * std::size_t(y), rowBytes * std::size_t(y + count));
    if (std::size_t(live.bytesPerLine()) == rowBytes)
        return count == 0
            || writeAllAt(m_fd, live.constScanLine(y), rowBytes * std::size_t(count), off_t(rowBytes * std::size_t(y)));
    for (int i = 0; i < count; ++i) {
        if (!writeAllAt(m_fd, live.constScanLine(y + i), rowBytes, off_t(rowBytes * std::size_t(y + i))))
            return false;
    }
    return true;
}

void CanvasCheckpoint::shareRowsAgain(QImage& live, int y, int count)
{
    if (!sharesWith(live) || count <= 0)
        return;
    const std::size_t page = pageSize();
    const std::size_t length = rowBytes() * std::size_t(m_size.height());
    const std::size_t from = (rowBytes() * std::size_t(y)) / page * page;
    const std::size_t to = std::min((rowBytes() * std::size_t(y + count) + page - 1) / page * page,
                                    (length + page - 1) / page * page);
    // The private copies go; the pages read the file again, which holds the
    // same pixels.
    madvise(const_cast<uchar*>(m_live) + from, to - from, MADV_DONTNEED);
}

bool CanvasCheckpoint::shareAgain(QImage& live)
{
    if (m_fd < 0 || m_adopted || live.size() != m_size)
        return false;
    if (sharesWith(live))
        return true;
    QImage shared = mapLive();
    if (shared.isNull())
        return false;
    shared.setDotsPerMeterX(live.dotsPerMeterX());
    shared.setDotsPerMeterY(live.dotsPerMeterY());
    live = shared;
    m_live = live.constBits();
    m_liveSerial = serialOf(live);
    return true;
}

} // namespace platform
