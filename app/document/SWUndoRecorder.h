#pragma once

#include "SWUndoStep.h"

#include "platform/graphics/CanvasCheckpoint.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class CanvasWriteMarks;
class LargePageArena;
}

// Makes a document's undo steps without copying the whole picture.
//
// It keeps a checkpoint: the picture as it was when the last step was
// opened, either one brought up to date by copying (it takes over the live
// picture's memory where it can, so that it costs only the pages written
// after it) or one that gives written pages back to share them with the
// live picture again (see setSharing()). A step is opened before
// a change and completed when the next one opens (undo and redo open one
// too): then the tiles where the checkpoint differs from the live picture
// go into the step, and the checkpoint takes the live picture's pixels.
// Whatever changed in between, through whatever path, lands in the open
// step, so every step restores exactly the picture of its moment. A
// changed canvas size makes the completed step a whole one.
//
// Finding what changed costs what was written, not the picture. Given the
// live picture's write marks (every drawing path marks the rectangle it
// wrote), only the marked tiles are compared. Without marks, or when a
// write went around them, the kernel's record of the pages the live picture
// wrote since they were last shared tells which tiles to compare; failing
// that, every tile is. Undo and redo go through apply(), which writes a
// step's tiles into the live picture and the checkpoint alike (through the
// shared pages where they share) and hands the tiles they replace to the
// open step straight away, so the next step finds nothing left to compare.
// An undo of the open step itself needs neither: revertOpenStep() takes the
// changed tiles back from the checkpoint, which already holds that picture.
class SWUndoRecorder {
public:
    SWUndoRecorder();
    ~SWUndoRecorder();
    SWUndoRecorder(const SWUndoRecorder&) = delete;
    SWUndoRecorder& operator=(const SWUndoRecorder&) = delete;

    // Completes the open step against live and opens a new one holding the
    // picture of this moment (complete once the next step opens). live may
    // be replaced by a bitmap with the same pixels; take pointers into it
    // afresh. marks (optional): live's write marks since the last step;
    // they start over from here.
    std::shared_ptr<SWUndoStep> beginStep(QImage& live, platform::CanvasWriteMarks* marks = nullptr);
    // Writes a complete step's tiles into live (undo and redo), keeping the
    // pixels they replace in the open step. False when the step does not
    // fit live (nothing written). marks as for beginStep(); they learn of
    // what this writes.
    bool apply(const SWUndoStep& step, QImage& live, platform::CanvasWriteMarks* marks = nullptr);
    // Undo of the change since the last step while that step is still the
    // open one (the user undoes before doing anything else): completes
    // step, opens the step that comes back to the picture of now (returned,
    // as from beginStep()) and brings live back to step's picture, which
    // the checkpoint still holds. The checkpoint is not written: the
    // changed tiles go from it into live (a plain copy), or live lets go of
    // the pages it wrote and reads the checkpoint's again (a shared or an
    // adopted one). The checkpoint's pages read stay mapped until
    // releaseView().
    // Null, with nothing done, when step is not the open one or already
    // holds tiles, when the sizes differ, or when what changed cannot be
    // told without comparing every tile (a plain copy without marks that
    // account for live): the caller then opens a step and apply()s.
    // marks as for beginStep().
    std::shared_ptr<SWUndoStep> revertOpenStep(const SWUndoStep& step, QImage& live,
                                               platform::CanvasWriteMarks* marks = nullptr);
    // The picture of this moment, frozen, for reading on any thread (a
    // save): whatever happens to live later does not reach it. Where the
    // checkpoint took over live's memory it costs the tiles changed since
    // the last step, which go into the open step (as when the next step
    // opens), and the checkpoint catches up; otherwise it is a copy. marks
    // as for beginStep(). Null when the memory cannot be had.
    QImage snapshot(QImage& live, platform::CanvasWriteMarks* marks = nullptr);
    // A change of the picture's rows [top, top + count), given in a buffer
    // (rowBytes apart), which it changes as the edit changes those rows of
    // the picture. It may be called more than once for the same rows, and
    // the pixels it writes may not depend on those it is given: it
    // replaces them.
    using RowChange = std::function<void(uchar* rows, std::size_t rowBytes, int top, int count)>;
    // A large change within area (pixels) made to live through the
    // checkpoint's memory file rather than through live's mapping, where
    // live is the private mapping of an adopted checkpoint and equals it
    // (the step open since the last catch-up): the open step keeps the
    // tiles the change reaches as they are now, and only once every such
    // tile is kept is each band of rows changed and written to the file,
    // which live shows.
    // live so takes no fresh page for what it writes, and the checkpoint
    // is up to date after it. True when the change was made so; false,
    // with nothing done, for a small change or where it cannot be done
    // (the caller then writes live itself). Throws std::bad_alloc, with
    // the picture and the open step as they were, when memory runs out
    // while the tiles are kept. marks as for beginStep().
    bool writeThrough(QImage& live, const QRect& area, const RowChange& change,
                      platform::CanvasWriteMarks* marks = nullptr);
    // Whether revertOpenStep() may bring live back at once and find what
    // the steps keep later (false by default): where live is the private
    // mapping of an adopted checkpoint and the change is large, the pages
    // live wrote move aside as they are (nothing is copied) and live reads
    // the checkpoint there again; the steps take their tiles from the pages
    // moved aside in completeRevert(), which every other call here makes
    // first. Until then the undone step is not complete and the returned
    // one holds no tiles.
    void setDeferring(bool deferring) { m_deferring = deferring; }
    void completeRevert();
    // An undo of the open step leaves the pages of the checkpoint it read
    // mapped (see CanvasCheckpoint::releaseView()): they go here, or with
    // the next step; for a moment when nobody waits.
    void releaseView();
    // Deflates the steps completed since the last call (see
    // SWUndoStep::compress()); for a moment when nobody waits.
    void compressCompleted();
    // The same, and the open step's tiles as well: the way back of an undo
    // holds its tiles while it is still the open step. Tiles it takes later
    // are deflated with the steps completed then. For when the history's
    // size must be known now.
    void compressAll();
    bool hasUncompressed() const { return !m_uncompressed.empty(); }
    // Forgets the checkpoint and the open step (the history was emptied).
    void reset();
    // Whether the checkpoint shares memory with the live picture again after
    // every step (true by default where the system allows); false keeps a
    // copy (see CanvasCheckpoint::adopt()).
    void setSharing(bool sharing) { m_sharing = sharing; }

