#include "SWUndoStep.h"

#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/LargePageArena.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace {

constexpr std::size_t TileBytes = std::size_t(SWUndoStep::TileSide) * SWUndoStep::TileSide * 4;
// A step's first raw tiles go to the heap, each on its own, unless it was
// told that many are to come (reserveTiles()): a small change would leave
// most of a block empty until it is deflated.
constexpr int HeapRawTiles = 64;
// A large page: one fault maps all of it where the system gives them.
constexpr std::size_t RawBlockBytes = std::size_t(2) << 20;
// Blocks the steps let go of are kept for the next large change, up to
// these: memory touched for the first time costs its zeroing (and, on a
// virtual machine, the host's backing of it), memory kept costs neither.
// A large change and its undo take a block or two each.
constexpr std::size_t SpareBlocks = 2;

using Block = std::unique_ptr<platform::LargePageArena>;

struct SpareBlockList {
    std::mutex lock;
    std::vector<Block> blocks;
};

SpareBlockList& spareBlocks()
{
    static SpareBlockList list;
    return list;
}

// A block to hand raw tiles out of: a kept one, or a new one (without a
// mapping when the system has none to give).
Block takeBlock()
{
    {
        SpareBlockList& spare = spareBlocks();
        const std::lock_guard<std::mutex> hold(spare.lock);
        if (!spare.blocks.empty()) {
            Block block = std::move(spare.blocks.back());
            spare.blocks.pop_back();
            block->clear();
            return block;
        }
    }
    return std::make_unique<platform::LargePageArena>(RawBlockBytes);
}

void giveBack(std::vector<Block>& blocks)
{
    SpareBlockList& spare = spareBlocks();
    const std::lock_guard<std::mutex> hold(spare.lock);
    for (Block& block : blocks) {
        if (spare.blocks.size() < SpareBlocks && block->length() == RawBlockBytes)
            spare.blocks.push_back(std::move(block));
    }
    blocks.clear();
}

// One deflate and one inflate stream, reset for every tile: setting a stream
// up costs more than deflating a small tile.
struct Codec {
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterReady = false;
    bool inflaterReady = false;
    Codec()
    {
        // The fastest level with run-length matching: a painting's tiles
        // are mostly runs, and steps are made while the user waits.
        deflaterReady = deflateInit2(&deflater, 1, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK;
        inflaterReady = inflateInit(&inflater) == Z_OK;
    }
    ~Codec()
    {
        if (deflaterReady)
            deflateEnd(&deflater);
        if (inflaterReady)
            inflateEnd(&inflater);
    }

    // The deflated bytes when they take at most `limit`; empty otherwise.
    std::vector<uchar> deflate(const uchar* data, std::size_t size, std::size_t limit)
    {
        if (!deflaterReady || deflateReset(&deflater) != Z_OK)
            return {};
        std::vector<uchar> out(limit);
        deflater.next_in = const_cast<uchar*>(data);
        deflater.avail_in = uInt(size);
        deflater.next_out = out.data();
        deflater.avail_out = uInt(out.size());
        if (::deflate(&deflater, Z_FINISH) != Z_STREAM_END)
            return {};
        out.resize(out.size() - deflater.avail_out);
        out.shrink_to_fit();
        return out;
    }

    bool inflate(const std::vector<uchar>& data, uchar* into, std::size_t size)
    {
        if (!inflaterReady || inflateReset(&inflater) != Z_OK)
            return false;
        inflater.next_in = const_cast<uchar*>(data.data());
        inflater.avail_in = uInt(data.size());
        inflater.next_out = into;
        inflater.avail_out = uInt(size);
        return ::inflate(&inflater, Z_FINISH) == Z_STREAM_END && inflater.avail_out == 0;
    }
};

Codec& codec()
{
    thread_local Codec instance;
    return instance;
}

// Whether the n pixels of row all are the given one. Whole words at a
// time, with no early way out inside a row: a loop the compiler turns into
// vector instructions reads a tile's row faster than a byte comparison
// could stop early.
bool isRowOf(const uchar* row, int n, std::uint32_t pixel)
{
    const std::uint64_t pair = (std::uint64_t(pixel) << 32) | pixel;
    std::uint64_t differ = 0;
    int x = 0;
    for (; x + 2 <= n; x += 2) {
        std::uint64_t two;
        std::memcpy(&two, row + std::size_t(x) * 4, 8);
        differ |= two ^ pair;
    }
    if (x < n) {
        std::uint32_t one;
        std::memcpy(&one, row + std::size_t(x) * 4, 4);
        differ |= one ^ pixel;
    }
    return differ == 0;
}

} // namespace

SWUndoStep::SWUndoStep() = default;

SWUndoStep::~SWUndoStep()
{
    giveBack(m_rawBlocks);
}

void SWUndoStep::releaseSpareBlocks()
{
    std::vector<Block> blocks;
    {
        SpareBlockList& spare = spareBlocks();
        const std::lock_guard<std::mutex> hold(spare.lock);
        blocks.swap(spare.blocks);
    }
}

