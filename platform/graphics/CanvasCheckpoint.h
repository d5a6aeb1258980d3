#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

namespace platform {

// A frozen copy of a canvas bitmap as it was at one moment, read back by
// rows: what an undo history compares the live picture with to find what a
// change touched.
//
// Where the system allows it the copy lives in an anonymous memory file,
// and the live picture is handed back as a private mapping of that same
// file: the two share every page until the live one writes it (the kernel
// copies a page on its first write). Holding the checkpoint then costs
// memory only for the pages that changed since it was last brought up to
// date. Elsewhere it is a plain second copy.
//
// The checkpoint reads and writes its file through a shared mapping of its
// own. A page of the live bitmap that has not been written since it was
// last shared shows whatever that mapping writes: the two change together.
class CanvasCheckpoint {
public:
    ~CanvasCheckpoint();
    CanvasCheckpoint(const CanvasCheckpoint&) = delete;
    CanvasCheckpoint& operator=(const CanvasCheckpoint&) = delete;

    // A checkpoint of the live canvas bitmap's pixels. live may be replaced
    // by a bitmap with the same pixels that shares its memory with the
    // checkpoint (so callers must take pointers into it afresh). Null when
    // live is null or the memory cannot be had.
    static std::unique_ptr<CanvasCheckpoint> take(QImage& live);
    // The same, never sharing: a plain copy (for tests and as the fallback).
    static std::unique_ptr<CanvasCheckpoint> takeCopy(const QImage& live);
    // A checkpoint that behaves as a plain copy but costs nothing to take
    // when live's pixels lie in a memory file of their own (a large bitmap
    // of CanvasBitmap::makePicture() that nothing else holds): the
    // checkpoint keeps that file, and live's mapping becomes a private
    // mapping of it where it lies (see CanvasBitmap::releaseFile()), whose
    // pages the kernel copies on their first write. So the checkpoint costs
    // the pages written since, not a picture, and the address space of one
    // view of the file. Unlike take(), written pages
    // are never given back: the checkpoint is brought up to date by
    // copying, with no page-table work per step. Any other live gets a
    // plain copy.
    static std::unique_ptr<CanvasCheckpoint> adopt(QImage& live);

    QSize size() const { return m_size; }
    std::size_t rowBytes() const { return std::size_t(m_size.width()) * 4; }
    // Whether live is the bitmap that shares memory with this checkpoint.
    bool sharesWith(const QImage& live) const;
    // Whether live is the bitmap adopt() took over (a private mapping of
    // the checkpoint's file), as long as it is.
    bool adopts(const QImage& live) const;
    // Whether this is a plain copy, or behaves as one (adopt()): it never
    // shares pages again once they were written.
    bool isCopy() const { return m_fd < 0 || m_adopted; }