    // Checking the marks: with auditing on, a step completed from marks
    // also looks for changed tiles the marks missed (from the pages written,
    // or every tile of a plain copy). A missed tile still goes into the
    // step, and is counted and logged: a drawing path that marks too little
    // shows in tests rather than in an undo. On by default in debug builds.
    void setAuditing(bool auditing) { m_auditing = auditing; }
    // Changed tiles the marks missed, since the recorder was made.
    int missedTiles() const { return m_missedTiles; }
    // Steps completed without marks although marks were given, because the
    // picture was written around them.
    int unaccountedSteps() const { return m_unaccountedSteps; }

private:
    // The checkpoint catches up with live; what changed goes into `into`.
    void catchUp(QImage& live, SWUndoStep* into, platform::CanvasWriteMarks* marks);
    // The same from marks that account for every write since the last step.
    void catchUpMarked(QImage& live, SWUndoStep* into, const platform::CanvasWriteMarks& marks);
    // The checkpoint catches up over tiles (in grid order; no tile outside
    // them differs), band by band: a band's changed tiles go into `into`,
    // then the checkpoint takes them, and its mapping lets go of the band.
    // givingBack: the checkpoint takes instead the whole pages of `pages`
    // (the runs around the tiles, in order) as their rows are done, and
    // live reads the checkpoint's there again (see
    // CanvasCheckpoint::updateRanges()); false when live cannot, and from
    // there on nothing more is given back (the caller keeps a new
    // checkpoint; `into` still takes every changed tile).
    bool catchUpInBands(QImage& live, SWUndoStep* into, const std::vector<std::pair<int, int>>& tiles,
                        std::vector<platform::CanvasCheckpoint::Range> pages, bool givingBack);
    // The tiles marks name, with those the audit finds they missed, in
    // grid order.
    std::vector<std::pair<int, int>> markedTiles(const QImage& live, const platform::CanvasWriteMarks& marks);
    // Changed tiles outside the marks (see setAuditing()), by column and row.
    std::vector<std::pair<int, int>> unmarkedChanges(const QImage& live, const platform::CanvasWriteMarks& marks);
    // revertOpenStep() once the tiles to look at are known (in grid order):
    // the open step and back take the tiles that differ, and live comes
    // back to the checkpoint. Where live shares pages with the checkpoint
    // (pages: the runs the tiles lie in), or is the private mapping of an
    // adopted one, it lets go of those it wrote; otherwise the checkpoint's
    // pixels are copied into it.
    void revertShared(const std::vector<std::pair<int, int>>& tiles,
                      const std::vector<platform::CanvasCheckpoint::Range>& pages, QImage& live, SWUndoStep& back);
    void revertFromCopy(const std::vector<std::pair<int, int>>& tiles, QImage& live, SWUndoStep& back);
    // The deferred way of revertFromCopy() (see setDeferring()); false,
    // with nothing done, where it cannot be taken.
    bool revertLater(const std::vector<std::pair<int, int>>& tiles, QImage& live,
                     const std::shared_ptr<SWUndoStep>& back);
    // Of tiles (in grid order), those where live's earlier pixels (rows
    // liveRowBytes apart, from liveBand(tile row) on) differ from the
    // checkpoint's go into undone (the checkpoint's) and back (live's);
    // returned in grid order.
    template <class LiveBand>
    std::vector<std::pair<int, int>> keepChanged(const std::vector<std::pair<int, int>>& tiles,
                                                 const LiveBand& liveBand, std::size_t liveRowBytes,
                                                 SWUndoStep& undone, SWUndoStep& back);
    // Whether live is the adopted checkpoint's private mapping, equal to
    // it, with a step open: what writeThrough() needs.
    bool canWriteThrough(const QImage& live) const;
    // writeThrough() within area, for which canWriteThrough(live) holds;
    // with known (each once, in any order), the tiles to keep are those
    // and the change writes every pixel of them (a step's tiles), else the
    // ones where the change differs from the picture of now.
    bool writeBands(QImage& live, const QRect& area, const RowChange& change,
                    const std::vector<std::pair<int, int>>* known, platform::CanvasWriteMarks* marks);
    // apply() straight into live; the next step finds what changed.
    bool applyToLive(const SWUndoStep& step, QImage& live, platform::CanvasWriteMarks* marks);
    void takeCheckpoint(QImage& live);