std::size_t SWUndoStep::byteSize() const
{
    std::size_t total = sizeof(*this) + m_tiles.capacity() * sizeof(Tile);
    for (const Tile& tile : m_tiles)
        total += tile.bytes.capacity();
    // What the blocks handed out, as the same tiles would take on the heap:
    // the rest of a block is little beside the room the history keeps free
    // for the program, and goes once the step is deflated.
    for (const auto& block : m_rawBlocks)
        total += block->length() - block->room();
    return total;
}

void SWUndoStep::begin(QSize size, bool whole)
{
    m_size = size;
    m_whole = whole;
    m_complete = false;
    m_compressed = true;
    m_tiles.clear();
    giveBack(m_rawBlocks);
    m_rawTiles = 0;
    m_columns = size.isEmpty() ? 0 : (size.width() + TileSide - 1) / TileSide;
    const int rows = size.isEmpty() ? 0 : (size.height() + TileSide - 1) / TileSide;
    m_held.assign(std::size_t(m_columns) * std::size_t(rows), false);
}

bool SWUndoStep::hasTile(int tx, int ty) const
{
    if (tx < 0 || ty < 0 || tx >= m_columns)
        return false;
    const std::size_t at = std::size_t(ty) * std::size_t(m_columns) + std::size_t(tx);
    if (at < m_held.size())
        return m_held[at];
    return std::any_of(m_tiles.begin(), m_tiles.end(), [&](const Tile& t) { return t.tx == tx && t.ty == ty; });
}

std::vector<std::pair<int, int>> SWUndoStep::tilePositions() const
{
    std::vector<std::pair<int, int>> positions;
    positions.reserve(m_tiles.size());
    for (const Tile& tile : m_tiles)
        positions.emplace_back(tile.tx, tile.ty);
    return positions;
}

std::ptrdiff_t SWUndoStep::slotFor(int tx, int ty) const
{
    if (tx < 0 || ty < 0 || tx * TileSide >= m_size.width() || ty * TileSide >= m_size.height())
        return Outside;
    const std::size_t held = std::min(std::size_t(ty) * std::size_t(m_columns) + std::size_t(tx), m_held.size());
    if (held < m_held.size() && m_held[held])
        return Held;
    if (allocationFault() && allocationFault()())
        throw std::bad_alloc();
    return std::ptrdiff_t(held);
}

void SWUndoStep::keep(Tile&& tile, std::ptrdiff_t slot)
{
    m_tiles.push_back(std::move(tile));
    // Only now: a tile whose memory could not be had is not held, and a
    // second try keeps it.
    if (std::size_t(slot) < m_held.size())
        m_held[std::size_t(slot)] = true;
}

bool SWUndoStep::addUniformTile(int tx, int ty, std::uint32_t pixel)
{
    const std::ptrdiff_t slot = slotFor(tx, ty);
    if (slot < 0)
        return slot == Held;
    Tile tile{std::uint16_t(tx), std::uint16_t(ty), Encoding::Uniform, 0, nullptr, {}};
    tile.pixel = pixel;
    keep(std::move(tile), slot);
    return true;
}

bool SWUndoStep::addTile(int tx, int ty, const uchar* band, std::size_t rowBytes)
{
    const int x0 = tx * TileSide;
    const int y0 = ty * TileSide;
    const std::ptrdiff_t slot = slotFor(tx, ty);
    if (slot < 0)
        return slot == Held;
    const int w = std::min(TileSide, m_size.width() - x0);
    const int h = std::min(TileSide, m_size.height() - y0);
    const std::size_t tileRow = std::size_t(w) * 4;

    Tile tile{std::uint16_t(tx), std::uint16_t(ty), Encoding::Uniform, 0, nullptr, {}};
    const uchar* first = band + std::size_t(x0) * 4;
    std::uint32_t word;
    std::memcpy(&word, first, 4);
    bool uniform = true;
    for (int y = 0; y < h && uniform; ++y)
        uniform = isRowOf(first + std::size_t(y) * rowBytes, w, word);
    if (uniform) {
        tile.pixel = word;
    } else {
        // Kept raw for now: deflating costs more than the whole step else
        // does, and compress() does it once the user is not waiting.
        tile.encoding = Encoding::Raw;
        const std::size_t bytes = tileRow * std::size_t(h);
        if (uchar* piece = rawPiece(bytes)) {
            for (int y = 0; y < h; ++y)
                std::memcpy(piece + std::size_t(y) * tileRow, first + std::size_t(y) * rowBytes, tileRow);
            tile.raw = piece;
        } else {
            // Row by row onto the end: no zeroing first of what is then copied.
            tile.bytes.reserve(bytes);
            for (int y = 0; y < h; ++y) {
                const uchar* row = first + std::size_t(y) * rowBytes;
                tile.bytes.insert(tile.bytes.end(), row, row + tileRow);
            }
        }
        m_compressed = false;
    }
    keep(std::move(tile), slot);
    return true;
}

std::function<bool()>& SWUndoStep::allocationFault()
{
    static std::function<bool()> fault;
    return fault;
}

