#include "SWUndoRecorder.h"

#include "platform/foundation/Processors.h"
#include "platform/foundation/SystemLog.h"
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/CanvasCheckpoint.h"
#include "platform/graphics/CanvasWriteMarks.h"
#include "platform/graphics/LargePageArena.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

using platform::CanvasCheckpoint;
using platform::CanvasWriteMarks;

namespace {
constexpr int Side = SWUndoStep::TileSide;
constexpr std::size_t TileRowBytes = std::size_t(Side) * 4;
static_assert(CanvasWriteMarks::TileSide == Side, "write marks and undo steps share one tile grid");

using Tile = std::pair<int, int>;

QRect tileRect(const Tile& tile, QSize size)
{
    return QRect(tile.first * Side, tile.second * Side, Side, Side).intersected(QRect(QPoint(0, 0), size));
}

std::vector<QRect> tileRects(const std::vector<Tile>& tiles, QSize size)
{
    std::vector<QRect> rects;
    rects.reserve(tiles.size());
    for (const Tile& tile : tiles)
        rects.push_back(tileRect(tile, size));
    return rects;
}

// Before a step's tiles are written into live: a large step whose tiles
// cover most of the rectangle around them makes the pages there live's own
// in one go rather than a fault each (see CanvasCheckpoint::prepareWrite());
// tiles scattered far apart would make far more pages its own than they
// write.
void prepareToWrite(const QImage& live, const std::vector<Tile>& tiles, QSize size)
{
    QRect bounds;
    std::size_t area = 0;
    for (const Tile& tile : tiles) {
        const QRect r = tileRect(tile, size);
        bounds |= r;
        area += std::size_t(r.width()) * std::size_t(r.height());
    }
    if (area * 2 >= std::size_t(bounds.width()) * std::size_t(bounds.height()))
        CanvasCheckpoint::prepareWrite(live, bounds);
}

// Whether live differs from the kept pixels (rowBytes apart) inside r.
bool differs(const QImage& live, const uchar* kept, std::size_t rowBytes, const QRect& r)
{
    const std::size_t offset = std::size_t(r.left()) * 4;
    const std::size_t bytes = std::size_t(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if (std::memcmp(live.constScanLine(y) + offset, kept + std::size_t(y) * rowBytes + offset, bytes) != 0)
            return true;
    }
    return false;
}

// What a pass over the rows of one tile finds: whether live differs from
// the kept pixels, and whether either side holds any pixel other than its
// first (nonzero when so).
struct TileLook {
    std::uint32_t keptPixel = 0;
    std::uint32_t livePixel = 0;
    std::uint64_t differ = 0;
    std::uint64_t keptMixed = 0;
    std::uint64_t liveMixed = 0;