    // A run of bytes of the bitmap, counted from its first pixel.
    struct Range {
        std::size_t from;
        std::size_t to;
    };
    // For a sharing live bitmap: the runs of bytes under pages written since
    // they were last shared, in order. Bytes outside them certainly equal
    // the checkpoint's. False when that cannot be told (every byte may
    // differ).
    bool writtenRanges(const QImage& live, std::vector<Range>& ranges) const;
    // The checkpoint takes the bytes of a sharing live bitmap, or of the
    // adopted one, in the given runs, and live's pages there read the
    // checkpoint's again: what live held there apart goes. Runs close
    // together are taken with the bytes between them, so that live lets go
    // of no byte the checkpoint has not taken. Only for runs that begin and
    // end on page boundaries (as from writtenRanges() or pageRanges()) and
    // whose every changed byte the caller has kept, if it needs them. False,
    // with nothing done, for any other bitmap.
    bool updateRanges(QImage& live, const std::vector<Range>& ranges);
    // Of runs (in order, on page boundaries, as for updateRanges()), the
    // whole pages that end at or before byte `end` of the bitmap (all of
    // them once `end` reaches its last byte), taken out of runs: what a
    // caller bringing the checkpoint up to date band by band may hand to
    // updateRanges() once every byte before `end` is settled.
    std::vector<Range> pagesBefore(std::vector<Range>& runs, std::size_t end) const;
    // A sharing live bitmap lets go of what it wrote in the given runs
    // (page boundaries, as for updateRanges()): those pages read the
    // checkpoint's bytes again. Whatever live wrote there is lost.
    bool revertRanges(QImage& live, const std::vector<Range>& ranges);
    // Whole pages around rectangles of pixels, in order and merged: what
    // updateRanges() takes, and what a shared write there reaches.
    std::vector<Range> pageRanges(const std::vector<QRect>& rects) const;
    // For a sharing live bitmap: whether no page in the runs was written
    // since it was last shared, so live reads there what the checkpoint
    // holds. False also when that cannot be told.
    bool pagesShared(const QImage& live, const std::vector<Range>& ranges) const;
    // For the live bitmap of adopt(), as long as it is the one adopted: it
    // lets go of the pages it wrote in the runs (page boundaries, as from
    // pageRanges()), which then read the checkpoint's bytes again, as
    // revertRanges() does for a sharing one. Whatever live wrote there is
    // lost: only for runs where live is to equal the checkpoint. False,
    // with nothing done, for any other bitmap.
    bool revertAdopted(QImage& live, const std::vector<Range>& ranges);
    // For the live bitmap of adopt(), as long as it is the one adopted: its
    // pages under bytes [from, to) move as they are to a mapping of their
    // own, returned (pointing at what was live's byte `from`; it goes when
    // the last pointer does), and live reads the checkpoint's bytes there
    // again. Nothing is copied, and live has no hole at any
    // moment. Only where live is to equal the checkpoint. Null, with nothing
    // done, for any other bitmap or where the system cannot move pages so.
    std::shared_ptr<const uchar> moveAdoptedPages(QImage& live, std::size_t from, std::size_t to);
    // Before a large write of rect into the bitmap an adopted checkpoint
    // took over (as long as it is the one adopted): the pages under rect's
    // rows that still read the checkpoint's file become live's own at once,
    // copied in large pages where the system offers them, so that the write
    // costs a few page faults rather than a fault, a copy and a word to
    // every other processor for each page. No pixel changes. Nothing for a
    // small or narrow rect, or any other bitmap (its pages fault in as it
    // is written); false then or when the memory cannot be had (the write
    // still works, page by page).
    static bool prepareWrite(const QImage& live, const QRect& rect);
    // For the live bitmap of adopt(), as long as it is the one adopted and
    // only where it equals the checkpoint everywhere: the pages
    // prepareWrite() made its own read the checkpoint's file again, so that
    // they stop counting as the program's memory once the step that wrote
    // them is kept. No pixel changes. False, with nothing done, for any
    // other bitmap.
    bool giveBackOwnPages(const QImage& live);
    // The bytes of live that prepareWrite() made its own and that have not
    // been given back: memory the program holds beside the picture's file.
    std::size_t ownBytes() const;

    // For the live bitmap of adopt(), as long as it is the one adopted and
    // equals the checkpoint in bytes [from, to): those bytes of both take
    // `bytes` (laid out as the bitmap's, from byte `from` on), written to
    // the file rather than through live's mapping, so that a large write
    // costs live no fresh page. live shows them at once: where it reads
    // the file they are there, and where it holds pages of its own
    // (written since they were shared, or made its own by prepareWrite())
    // they are written there too. Snapshots alive keep their moment. False
    // when live is no such bitmap, or when the file would not take them
    // all: then some of them may be in the file and live's own pages
    // unwritten, and the caller writes live itself.
    bool writeAdopted(QImage& live, std::size_t from, std::size_t to, const uchar* bytes);

    // Pixels of rect (inside the bitmap) take live's (same size): for a
    // plain copy, or a live bitmap that does not share.
    bool updateRect(const QImage& live, const QRect& rect);

    // The checkpoint's pixels, rowBytes() apart, top row first.
    const uchar* pixels() const { return m_fd >= 0 ? m_view : m_copy.constBits(); }
    // For a sharing live bitmap: the checkpoint's pixels as above, writable.
    // What is written there shows at once in every page of live that has
    // not been written since it was last shared. Null when live does not
    // share.
    uchar* sharedPixels(const QImage& live);
    // Maps bytes [from, to) of the checkpoint's own view in one go, before
    // a run of reads or writes there: one call instead of a fault per page.
    void prepareView(std::size_t from, std::size_t to);
    // The same for runs of bytes in order (from writtenRanges()).
    void prepareView(const std::vector<Range>& ranges);
    // For an adopted checkpoint (whose releaseView() lets go of the whole
    // view): maps the runs of its view for reading in one call, as
    // prepareView() does, from any thread (nothing is kept track of). Does
    // nothing for other checkpoints.
    void prepareViewForReading(const std::vector<Range>& ranges) const;
    // The checkpoint's own mapping lets go of the pages it has touched (they
    // stay in the memory file), so that no page counts twice in the
    // program's resident memory. An adopted checkpoint lets go of all.
    void releaseView();
    // The same for the pages that reach bytes [from, to) alone: a caller
    // that goes through a large part of the view band by band lets go of
    // each band before the next.
    void releaseView(std::size_t from, std::size_t to);