    std::unique_ptr<platform::CanvasCheckpoint> m_checkpoint;

    // An undo whose steps are yet to take their tiles (see setDeferring()).
    struct PendingRevert {
        std::shared_ptr<SWUndoStep> undone;
        std::shared_ptr<SWUndoStep> back;
        std::vector<std::pair<int, int>> tiles;
        std::shared_ptr<const uchar> before; // live's earlier pages, from byte `from` of the picture on
        std::size_t from;
    };
    std::unique_ptr<PendingRevert> m_pending;
    bool m_deferring = false;

    // A tile row of the picture as the file holds it, and changed:
    // writeBands()'s buffers, in large pages and kept from one large
    // change to the next, so that they cost a fault or two once, not a
    // fault a page for every change.
    std::unique_ptr<platform::LargePageArena> m_bands;
    uchar* m_bandNow = nullptr;
    uchar* m_bandChanged = nullptr;
    std::size_t m_bandBytes = 0;

    std::shared_ptr<SWUndoStep> m_open;
    std::vector<std::weak_ptr<SWUndoStep>> m_uncompressed;
    // live's cache key when the checkpoint last caught up: an unchanged key
    // means live was not opened for writing since.
    qint64 m_caughtUpKey = 0;
    bool m_sharing = true;
    // While snapshot() catches up: an adopted checkpoint takes a large
    // change back into its file (see catchUpMarked()).
    bool m_givingBackLarge = false;
#ifdef NDEBUG
    bool m_auditing = false;
#else
    bool m_auditing = true;
#endif
    int m_missedTiles = 0;
    int m_unaccountedSteps = 0;
};