    // n pixels of a row, live's at now and the kept ones at kept. Whole
    // words with no way out early: the compiler makes vector instructions
    // of it, which read a row faster than a comparison that stops could.
    void add(const uchar* now, const uchar* kept, int n)
    {
        const std::uint64_t keptPair = (std::uint64_t(keptPixel) << 32) | keptPixel;
        const std::uint64_t livePair = (std::uint64_t(livePixel) << 32) | livePixel;
        std::uint64_t d = 0, k = 0, l = 0;
        int x = 0;
        for (; x + 2 <= n; x += 2) {
            std::uint64_t a, b;
            std::memcpy(&a, now + std::size_t(x) * 4, 8);
            std::memcpy(&b, kept + std::size_t(x) * 4, 8);
            d |= a ^ b;
            k |= b ^ keptPair;
            l |= a ^ livePair;
        }
        if (x < n) {
            std::uint32_t a, b;
            std::memcpy(&a, now + std::size_t(x) * 4, 4);
            std::memcpy(&b, kept + std::size_t(x) * 4, 4);
            d |= a ^ b;
            k |= b ^ keptPixel;
            l |= a ^ livePixel;
        }
        differ |= d;
        keptMixed |= k;
        liveMixed |= l;
    }
};

// Runs look(from, to) over parts of tiles (in grid order) that together
// cover them all, each part whole rows of the grid: on a few threads when
// there are enough tiles to pay for them, else on this one.
template <class Look>
void lookInParts(const std::vector<std::pair<int, int>>& tiles, const Look& look)
{
    constexpr std::size_t TilesForAThread = 64;
    constexpr int MostThreads = 4;
    const int parts = int(std::min<std::size_t>(
        {std::size_t(std::max(1, platform::Processors::available())), std::size_t(MostThreads),
         std::max<std::size_t>(1, tiles.size() / TilesForAThread)}));
    std::vector<std::size_t> bounds{0};
    for (int p = 1; p < parts; ++p) {
        std::size_t at = std::max(bounds.back(), tiles.size() * std::size_t(p) / std::size_t(parts));
        while (at > bounds.back() && at < tiles.size() && tiles[at].second == tiles[at - 1].second)
            ++at;
        if (at > bounds.back() && at < tiles.size())
            bounds.push_back(at);
    }
    bounds.push_back(tiles.size());
    std::vector<std::thread> helpers;
    std::size_t done = 1; // parts [0, done) are this thread's
    for (std::size_t p = 1; p + 1 < bounds.size(); ++p) {
        try {
            helpers.emplace_back([&look, from = bounds[p], to = bounds[p + 1]] { look(from, to); });
        } catch (const std::system_error&) {
            break; // no thread to be had: this one does the rest
        }
        done = p + 1;
    }
    look(bounds[0], bounds[1]);
    for (std::size_t p = done; p + 1 < bounds.size(); ++p)
        look(bounds[p], bounds[p + 1]);
    for (std::thread& helper : helpers)
        helper.join();
}

// Copies bytes of this process's own memory through the kernel rather
// than reading them through their mapping: pages mapped a moment ago (moved
// aside by an undo) are read without a first touch of each, which on a
// virtual machine whose host keeps the page tables costs a trip out of the
// guest per page. False when the system will not.
bool readOwnMemory(uchar* into, const uchar* from, std::size_t bytes)
{
    while (bytes > 0) {
        iovec local{into, bytes};
        iovec remote{const_cast<uchar*>(from), bytes};
        const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        from += n;
        bytes -= std::size_t(n);
    }
    return true;
}

// Row by row, and along each row.
void sortInGridOrder(std::vector<Tile>& tiles)
{
    std::sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
}

// The tiles that runs of bytes of a bitmap (in order) reach, in grid order.
std::vector<Tile> tilesUnder(const std::vector<CanvasCheckpoint::Range>& ranges, const CanvasCheckpoint& bitmap)
{
    const std::size_t rowBytes = bitmap.rowBytes();
    const int columns = (bitmap.size().width() + Side - 1) / Side;
    std::vector<Tile> tiles;
    // Runs come in order, so a tile row's tiles are all found before the
    // next row's: one row of flags at a time.
    std::vector<char> seen(std::size_t(columns), 0);
    std::size_t seenRow = 0;
    for (const auto& range : ranges) {
        for (std::size_t at = range.from; at < range.to;) {
            const std::size_t y = at / rowBytes;
            const std::size_t rowStart = y * rowBytes;
            const std::size_t end = std::min(range.to, rowStart + rowBytes);
            if (y / Side != seenRow) {
                seenRow = y / Side;
                std::fill(seen.begin(), seen.end(), 0);
            }
            for (std::size_t tx = (at - rowStart) / TileRowBytes; tx <= (end - 1 - rowStart) / TileRowBytes; ++tx) {
                if (!seen[tx]) {
                    seen[tx] = 1;
                    tiles.emplace_back(int(tx), int(y / Side));
                }
            }
            at = end;
        }
    }
    sortInGridOrder(tiles);
    return tiles;
}

// A catch-up goes through the picture in bands of about this many bytes of
// rows, each brought up to date and let go of before the next: it holds a
// band of the picture twice at most, never the whole of it.
constexpr std::size_t BandBytes = std::size_t(16) << 20;

// Calls band(first, end, top, bottom) for the tiles [first, end) (of tiles
// in grid order) of each band in turn, the band's rows being [top, bottom).
template <class Band>
void forEachBand(const std::vector<Tile>& tiles, QSize size, std::size_t rowBytes, const Band& band)
{
    const int tileRows = int(std::max<std::size_t>(1, BandBytes / (std::size_t(Side) * rowBytes)));
    for (std::size_t first = 0; first < tiles.size();) {
        const int last = tiles[first].second + tileRows;
        std::size_t end = first;
        while (end < tiles.size() && tiles[end].second < last)
            ++end;
        band(first, end, tiles[first].second * Side, std::min(size.height(), (tiles[end - 1].second + 1) * Side));
        first = end;
    }
}

// An adopted checkpoint (whose picture keeps the pages it writes) takes a
// change at least this large band by band with the picture giving its pages
// back, where the change lies in runs of at least GiveBackRun bytes on
// average: a call per run then costs little beside copying it.
constexpr std::size_t GiveBackFrom = std::size_t(4) << 20;
constexpr std::size_t GiveBackRun = std::size_t(64) << 10;

// A change whose rows take at least this many bytes, over at least half
// the picture's width, goes through the checkpoint's file (see
// SWUndoRecorder::writeThrough()): reading and writing a file costs a
// system call a band, where writing the mapping costs a fresh page each.
constexpr std::size_t WriteThroughFrom = std::size_t(4) << 20;

bool isLargeWrite(const QRect& area, QSize size, std::size_t rowBytes)
{
    const QRect r = area.intersected(QRect(QPoint(0, 0), size));
    return !r.isEmpty() && std::size_t(r.width()) * 2 >= std::size_t(size.width())
        && std::size_t(r.height()) * rowBytes >= WriteThroughFrom;
}

// Whether tile column tx differs between two bands of h rows (rowBytes
// apart) of a picture width pixels wide.
bool tileDiffers(const uchar* a, const uchar* b, std::size_t rowBytes, int tx, int h, int width)
{
    const std::size_t offset = std::size_t(tx) * TileRowBytes;
    const std::size_t bytes = std::size_t(std::min(Side, width - tx * Side)) * 4;
    for (int y = 0; y < h; ++y) {
        const std::size_t at = std::size_t(y) * rowBytes + offset;
        if (std::memcmp(a + at, b + at, bytes) != 0)
            return true;
    }
    return false;
}

// A checkpoint that reads and writes through a mapping of its own lets go
// of the pages it touched once a step is done with them, so that none
// counts twice in the program's resident memory. Pages fault in again by
// the dozen where a step reads them; dropping them costs the pages mapped.
class ViewRelease {
public:
    explicit ViewRelease(const std::unique_ptr<CanvasCheckpoint>& checkpoint)
        : m_checkpoint(checkpoint)
    {
    }
    ~ViewRelease()
    {
        if (m_checkpoint && m_checkpoint->isCopy() && !m_kept)
            m_checkpoint->releaseView();
    }
    ViewRelease(const ViewRelease&) = delete;
    ViewRelease& operator=(const ViewRelease&) = delete;
    // The pages stay mapped until the next release.
    void keep() { m_kept = true; }

private:
    const std::unique_ptr<CanvasCheckpoint>& m_checkpoint;
    bool m_kept = false;
};

} // namespace

SWUndoRecorder::SWUndoRecorder() = default;
SWUndoRecorder::~SWUndoRecorder() = default;

std::shared_ptr<SWUndoStep> SWUndoRecorder::beginStep(QImage& live, CanvasWriteMarks* marks)
{
    completeRevert();
    const ViewRelease release(m_checkpoint);
    if (m_open && m_caughtUpKey != 0 && live.cacheKey() == m_caughtUpKey) {
        // live was not opened for writing since the checkpoint caught up:
        // nothing can differ, and the open step holds all it needs.
        m_open->finish();
    } else if (m_open) {
        catchUp(live, m_open.get(), marks);
        m_open->finish();
    } else {
        catchUp(live, nullptr, marks);
    }
    if (marks)
        marks->clear(live);
    if (m_open && !m_open->isCompressed())
        m_uncompressed.push_back(m_open);
    m_open = std::make_shared<SWUndoStep>();
    m_open->begin(m_checkpoint ? m_checkpoint->size() : live.size(), false);
    if (!m_checkpoint && !live.isNull())
        platform::nsLog(QStringLiteral("SWUndoRecorder: no memory to keep the picture for undo; the step will restore nothing"));
    return m_open;
}