    // The checkpoint's pixels as they are now, frozen, for reading on any
    // thread: later writes of the checkpoint do not reach the image. For an
    // adopted checkpoint it costs nothing to take: it is a private mapping
    // of the file, and a page the checkpoint is about to write while the
    // image lives is copied for the image first (by the kernel, on a write
    // of the same byte). Null for other checkpoints (the caller copies).
    QImage snapshot();
    // For an image of snapshot(), from any thread, while it lives: the
    // mapping lets go of the whole pages under rows [from, to) that still
    // read the file as it was (the checkpoint has not written them since),
    // so a reader of a large snapshot does not hold all of it at once. They
    // read the same bytes again at the next touch. Does nothing for any
    // other image.
    static void letGoOfRows(const QImage& snapshot, int from, int to);
    // For an image of snapshot(), from any thread, while it lives: its rows
    // [from, to) into `into`, bytesPerLine() apart, read from the memory
    // file where the snapshot still shows it and from its mapping only
    // where the checkpoint has written since. Reading a large snapshot so
    // maps none of its pages: where page tables are dear to change (a
    // virtual machine), mapping a picture costs several times more than
    // copying it. False, with nothing read, for any other image.
    static bool readSnapshotRows(const QImage& snapshot, int from, int to, uchar* into);

    // Rows [y, y + count) of the checkpoint, rowBytes() apart, into `into`.
    bool readRows(int y, int count, uchar* into) const;
    // Rows [y, y + count) of the checkpoint take the live bitmap's pixels
    // (same size).
    bool updateRows(const QImage& live, int y, int count);
    // Once the checkpoint equals the live bitmap: rows [y, y + count) of a
    // sharing live bitmap give up the private copies of the pages written,
    // and read the checkpoint's again. Never call it while any row of the
    // live bitmap differs from the checkpoint.
    void shareRowsAgain(QImage& live, int y, int count);
    // Once the checkpoint equals the live bitmap: a live bitmap that does
    // not share (it was replaced) is replaced by one that does. False when
    // it cannot be done; live then stays as it was.
    bool shareAgain(QImage& live);

private:
    struct Frozen;

    CanvasCheckpoint() = default;
    // The mapping of a snapshot() image that still lives, or null.
    static std::shared_ptr<Frozen> frozenOf(const QImage& snapshot);
    // Before bytes [from, to) of the file change: the snapshots that still
    // live keep those pages as they are.
    void willWrite(std::size_t from, std::size_t to);
    QImage mapLive() const;
    // The private copies of live's pages in the runs go, and with them
    // those between runs less than `gap` bytes apart.
    void dropLivePages(const std::vector<Range>& ranges, std::size_t gap);
    // prepareWrite() for bytes [from, to) (whole pages) of the adopted live.
    bool prepareAdopted(std::size_t from, std::size_t to);
    // One run of it, into one fresh mapping.
    bool ownPages(std::size_t from, std::size_t to);
    // live reads the file again in [from, to) (whole pages), whatever
    // memory lay there.
    bool mapFileOver(std::size_t from, std::size_t to);
    // Runs of live that are no longer memory of ownPages() are forgotten.
    void forgetOwnPages(std::size_t from, std::size_t to);

    QSize m_size;
    int m_fd = -1;            // the memory file, or -1 for a plain copy
    uchar* m_view = nullptr;  // the memory file, mapped shared
    std::size_t m_viewFrom = 0; // the bytes of the view that may be mapped
    std::size_t m_viewTo = 0;
    QImage m_copy;            // the plain copy when there is no memory file
    const uchar* m_live = nullptr; // the sharing live bitmap's first pixel
    qint64 m_liveSerial = -1;
    bool m_adopted = false;   // took live's own memory file (adopt())
    // Runs of the adopted live that ownPages() made anonymous memory, in
    // order, each lying in one mapping (moved as a whole or in parts, never
    // together with its neighbour). Elsewhere live maps the file privately.
    std::vector<Range> m_ownPages;
    std::vector<std::shared_ptr<Frozen>> m_frozen; // snapshots taken, alive or gone
};

} // namespace platform