void SWUndoStep::compress()
{
    if (m_compressed)
        return;
    for (Tile& tile : m_tiles) {
        if (tile.encoding != Encoding::Raw)
            continue;
        const std::size_t raw = rawBytes(tile);
        std::vector<uchar> deflated = codec().deflate(tile.data(), raw, raw - raw / 8);
        if (!deflated.empty()) {
            tile.bytes = std::move(deflated);
            tile.raw = nullptr;
            tile.encoding = Encoding::Deflated;
        }
    }
    releaseSparseBlocks();
    m_compressed = true;
}

std::size_t SWUndoStep::rawBytes(const Tile& tile) const
{
    const int w = std::min(TileSide, m_size.width() - tile.tx * TileSide);
    const int h = std::min(TileSide, m_size.height() - tile.ty * TileSide);
    return std::size_t(w) * std::size_t(h) * 4;
}

void SWUndoStep::reserveTiles(std::size_t count)
{
    m_tiles.reserve(m_tiles.size() + count);
    if (count > std::size_t(HeapRawTiles))
        m_rawTiles = std::max(m_rawTiles, HeapRawTiles);
}

uchar* SWUndoStep::rawPiece(std::size_t bytes)
{
    if (++m_rawTiles <= HeapRawTiles)
        return nullptr;
    if (m_rawBlocks.empty() || m_rawBlocks.back()->room() < bytes) {
        Block block = takeBlock();
        if (block->room() < bytes)
            return nullptr; // no mapping to be had: the heap, as for a small step
        m_rawBlocks.push_back(std::move(block));
    }
    return m_rawBlocks.back()->take(bytes);
}

void SWUndoStep::releaseSparseBlocks()
{
    if (m_rawBlocks.empty())
        return;
    std::size_t held = 0;
    std::size_t length = 0;
    for (const Tile& tile : m_tiles) {
        if (tile.raw)
            held += rawBytes(tile);
    }
    for (const auto& block : m_rawBlocks)
        length += block->length();
    if (held * 2 >= length)
        return;
    // Memory that runs out on the way leaves the rest where they are, and
    // the blocks with them.
    for (Tile& tile : m_tiles) {
        if (!tile.raw)
            continue;
        tile.bytes.assign(tile.raw, tile.raw + rawBytes(tile));
        tile.raw = nullptr;
    }
    giveBack(m_rawBlocks);
}

void SWUndoStep::forgetTilesFrom(int count)
{
    if (count < 0 || std::size_t(count) >= m_tiles.size())
        return;
    for (auto tile = m_tiles.begin() + count; tile != m_tiles.end(); ++tile) {
        const std::size_t at = std::size_t(tile->ty) * std::size_t(m_columns) + std::size_t(tile->tx);
        if (at < m_held.size())
            m_held[at] = false;
    }
    m_tiles.erase(m_tiles.begin() + count, m_tiles.end());
}

void SWUndoStep::finish()
{
    // A list that is mostly used stays where it is: moving it costs fresh
    // memory again.
    if (m_tiles.capacity() - m_tiles.size() > m_tiles.size() / 4)
        m_tiles.shrink_to_fit();
    m_held = {};
    m_complete = true;
}

bool SWUndoStep::apply(QImage& target) const
{
    if (!m_complete || target.size() != m_size || target.format() != platform::CanvasBitmap::Format)
        return false;
    return apply(target.bits(), std::size_t(target.bytesPerLine()));
}

bool SWUndoStep::apply(uchar* bits, std::size_t stride) const
{
    if (!m_complete || !bits)
        return false;
    uchar scratch[TileBytes];
    for (const Tile& tile : m_tiles)
        applyTile(tile, bits + std::size_t(tile.ty) * TileSide * stride + std::size_t(tile.tx) * TileSide * 4, stride, scratch);
    return true;
}

bool SWUndoStep::applyTileRow(int ty, uchar* rows, std::size_t stride) const
{
    if (!m_complete || !rows)
        return false;
    uchar scratch[TileBytes];
    for (const Tile& tile : m_tiles) {
        if (tile.ty == ty)
            applyTile(tile, rows + std::size_t(tile.tx) * TileSide * 4, stride, scratch);
    }
    return true;
}

void SWUndoStep::applyTile(const Tile& tile, uchar* top, std::size_t stride, uchar* scratch) const
{
    const int w = std::min(TileSide, m_size.width() - tile.tx * TileSide);
    const int h = std::min(TileSide, m_size.height() - tile.ty * TileSide);
    const std::size_t tileRow = std::size_t(w) * 4;
    const uchar* source = tile.data();
    if (tile.encoding == Encoding::Uniform) {
        for (int x = 0; x < w; ++x)
            std::memcpy(scratch + std::size_t(x) * 4, &tile.pixel, 4);
        for (int y = 0; y < h; ++y)
            std::memcpy(top + std::size_t(y) * stride, scratch, tileRow);
        return;
    }
    if (tile.encoding == Encoding::Deflated) {
        if (!codec().inflate(tile.bytes, scratch, tileRow * std::size_t(h)))
            return; // cannot happen for bytes we deflated; the tile keeps its pixels
        source = scratch;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(top + std::size_t(y) * stride, source + std::size_t(y) * tileRow, tileRow);
}