bool SWUndoRecorder::apply(const SWUndoStep& step, QImage& live, CanvasWriteMarks* marks)
{
    completeRevert();
    const ViewRelease release(m_checkpoint);
    if (!step.isComplete() || live.size() != step.size() || !platform::CanvasBitmap::isCanvas(live))
        return false;
    if (m_open && m_checkpoint && m_checkpoint->isCopy() && m_open->size() == step.size()
        && m_checkpoint->size() == step.size()) {
        if (live.cacheKey() != m_caughtUpKey) {
            catchUp(live, m_open.get(), marks);
            if (marks)
                marks->clear(live);
        }
        if (live.cacheKey() != m_caughtUpKey)
            return applyToLive(step, live, marks);
        // live equals the copy: the open step takes the tiles from it, and
        // both take the step's, so the next step has nothing to compare.
        const std::size_t rowBytes = m_checkpoint->rowBytes();
        const uchar* kept = m_checkpoint->pixels();
        const std::vector<Tile> tiles = step.tilePositions();
        // A large step whose tiles lie close together goes through the
        // checkpoint's file, as a large edit does (see writeThrough()).
        if (canWriteThrough(live)) {
            QRect bounds;
            std::size_t area = 0;
            for (const Tile& tile : tiles) {
                const QRect r = tileRect(tile, step.size());
                bounds |= r;
                area += std::size_t(r.width()) * std::size_t(r.height());
            }
            const auto applyRow = [&step](uchar* rows, std::size_t stride, int top, int) {
                step.applyTileRow(top / Side, rows, stride);
            };
            if (area * 2 >= std::size_t(bounds.width()) * std::size_t(bounds.height())
                && isLargeWrite(bounds, live.size(), rowBytes) && writeBands(live, bounds, applyRow, &tiles, marks))
                return true;
        }
        for (const auto& [tx, ty] : tiles)
            m_open->addTile(tx, ty, kept + std::size_t(ty) * Side * rowBytes, rowBytes);
        prepareToWrite(live, tiles, step.size());
        const bool applied = step.apply(live);
        for (const QRect& r : tileRects(tiles, step.size()))
            m_checkpoint->updateRect(live, r);
        m_caughtUpKey = live.cacheKey();
        // live equals the checkpoint again: the pages made its own for the
        // write go back to the file, which holds the same pixels, so that an
        // undo or redo leaves no copy of what it wrote beside its steps.
        m_checkpoint->giveBackOwnPages(live);
        if (marks)
            marks->clear(live);
        return applied;
    }
    if (!m_open || !m_checkpoint || m_open->size() != step.size() || !m_checkpoint->sharesWith(live))
        return applyToLive(step, live, marks);
    // Whatever live took since the checkpoint caught up goes to the open
    // step first: the tiles written below must read as the checkpoint does.
    if (live.cacheKey() != m_caughtUpKey) {
        catchUp(live, m_open.get(), marks);
        if (marks)
            marks->clear(live);
    }
    // Written through the checkpoint only while live shares the pages with
    // it (else live would not see the tiles); otherwise live takes them and
    // the open step finds them by comparison.
    uchar* shared = m_checkpoint && live.cacheKey() == m_caughtUpKey ? m_checkpoint->sharedPixels(live) : nullptr;
    if (!shared || m_open->size() != step.size())
        return applyToLive(step, live, marks);
    const std::vector<Tile> tiles = step.tilePositions();
    const std::vector<CanvasCheckpoint::Range> ranges = m_checkpoint->pageRanges(tileRects(tiles, step.size()));
    // Cheap (the page map of these pages only), and it keeps a drawing path
    // that wrote more than it marked from hiding the restored tiles.
    if (!m_checkpoint->pagesShared(live, ranges))
        return applyToLive(step, live, marks);
    m_checkpoint->prepareView(ranges);
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    for (const auto& [tx, ty] : tiles)
        m_open->addTile(tx, ty, shared + std::size_t(ty) * Side * rowBytes, rowBytes);
    const bool applied = step.apply(shared, rowBytes);
    m_checkpoint->releaseView();
    // live equals the checkpoint again: the open step holds the difference.
    if (marks)
        marks->clear(live);
    return applied;
}

std::shared_ptr<SWUndoStep> SWUndoRecorder::revertOpenStep(const SWUndoStep& step, QImage& live,
                                                           CanvasWriteMarks* marks)
{
    completeRevert();
    ViewRelease release(m_checkpoint);
    // The open step's picture is the checkpoint's only while it holds no
    // tile (an apply() since it opened gives it some).
    if (!m_open || &step != m_open.get() || m_open->tileCount() != 0 || m_open->isWhole() || !m_checkpoint
        || m_checkpoint->size() != live.size() || m_open->size() != live.size()
        || !platform::CanvasBitmap::isCanvas(live))
        return nullptr;
    const bool copy = m_checkpoint->isCopy();
    if (!copy && !m_checkpoint->sharesWith(live))
        return nullptr;
    const QSize size = m_checkpoint->size();
    std::vector<Tile> tiles;
    std::vector<CanvasCheckpoint::Range> pages;
    if (live.cacheKey() != m_caughtUpKey) {
        if (marks && marks->accountFor(live)) {
            tiles = markedTiles(live, *marks);
            if (!copy)
                pages = m_checkpoint->pageRanges(tileRects(tiles, size));
        } else if (!copy && m_checkpoint->writtenRanges(live, pages)) {
            tiles = tilesUnder(pages, *m_checkpoint);
        } else {
            return nullptr;
        }
    }
    auto back = std::make_shared<SWUndoStep>();
    back->begin(size, false);
    if (copy && revertLater(tiles, live, back)) {
        m_open = back;
        if (marks)
            marks->clear(live);
        m_caughtUpKey = live.cacheKey();
        return back;
    }
    if (copy) {
        revertFromCopy(tiles, live, *back);
        // Letting go of the pages read costs a good part of the undo: it
        // waits for releaseView(), once the window shows the undo.
        release.keep();
    } else
        revertShared(tiles, pages, live, *back);
    if (!m_open->isCompressed())
        m_uncompressed.push_back(m_open);
    m_open = back;
    if (marks)
        marks->clear(live);
    m_caughtUpKey = live.cacheKey();
    return back;
}

