#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
class LargePageArena;
}

// The picture one undo step brings back, kept as square tiles: only the
// tiles where it differs from the picture it will be applied to, or every
// tile when the canvas size changed in between (a whole step). A tile of one
// colour keeps one pixel; others are kept raw until compress(), which
// deflates those where that saves at least an eighth.
//
// A step is built once (begin, addTile..., finish) by the undo recorder and
// then only applied. A tile is kept once: the first picture given for it is
// the one the step restores.
//
// A step that keeps many raw tiles (a large change) keeps them in blocks
// of large pages rather than one heap allocation each: fresh memory then
// costs a fault a block, not a fault a page (on a virtual machine each
// fault is a trip to the host, dearer than copying the page), and the
// user waits for the step. Blocks that deflating leaves mostly empty go,
// and a couple of those let go of are kept for the next large change.
class SWUndoStep {
public:
    static constexpr int TileSide = 64;

    SWUndoStep();
    ~SWUndoStep();
    SWUndoStep(const SWUndoStep&) = delete;
    SWUndoStep& operator=(const SWUndoStep&) = delete;

    // The canvas size it restores; empty while it is not complete.
    QSize size() const { return m_size; }
    bool isComplete() const { return m_complete; }
    bool isWhole() const { return m_whole; }
    int tileCount() const { return int(m_tiles.size()); }
    // What the step keeps in memory.
    std::size_t byteSize() const;

    void begin(QSize size, bool whole);
    // Makes an open step a whole one (the canvas size changed).
    void setWhole() { m_whole = true; }
    // The tile at column tx, row ty of the grid, taken from a band of rows
    // that starts at the tile row's top (rowBytes apart, canvas pixels).
    // A tile the step already holds keeps its pixels (true).
    bool addTile(int tx, int ty, const uchar* band, std::size_t rowBytes);
    // The same for a tile the caller already knows to be all one pixel
    // (a canvas word): nothing is read.
    bool addUniformTile(int tx, int ty, std::uint32_t pixel);
    bool hasTile(int tx, int ty) const;
    // An open step lets go of the tiles added after its first `count`, as
    // if they had never been given: a change that could not keep all its
    // tiles leaves the step as it was before it.
    void forgetTilesFrom(int count);
    // Room for `count` more tiles at once, for a change that knows how
    // many it may keep: growing a large list step by step maps fresh
    // memory at every step. Many tiles to come go to blocks from the first.
    void reserveTiles(std::size_t count);
    void finish();
    // Deflates the raw tiles (once; later calls do nothing until a raw tile
    // is added, which an open step may still take). Takes far longer than
    // making the step, so it runs when nobody waits for it.
    void compress();
    bool isCompressed() const { return m_compressed; }

    // Tests make keeping a tile fail as when memory runs out: while the
    // function answers true, addTile() throws std::bad_alloc.
    static void setAllocationFault(std::function<bool()> fault) { allocationFault() = std::move(fault); }
    // Lets go of the blocks kept for the next large change (see above),
    // for when memory runs short.
    static void releaseSpareBlocks();

    // Column and row of every tile held, in the order they were added.
    std::vector<std::pair<int, int>> tilePositions() const;

    // Writes the tiles into target, which must have size(). False (nothing
    // written) otherwise or when the step is not complete.
    bool apply(QImage& target) const;
    // The same into canvas pixels of size() at bits, rowBytes apart.
    bool apply(uchar* bits, std::size_t rowBytes) const;
    // The tiles of tile row ty only, into rows that begin at that tile
    // row's top (canvas pixels, rowBytes apart): what a writer that goes
    // through the picture a band of rows at a time takes. False (nothing
    // written) when the step is not complete.
    bool applyTileRow(int ty, uchar* rows, std::size_t rowBytes) const;

private:
    static std::function<bool()>& allocationFault();
    enum class Encoding : std::uint8_t { Uniform, Deflated, Raw };
    struct Tile {
        std::uint16_t tx;
        std::uint16_t ty;
        Encoding encoding;
        std::uint32_t pixel = 0;    // a uniform tile's one pixel
        const uchar* raw = nullptr; // a raw tile's pixels in one of m_rawBlocks, or null
        std::vector<uchar> bytes;   // a deflated tile's bytes, or a raw one's outside the blocks

        const uchar* data() const { return raw ? raw : bytes.data(); }
    };
    static constexpr std::ptrdiff_t Outside = -1;
    static constexpr std::ptrdiff_t Held = -2;
    // Where a new tile (tx, ty) goes: its place in m_held (or m_held.size()
    // when it is not kept track of), or Outside the canvas, or Held already.
    // Throws std::bad_alloc as setAllocationFault() says.
    std::ptrdiff_t slotFor(int tx, int ty) const;
    void keep(Tile&& tile, std::ptrdiff_t slot);
    // One tile into the canvas pixels at its top-left corner; scratch
    // holds a tile.
    void applyTile(const Tile& tile, uchar* top, std::size_t stride, uchar* scratch) const;
    // Room in a block for a raw tile of `bytes`, or null when it goes to
    // the heap (a step's first few raw tiles, or no block to be had).
    uchar* rawPiece(std::size_t bytes);
    std::size_t rawBytes(const Tile& tile) const;
    // After deflating: raw tiles left in blocks they fill less than half
    // move to the heap, and the blocks go.
    void releaseSparseBlocks();

    QSize m_size;
    bool m_whole = false;
    bool m_complete = false;
    bool m_compressed = true;
    std::vector<Tile> m_tiles;
    int m_columns = 0;
    std::vector<bool> m_held; // by tile, row by row, while the step is open
    std::vector<std::unique_ptr<platform::LargePageArena>> m_rawBlocks;
    int m_rawTiles = 0; // raw tiles added, wherever they went
};