void SWUndoRecorder::revertShared(const std::vector<std::pair<int, int>>& tiles,
                                  const std::vector<CanvasCheckpoint::Range>& pages, QImage& live, SWUndoStep& back)
{
    // Both steps take the tiles that differ, the undone one the
    // checkpoint's and the one that comes back live's. live is only read:
    // the pages it wrote are dropped below, and read the checkpoint's again.
    const QSize size = m_checkpoint->size();
    m_checkpoint->prepareView(pages);
    const uchar* now = live.constBits();
    const std::size_t liveRowBytes = std::size_t(live.bytesPerLine());
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const uchar* kept = m_checkpoint->pixels();
    const std::vector<QRect> rects = tileRects(tiles, size);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (rects[i].isEmpty() || !differs(live, kept, rowBytes, rects[i]))
            continue;
        const auto [tx, ty] = tiles[i];
        m_open->addTile(tx, ty, kept + std::size_t(ty) * Side * rowBytes, rowBytes);
        back.addTile(tx, ty, now + std::size_t(ty) * Side * liveRowBytes, liveRowBytes);
    }
    m_checkpoint->releaseView();
    m_checkpoint->revertRanges(live, pages);
    m_open->finish();
}

void SWUndoRecorder::revertFromCopy(const std::vector<std::pair<int, int>>& tiles, QImage& live, SWUndoStep& back)
{
    const std::size_t liveRowBytes = std::size_t(live.bytesPerLine());
    const uchar* now = live.constBits();
    const std::vector<Tile> changed = keepChanged(
        tiles, [&](int ty) { return now + std::size_t(ty) * Side * liveRowBytes; }, liveRowBytes, *m_open, back);
    m_open->finish();
    if (changed.empty())
        return;
    // Only once both steps hold every changed tile: memory that runs out
    // while they are made leaves the picture as it was. Where live is the
    // adopted file's private mapping, the pages it wrote go and it reads
    // the file again, which holds the checkpoint: nothing is copied (live
    // equals the checkpoint everywhere else, so whole pages may go).
    // Otherwise the undone step, which holds exactly the checkpoint's
    // pixels where live changed, is written into it.
    uchar* bits = live.bits();
    if (!m_checkpoint->revertAdopted(live, m_checkpoint->pageRanges(tileRects(changed, m_checkpoint->size()))))
        m_open->apply(bits, std::size_t(live.bytesPerLine()));
}

bool SWUndoRecorder::revertLater(const std::vector<std::pair<int, int>>& tiles, QImage& live,
                                 const std::shared_ptr<SWUndoStep>& back)
{
    constexpr std::size_t LargeChange = std::size_t(4) << 20;
    if (!m_deferring || tiles.empty() || !m_checkpoint->isCopy())
        return false;
    // Whole rows from the first tile's top to the last tile's bottom, so
    // that every tile row of live's earlier pixels lies in what moves.
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const int top = tiles.front().second * Side;
    const int bottom = std::min(m_checkpoint->size().height(), (tiles.back().second + 1) * Side);
    const std::size_t from = std::size_t(top) * rowBytes;
    const std::size_t to = std::size_t(bottom) * rowBytes;
    if (to - from < LargeChange)
        return false;
    // The pixels change: live's cache key says so. (A live picture shared
    // with another image is copied here and no longer adopted: it is then
    // reverted at once.)
    live.bits();
    std::shared_ptr<const uchar> before = m_checkpoint->moveAdoptedPages(live, from, to);
    if (!before)
        return false;
    m_pending = std::make_unique<PendingRevert>(PendingRevert{m_open, back, tiles, std::move(before), from});
    return true;
}

void SWUndoRecorder::completeRevert()
{
    if (!m_pending)
        return;
    // When memory runs out on the way (std::bad_alloc), the revert stays
    // pending, and a second try keeps the tiles still missing: a step keeps
    // the first picture it is given of a tile.
    const ViewRelease release(m_checkpoint);
    PendingRevert* pending = m_pending.get();
    const QSize size = m_checkpoint->size();
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const uchar* before = pending->before.get();
    const std::size_t from = pending->from;
    // Band by band, both sides are copied by the kernel into two buffers
    // (the checkpoint's from its file, live's earlier pixels from the pages
    // moved aside), which are then read as often as looking at the tiles
    // takes: neither side's pages are touched through a mapping, and the
    // buffers stay mapped from band to band. Tiles of one pixel on a side
    // keep one pixel.
    std::vector<uchar> keptRows(rowBytes * Side);
    std::vector<uchar> liveRows(rowBytes * Side);
    const std::vector<Tile>& tiles = pending->tiles;
    for (std::size_t first = 0; first < tiles.size();) {
        const int ty = tiles[first].second;
        std::size_t end = first;
        while (end < tiles.size() && tiles[end].second == ty)
            ++end;
        const int y0 = ty * Side;
        const int h = std::min(Side, size.height() - y0);
        const std::size_t bytes = std::size_t(h) * rowBytes;
        const uchar* earlier = before + (std::size_t(y0) * rowBytes - from);
        if (!m_checkpoint->readRows(y0, h, keptRows.data()))
            std::memcpy(keptRows.data(), m_checkpoint->pixels() + std::size_t(y0) * rowBytes, bytes);
        if (!readOwnMemory(liveRows.data(), earlier, bytes))
            std::memcpy(liveRows.data(), earlier, bytes);
        for (std::size_t i = first; i < end; ++i) {
            const int tx = tiles[i].first;
            const std::size_t offset = std::size_t(tx) * TileRowBytes;
            const int n = std::min(Side, size.width() - tx * Side);
            TileLook look;
            std::memcpy(&look.keptPixel, keptRows.data() + offset, 4);
            std::memcpy(&look.livePixel, liveRows.data() + offset, 4);
            for (int r = 0; r < h; ++r)
                look.add(liveRows.data() + std::size_t(r) * rowBytes + offset,
                         keptRows.data() + std::size_t(r) * rowBytes + offset, n);
            if (!look.differ)
                continue;
            if (look.keptMixed)
                pending->undone->addTile(tx, ty, keptRows.data(), rowBytes);
            else
                pending->undone->addUniformTile(tx, ty, look.keptPixel);
            if (look.liveMixed)
                pending->back->addTile(tx, ty, liveRows.data(), rowBytes);
            else
                pending->back->addUniformTile(tx, ty, look.livePixel);
        }
        first = end;
    }
    pending->undone->finish();
    if (!pending->undone->isCompressed())
        m_uncompressed.push_back(pending->undone);
    m_pending.reset();
}

template <class LiveBand>
std::vector<std::pair<int, int>> SWUndoRecorder::keepChanged(const std::vector<std::pair<int, int>>& tiles,
                                                             const LiveBand& liveBand, std::size_t liveRowBytes,
                                                             SWUndoStep& undone, SWUndoStep& back)
{
    const QSize size = m_checkpoint->size();
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const uchar* kept = m_checkpoint->pixels();
    const auto keptBand = [&](int ty) { return kept + std::size_t(ty) * Side * rowBytes; };

    // Whether each tile changed, and whether either side of it is all one
    // pixel, from one pass down each band's rows along all its tiles at
    // once: each byte is read once and in order. A large change is looked
    // at on several threads, a share of the bands each: it takes the time
    // of reading two pictures, which one processor alone cannot do at the
    // memory's pace.
    std::vector<TileLook> looks(tiles.size());
    const auto lookAt = [&](std::size_t from, std::size_t to) {
        // The checkpoint's pages under these tiles are mapped in one call,
        // for reading only: a fault for every few of them would cost more
        // than reading them.
        // Only a hint: without memory for it the pages fault in as read (and
        // no exception may leave a thread).
        try {
            const std::vector<Tile> part(tiles.begin() + std::ptrdiff_t(from), tiles.begin() + std::ptrdiff_t(to));
            m_checkpoint->prepareViewForReading(m_checkpoint->pageRanges(tileRects(part, size)));
        } catch (const std::bad_alloc&) {
        }
        for (std::size_t first = from; first < to;) {
            const int ty = tiles[first].second;
            std::size_t end = first;
            while (end < to && tiles[end].second == ty)
                ++end;
            const int h = std::min(Side, size.height() - ty * Side);
            for (std::size_t i = first; i < end; ++i) {
                const std::size_t offset = std::size_t(tiles[i].first) * Side * 4;
                std::memcpy(&looks[i].keptPixel, keptBand(ty) + offset, 4);
                std::memcpy(&looks[i].livePixel, liveBand(ty) + offset, 4);
            }
            for (int r = 0; r < h; ++r) {
                const uchar* keptRow = keptBand(ty) + std::size_t(r) * rowBytes;
                const uchar* liveRow = liveBand(ty) + std::size_t(r) * liveRowBytes;
                for (std::size_t i = first; i < end; ++i) {
                    const int x0 = tiles[i].first * Side;
                    const std::size_t offset = std::size_t(x0) * 4;
                    looks[i].add(liveRow + offset, keptRow + offset, std::min(Side, size.width() - x0));
                }
            }
            first = end;
        }
    };
    lookInParts(tiles, lookAt);

    std::vector<Tile> changed;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const TileLook& look = looks[i];
        if (!look.differ)
            continue;
        const auto [tx, ty] = tiles[i];
        if (look.keptMixed)
            undone.addTile(tx, ty, keptBand(ty), rowBytes);
        else
            undone.addUniformTile(tx, ty, look.keptPixel);
        if (look.liveMixed)
            back.addTile(tx, ty, liveBand(ty), liveRowBytes);
        else
            back.addUniformTile(tx, ty, look.livePixel);
        changed.push_back(tiles[i]);
    }
    return changed;
}

bool SWUndoRecorder::writeThrough(QImage& live, const QRect& area, const RowChange& change, CanvasWriteMarks* marks)
{
    completeRevert();
    if (!canWriteThrough(live) || !isLargeWrite(area, live.size(), m_checkpoint->rowBytes()))
        return false;
    return writeBands(live, area, change, nullptr, marks);
}

bool SWUndoRecorder::canWriteThrough(const QImage& live) const
{
    // Caught up and not opened for writing since: live equals the
    // checkpoint. Shared with another image, live would be copied when it
    // is next opened for writing, and no longer read the file.
    return !m_pending && m_open && !m_open->isComplete() && !m_open->isWhole() && m_open->size() == live.size()
        && m_checkpoint && m_checkpoint->adopts(live) && live.isDetached() && m_caughtUpKey != 0
        && live.cacheKey() == m_caughtUpKey;
}

bool SWUndoRecorder::writeBands(QImage& live, const QRect& area, const RowChange& change,
                                const std::vector<std::pair<int, int>>* known, CanvasWriteMarks* marks)
{
    const QSize size = m_checkpoint->size();
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const QRect r = area.intersected(QRect(QPoint(0, 0), size));
    if (r.isEmpty())
        return false;
    const std::size_t bandBytes = rowBytes * Side;
    if (m_bandBytes < bandBytes) {
        m_bands.reset();
        m_bandBytes = 0;
        auto bands = std::make_unique<platform::LargePageArena>(bandBytes * 2);
        m_bandNow = bands->take(bandBytes);
        m_bandChanged = bands->take(bandBytes);
        if (!m_bandNow || !m_bandChanged)
            throw std::bad_alloc();
        m_bands = std::move(bands);
        m_bandBytes = bandBytes;
    }
    const auto rowHeight = [&](int ty) { return std::min(Side, size.height() - ty * Side); };
    // live equals the file here (adopts() makes its rows rowBytes apart),
    // and its pages are mostly mapped already (the picture is shown): its
    // rows are read where they lie, which costs far less than reading the
    // file a page at a time. Those an undo left unmapped are mapped in one
    // call first (a hint; without it they fault in as read).
    const uchar* pixels = live.constBits();
    const auto liveBand = [&](int ty) { return pixels + std::size_t(ty) * Side * rowBytes; };
#ifdef MADV_POPULATE_READ
    {
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const auto from = reinterpret_cast<std::uintptr_t>(liveBand(r.top() / Side)) / page * page;
        const auto to = reinterpret_cast<std::uintptr_t>(pixels + std::size_t(r.bottom() + 1) * rowBytes);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
    }
#endif

    // Every tile the change reaches goes into the open step first, as the
    // picture holds it now; only then is anything written. Memory that runs
    // out on the way leaves the picture, its file and the step as they were.
    std::vector<Tile> tiles;
    const int held = m_open->tileCount();
    try {
        if (known) {
            tiles = *known;
            sortInGridOrder(tiles);
            m_open->reserveTiles(tiles.size());
            for (const auto& [tx, ty] : tiles)
                m_open->addTile(tx, ty, liveBand(ty), rowBytes);
        } else {
            uchar* changed = m_bandChanged;
            const int firstColumn = r.left() / Side;
            const int lastColumn = r.right() / Side;
            const std::size_t spanFrom = std::size_t(firstColumn) * TileRowBytes;
            const std::size_t spanBytes = std::size_t(std::min((lastColumn + 1) * Side, size.width())) * 4 - spanFrom;
            m_open->reserveTiles(std::size_t(lastColumn - firstColumn + 1) * std::size_t(r.bottom() / Side - r.top() / Side + 1));
            for (int ty = r.top() / Side; ty <= r.bottom() / Side; ++ty) {
                const int h = rowHeight(ty);
                const uchar* now = liveBand(ty);
                for (int y = 0; y < h; ++y)
                    std::memcpy(changed + std::size_t(y) * rowBytes + spanFrom,
                                now + std::size_t(y) * rowBytes + spanFrom, spanBytes);
                change(changed, rowBytes, ty * Side, h);
                for (int tx = firstColumn; tx <= lastColumn; ++tx) {
                    if (!tileDiffers(now, changed, rowBytes, tx, h, size.width()))
                        continue;
                    m_open->addTile(tx, ty, now, rowBytes);
                    tiles.emplace_back(tx, ty);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        m_open->forgetTilesFrom(held);
        throw;
    }
    if (tiles.empty())
        return true; // the change leaves every pixel as it is

    // Nothing below takes memory. The picture changes: its cache key says
    // so (live is not shared: nothing is copied, and its bits stay put).
    if (marks)
        marks->willWrite(live);
    uchar* bits = live.bits();
    uchar* now = m_bandNow;
    bool throughFile = true;
    for (std::size_t first = 0; first < tiles.size();) {
        const int ty = tiles[first].second;
        int left = tiles[first].first;
        int right = left;
        std::size_t end = first;
        for (; end < tiles.size() && tiles[end].second == ty; ++end) {
            left = std::min(left, tiles[end].first);
            right = std::max(right, tiles[end].first);
        }
        const int y0 = ty * Side;
        const int h = rowHeight(ty);
        // The bytes from the first changed tile's top row to the last's
        // bottom row: one write a band. live still equals the file there.
        const std::size_t x0 = std::size_t(left) * TileRowBytes;
        const std::size_t x1 = std::size_t(std::min((right + 1) * Side, size.width())) * 4;
        const std::size_t top = std::size_t(y0) * rowBytes;
        const std::size_t from = top + x0;
        const std::size_t to = top + std::size_t(h - 1) * rowBytes + x1;
        bool written = false;
        if (throughFile) {
            // A step's tiles that cover the band from the first to the last
            // replace every byte there: only the bytes between its rows
            // come from live.
            if (known && end - first == std::size_t(right - left + 1)) {
                for (int y = 0; y + 1 < h; ++y) {
                    const std::size_t at = std::size_t(y) * rowBytes + x1;
                    std::memcpy(now + at, bits + top + at, rowBytes - x1 + x0);
                }
            } else {
                std::memcpy(now + x0, bits + from, to - from);
            }
            change(now, rowBytes, y0, h);
            written = m_checkpoint->writeAdopted(live, from, to, now + x0);
        }
        if (!written) {
            // The file would not take the band: from here on live is
            // written itself, and the next step finds what it wrote from
            // the marks. The step holds every tile already.
            throughFile = false;
            change(bits + top, rowBytes, y0, h);
        }
        first = end;
    }
    if (throughFile) {
        // live equals the checkpoint again, and the open step holds what
        // they had before.
        m_caughtUpKey = live.cacheKey();
        if (marks)
            marks->clear(live);
    } else {
        platform::nsLog(QStringLiteral("SWUndoRecorder: the kept picture would not take a change; writing the picture"));
        m_caughtUpKey = 0;
        if (marks) {
            for (const Tile& tile : tiles)
                marks->mark(tileRect(tile, size));
            marks->didWrite(live, QRect());
        }
    }
    return true;
}

bool SWUndoRecorder::applyToLive(const SWUndoStep& step, QImage& live, CanvasWriteMarks* marks)
{
    if (marks)
        marks->willWrite(live);
    prepareToWrite(live, step.tilePositions(), step.size());
    const bool applied = step.apply(live);
    if (marks && applied) {
        for (const Tile& tile : step.tilePositions())
            marks->mark(tileRect(tile, step.size()));
        marks->didWrite(live, QRect());
    }
    return applied;
}

QImage SWUndoRecorder::snapshot(QImage& live, CanvasWriteMarks* marks)
{
    completeRevert();
    const ViewRelease release(m_checkpoint);
    if (live.isNull())
        return {};
    if (!m_checkpoint || live.cacheKey() != m_caughtUpKey) {
        // The tiles the checkpoint gives up go to the open step, which
        // keeps the first picture it is given of a tile: it still restores
        // the picture of its moment. A save holds the picture for a long
        // while: a large change goes back to the file as it is caught up
        // (see catchUpMarked()).
        struct Saving {
            bool& flag;
            ~Saving() { flag = false; }
        } saving{m_givingBackLarge = true};
        catchUp(live, m_open.get(), marks);
        if (marks)
            marks->clear(live);
    }
    QImage frozen = m_checkpoint && m_checkpoint->size() == live.size() ? m_checkpoint->snapshot() : QImage();
    if (frozen.isNull())
        return platform::CanvasBitmap::copy(live);
    frozen.setDotsPerMeterX(live.dotsPerMeterX());
    frozen.setDotsPerMeterY(live.dotsPerMeterY());
    return frozen;
}

void SWUndoRecorder::releaseView()
{
    if (m_checkpoint && m_checkpoint->isCopy())
        m_checkpoint->releaseView();
}

void SWUndoRecorder::compressCompleted()
{
    for (const auto& weak : m_uncompressed) {
        if (const std::shared_ptr<SWUndoStep> step = weak.lock())
            step->compress();
    }
    m_uncompressed.clear();
}

void SWUndoRecorder::compressAll()
{
    compressCompleted();
    if (m_open)
        m_open->compress();
}

void SWUndoRecorder::reset()
{
    m_pending.reset();
    m_open.reset();
    m_checkpoint.reset();
    m_caughtUpKey = 0;
}

void SWUndoRecorder::takeCheckpoint(QImage& live)
{
    m_checkpoint.reset();
    if (live.isNull())
        return;
    m_checkpoint = m_sharing ? CanvasCheckpoint::take(live) : CanvasCheckpoint::adopt(live);
}

void SWUndoRecorder::catchUp(QImage& live, SWUndoStep* into, CanvasWriteMarks* marks)
{
    // Set again below only where live then shares every page.
    m_caughtUpKey = 0;
    if (!m_checkpoint) {
        // Nothing was kept (no picture, or no memory then): the step has no
        // picture to give back.
        if (into)
            into->begin(live.size(), false);
        takeCheckpoint(live);
        if (m_checkpoint)
            m_caughtUpKey = live.cacheKey();
        return;
    }
    const QSize size = m_checkpoint->size();
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const int columns = (size.width() + Side - 1) / Side;
    const int rows = (size.height() + Side - 1) / Side;
    const uchar* kept = m_checkpoint->pixels();
    const auto band = [&](int ty) { return kept + std::size_t(ty) * Side * rowBytes; };
    const bool whole = live.size() != size || !platform::CanvasBitmap::isCanvas(live);
    if (whole) {
        if (into) {
            into->setWhole();
            for (int ty = 0; ty < rows; ++ty)
                for (int tx = 0; tx < columns; ++tx)
                    into->addTile(tx, ty, band(ty), rowBytes);
        }
        takeCheckpoint(live);
        if (m_checkpoint)
            m_caughtUpKey = live.cacheKey();
        return;
    }

    if (marks) {
        // A plain copy takes the marked tiles; a shared checkpoint only from
        // the live picture that shares its pages (a replaced one is compared
        // whole below, which is what lets it share again).
        if (marks->accountFor(live) && (m_checkpoint->isCopy() || m_checkpoint->sharesWith(live))) {
            catchUpMarked(live, into, *marks);
            return;
        }
        if (!marks->accountFor(live)) {
            if (m_unaccountedSteps++ == 0)
                platform::nsLog(QStringLiteral("SWUndoRecorder: the picture was written around its marks; "
                                               "finding the changes from the pixels"));
        }
    }

    const std::size_t lastWidth = std::size_t(size.width() - (columns - 1) * Side) * 4;
    const auto tileBytes = [&](int tx) { return tx == columns - 1 ? lastWidth : TileRowBytes; };

    // Where the live picture shares pages with the checkpoint, only bytes
    // under pages written since can differ: the tiles they reach are
    // compared, and every written page goes back to the checkpoint, changed
    // or not.
    std::vector<CanvasCheckpoint::Range> ranges;
    if (m_checkpoint->writtenRanges(live, ranges)) {
        const std::vector<Tile> tiles = tilesUnder(ranges, *m_checkpoint);
        if (!catchUpInBands(live, into, tiles, std::move(ranges), true)) {
            platform::nsLog(QStringLiteral("SWUndoRecorder: the kept picture cannot be brought up to date; keeping a new one"));
            takeCheckpoint(live);
        } else {
            m_checkpoint->releaseView();
        }
        if (m_checkpoint)
            m_caughtUpKey = live.cacheKey();
        return;
    }

    // Any byte may differ: compare every row, band by band.
    std::vector<char> changed(std::size_t(columns), 0);
    std::vector<int> bands;
    for (int ty = 0; ty < rows; ++ty) {
        const int y0 = ty * Side;
        const int h = std::min(Side, size.height() - y0);
        std::fill(changed.begin(), changed.end(), 0);
        bool any = false;
        for (int r = 0; r < h; ++r) {
            const uchar* now = live.constScanLine(y0 + r);
            const uchar* before = band(ty) + std::size_t(r) * rowBytes;
            if (std::memcmp(now, before, rowBytes) == 0)
                continue;
            for (int tx = 0; tx < columns; ++tx) {
                const std::size_t at = std::size_t(tx) * TileRowBytes;
                if (!changed[std::size_t(tx)] && std::memcmp(now + at, before + at, tileBytes(tx)) != 0) {
                    changed[std::size_t(tx)] = 1;
                    any = true;
                }
            }
        }
        if (any && into) {
            for (int tx = 0; tx < columns; ++tx) {
                if (changed[std::size_t(tx)])
                    into->addTile(tx, ty, band(ty), rowBytes);
            }
        }
        // The checkpoint's rows read here are let go of at once: comparing
        // a large picture maps a band of it twice, not all of it.
        m_checkpoint->releaseView(std::size_t(y0) * rowBytes, std::size_t(y0 + h) * rowBytes);
        if (!any)
            continue;
        if (!m_checkpoint->updateRows(live, y0, h)) {
            platform::nsLog(QStringLiteral("SWUndoRecorder: the kept picture cannot be brought up to date; keeping a new one"));
            takeCheckpoint(live);
            if (m_checkpoint)
                m_caughtUpKey = live.cacheKey();
            return;
        }
        bands.push_back(ty);
    }
    m_checkpoint->releaseView();
    // Only now, with the checkpoint equal to the live picture everywhere,
    // may written pages be shared again.
    if (m_checkpoint->sharesWith(live)) {
        for (int ty : bands)
            m_checkpoint->shareRowsAgain(live, ty * Side, std::min(Side, size.height() - ty * Side));
    } else if (m_sharing) {
        m_checkpoint->shareAgain(live);
    }
}

void SWUndoRecorder::catchUpMarked(QImage& live, SWUndoStep* into, const CanvasWriteMarks& marks)
{
    const std::vector<Tile> tiles = markedTiles(live, marks);
    // A shared checkpoint takes the whole pages around the marked tiles,
    // not just the tiles, and the live picture shares them again. So does
    // an adopted one for a large change caught up for a save, so that the
    // picture does not keep a copy of what it wrote beside the file that
    // now holds it: the save holds the picture once, not twice. Otherwise
    // the checkpoint takes the changed tiles and the picture keeps its
    // pages (see CanvasCheckpoint::adopt()): the next large edit writes
    // them without making them its own again.
    std::vector<CanvasCheckpoint::Range> pages;
    bool givingBack = m_checkpoint->sharesWith(live);
    if (givingBack || (m_givingBackLarge && m_checkpoint->adopts(live))) {
        pages = m_checkpoint->pageRanges(tileRects(tiles, m_checkpoint->size()));
        std::size_t bytes = 0;
        for (const CanvasCheckpoint::Range& run : pages)
            bytes += run.to - run.from;
        givingBack = givingBack || (bytes >= GiveBackFrom && bytes >= pages.size() * GiveBackRun);
    }
    if (!givingBack)
        pages.clear();
    if (!catchUpInBands(live, into, tiles, std::move(pages), givingBack)) {
        platform::nsLog(QStringLiteral("SWUndoRecorder: the kept picture cannot be brought up to date; keeping a new one"));
        takeCheckpoint(live);
    } else {
        m_checkpoint->releaseView();
    }
    if (m_checkpoint)
        m_caughtUpKey = live.cacheKey();
}

bool SWUndoRecorder::catchUpInBands(QImage& live, SWUndoStep* into, const std::vector<std::pair<int, int>>& tiles,
                                    std::vector<CanvasCheckpoint::Range> pages, bool givingBack)
{
    const QSize size = m_checkpoint->size();
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const uchar* kept = m_checkpoint->pixels();
    bool given = true;
    forEachBand(tiles, size, rowBytes, [&](std::size_t first, std::size_t end, int top, int bottom) {
        const std::vector<Tile> band(tiles.begin() + std::ptrdiff_t(first), tiles.begin() + std::ptrdiff_t(end));
        const std::vector<QRect> rects = tileRects(band, size);
        m_checkpoint->prepareView(m_checkpoint->pageRanges(rects));
        for (std::size_t i = 0; i < band.size(); ++i) {
            if (rects[i].isEmpty() || !differs(live, kept, rowBytes, rects[i]))
                continue;
            const auto [tx, ty] = band[i];
            if (into)
                into->addTile(tx, ty, kept + std::size_t(ty) * Side * rowBytes, rowBytes);
            if (!givingBack)
                m_checkpoint->updateRect(live, rects[i]);
        }
        // Every tile of the band's rows is in the step now: the pages that
        // lie wholly in the rows done so far go to the checkpoint, and the
        // picture lets go of its own copies of them. A page reaching into
        // the next band waits for it, so no page is shared again before the
        // checkpoint holds every byte of it.
        std::size_t from = std::size_t(top) * rowBytes;
        std::size_t to = std::size_t(bottom) * rowBytes;
        if (givingBack && given) {
            const std::vector<CanvasCheckpoint::Range> ready =
                m_checkpoint->pagesBefore(pages, end == tiles.size() ? SIZE_MAX : to);
            given = m_checkpoint->updateRanges(live, ready);
            if (!ready.empty()) {
                from = std::min(from, ready.front().from);
                to = std::max(to, ready.back().to);
            }
        }
        m_checkpoint->releaseView(from, to);
    });
    return given;
}

std::vector<std::pair<int, int>> SWUndoRecorder::markedTiles(const QImage& live, const CanvasWriteMarks& marks)
{
    std::vector<Tile> tiles = marks.tiles();
    if (m_auditing) {
        const std::vector<Tile> missed = unmarkedChanges(live, marks);
        if (!missed.empty()) {
            m_missedTiles += int(missed.size());
            platform::nsLog(QStringLiteral("SWUndoRecorder: %1 changed tiles were not marked, the first at column "
                                           "%2, row %3")
                                .arg(missed.size())
                                .arg(missed.front().first)
                                .arg(missed.front().second));
            tiles.insert(tiles.end(), missed.begin(), missed.end());
        }
    }
    // Row by row, so the checkpoint's pages are visited in order.
    sortInGridOrder(tiles);
    return tiles;
}

std::vector<std::pair<int, int>> SWUndoRecorder::unmarkedChanges(const QImage& live, const CanvasWriteMarks& marks)
{
    const QSize size = m_checkpoint->size();
    const std::size_t rowBytes = m_checkpoint->rowBytes();
    const int columns = (size.width() + Side - 1) / Side;
    const int rows = (size.height() + Side - 1) / Side;
    std::vector<Tile> candidates;
    std::vector<CanvasCheckpoint::Range> written;
    if (m_checkpoint->writtenRanges(live, written)) {
        // Only tiles under pages written since they were last shared can
        // differ.
        for (const Tile& tile : tilesUnder(written, *m_checkpoint)) {
            if (!marks.isMarked(tile.first, tile.second))
                candidates.push_back(tile);
        }
    } else {
        for (int ty = 0; ty < rows; ++ty) {
            for (int tx = 0; tx < columns; ++tx) {
                if (!marks.isMarked(tx, ty))
                    candidates.emplace_back(tx, ty);
            }
        }
    }
    // Band by band, each let go of before the next: the audit of a large
    // picture maps a band of the checkpoint, not all of it.
    std::vector<Tile> missed;
    const uchar* kept = m_checkpoint->pixels();
    forEachBand(candidates, size, rowBytes, [&](std::size_t first, std::size_t end, int top, int bottom) {
        std::vector<QRect> rects;
        for (std::size_t i = first; i < end; ++i)
            rects.push_back(tileRect(candidates[i], size));
        m_checkpoint->prepareView(m_checkpoint->pageRanges(rects));
        for (std::size_t i = first; i < end; ++i) {
            if (differs(live, kept, rowBytes, rects[i - first]))
                missed.push_back(candidates[i]);
        }
        m_checkpoint->releaseView(std::size_t(top) * rowBytes, std::size_t(bottom) * rowBytes);
    });
    return missed;
}
