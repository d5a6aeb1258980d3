// A large write into a picture whose pages the undo checkpoint holds: made
// writable in one go beforehand, it faults a few times rather than once per
// page, and every way the checkpoint gives the picture back still reads the
// pixels it should.
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/CanvasCheckpoint.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using platform::CanvasBitmap;
using platform::CanvasCheckpoint;

namespace {

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The process's mapped address space, in KiB (-1 when it cannot be read).
long virtualKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmSize: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib;
}

// The process's anonymous memory in KiB, as the kernel counts it
// (/proc/self/smaps_rollup); -1 when it cannot be read.
long anonymousKiB()
{
    std::FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r");
    if (!rollup)
        return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, rollup)) {
        if (std::sscanf(line, "Anonymous: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(rollup);
    return kib;
}

QImage noisePicture(QSize size, unsigned seed)
{
    QImage image = CanvasBitmap::makePicture(size);
    std::mt19937 random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = random() | 0xff000000u;
    }
    return image;
}

void paint(QImage& image, const QRect& rect, std::uint32_t pixel)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::fill(row + rect.left(), row + rect.right() + 1, pixel);
    }
}

QImage checkpointPixels(const CanvasCheckpoint& checkpoint)
{
    QImage image(checkpoint.size(), CanvasBitmap::Format);
    checkpoint.readRows(0, image.height(), image.bits());
    return image;
}

struct Adopted {
    QImage live;
    std::unique_ptr<CanvasCheckpoint> checkpoint;
    QImage before;
};

// A noise picture of its own memory file, adopted: null checkpoint when
// the system offers no memory file.
Adopted adopted(QSize size, unsigned seed)
{
    Adopted a;
    a.live = noisePicture(size, seed);
    a.before = a.live.copy();
    if (!CanvasBitmap::isInFile(a.live))
        return a;
    a.checkpoint = CanvasCheckpoint::adopt(a.live);
    return a;
}

} // namespace

TEST(CanvasCheckpoint, APreparedWriteFaultsInOneGoAndTheCheckpointKeepsThePictureOfBefore)
{
    // Rows of 2000 pixels do not fill whole pages: runs start inside one.
    Adopted a = adopted({2000, 1500}, 3);
    if (!a.checkpoint)
        GTEST_SKIP() << "no memory file on this system";
    const QRect rect(0, 40, 2000, 1400);
    QImage frozen = a.checkpoint->snapshot();
    ASSERT_FALSE(frozen.isNull());

    ASSERT_TRUE(CanvasCheckpoint::prepareWrite(a.live, rect));
    EXPECT_EQ(a.live, a.before) << "making pages writable changes no pixel";
    const std::size_t pages = std::size_t(rect.height()) * 2000 * 4 / std::size_t(sysconf(_SC_PAGESIZE));
    const long faults = pageFaults();
    paint(a.live, rect, 0xff2040c0u);
    EXPECT_LT(pageFaults() - faults, long(pages / 64)) << "a write over " << pages << " pages";

    QImage after = a.before.copy();
    paint(after, rect, 0xff2040c0u);
    EXPECT_EQ(a.live, after);
    EXPECT_EQ(checkpointPixels(*a.checkpoint), a.before) << "the checkpoint's file is not written";
    EXPECT_EQ(frozen, a.before) << "nor a snapshot taken before";

    // Prepared again, partly over what is already its own, and written:
    // nothing is lost at the seams.
    const QRect lower(0, 900, 2000, 600);
    ASSERT_TRUE(CanvasCheckpoint::prepareWrite(a.live, lower));
    EXPECT_EQ(a.live, after);
    paint(a.live, lower, 0xff00ff00u);
    paint(after, lower, 0xff00ff00u);
    EXPECT_EQ(a.live, after);
}

// The two ways an undo takes the picture back from the checkpoint, over
// pages made writable in one go and pages written one by one alike.
TEST(CanvasCheckpoint, APreparedPictureComesBackToTheCheckpointByDroppingOrMovingItsPages)
{
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "pages moved aside" : "pages dropped");
        Adopted a = adopted({1500, 2000}, 7);
        if (!a.checkpoint)
            GTEST_SKIP() << "no memory file on this system";
        const QRect prepared(0, 200, 1500, 1000);
        const QRect small(100, 1400, 50, 30); // written page by page
        ASSERT_TRUE(CanvasCheckpoint::prepareWrite(a.live, prepared));
        paint(a.live, prepared, 0xff112233u);
        paint(a.live, small, 0xff445566u);
        const QImage written = a.live.copy();

        const std::size_t rowBytes = a.checkpoint->rowBytes();
        if (moving) {
            // From inside the prepared run to past the small write: the
            // run is cut, as an undo's band of tiles cuts it. (Rows 512 and
            // 1536 begin pages.)
            const std::size_t from = std::size_t(512) * rowBytes;
            const std::size_t to = std::size_t(1536) * rowBytes;
            std::shared_ptr<const uchar> moved = a.checkpoint->moveAdoptedPages(a.live, from, to);
            ASSERT_NE(moved, nullptr);
            for (int y = 512; y < 1536; ++y)
                ASSERT_EQ(std::memcmp(moved.get() + std::size_t(y - 512) * rowBytes, written.constScanLine(y), rowBytes), 0)
                    << "row " << y << " of what moved";
            // What stayed is live's own still, and reads as written.
            QImage expected = a.before.copy();
            paint(expected, QRect(0, 200, 1500, 312), 0xff112233u);
            EXPECT_EQ(a.live, expected);
            paint(a.live, QRect(0, 300, 1500, 100), 0xff778899u);
            EXPECT_EQ(checkpointPixels(*a.checkpoint), a.before);
        } else {
            ASSERT_TRUE(a.checkpoint->revertAdopted(a.live, a.checkpoint->pageRanges({prepared, small})));
            EXPECT_EQ(a.live, a.before);
            // Written and prepared again after the revert.
            ASSERT_TRUE(CanvasCheckpoint::prepareWrite(a.live, prepared));
            EXPECT_EQ(a.live, a.before);
        }
    }
}

// Once the checkpoint holds what a prepared write wrote, the pages made the
// picture's own go back to the file: the same pixels, and the memory they
// held is the program's no more. A later write copies its pages again and
// leaves the checkpoint as it is.
TEST(CanvasCheckpoint, PagesMadeThePicturesOwnGoBackToTheFileOnceTheCheckpointHoldsThem)
{
    Adopted a = adopted({2000, 1500}, 17);
    if (!a.checkpoint)
        GTEST_SKIP() << "no memory file on this system";
    const QRect rect(0, 30, 2000, 1450);
    ASSERT_TRUE(CanvasCheckpoint::prepareWrite(a.live, rect));
    paint(a.live, rect, 0xff3060a0u);
    const QImage written = a.live.copy();
    const std::size_t bytes = std::size_t(rect.height()) * a.checkpoint->rowBytes();
    EXPECT_GE(a.checkpoint->ownBytes(), bytes);
    ASSERT_TRUE(a.checkpoint->updateRect(a.live, a.live.rect()));

    const long anonymous = anonymousKiB();
    ASSERT_TRUE(a.checkpoint->giveBackOwnPages(a.live));
    const long released = anonymous - anonymousKiB();
    EXPECT_EQ(a.checkpoint->ownBytes(), 0u);
    EXPECT_EQ(a.live, written) << "giving the pages back changes no pixel";
    if (anonymous >= 0) {
        EXPECT_GE(released, long(bytes / 1024) * 3 / 4) << "KiB of anonymous memory given back";
    }

    const QRect later(0, 600, 2000, 100);
    paint(a.live, later, 0xff00ff00u);
    QImage expected = written.copy();
    paint(expected, later, 0xff00ff00u);
    EXPECT_EQ(a.live, expected);
    EXPECT_EQ(checkpointPixels(*a.checkpoint), written) << "a later write reached the checkpoint's file";

    QImage other = noisePicture({2000, 1500}, 17);
    EXPECT_FALSE(a.checkpoint->giveBackOwnPages(other)) << "not the adopted picture";
}

TEST(CanvasCheckpoint, OnlyALargeWideWriteOfTheAdoptedPictureIsPrepared)
{
    Adopted a = adopted({2000, 1500}, 11);
    if (!a.checkpoint)
        GTEST_SKIP() << "no memory file on this system";
    EXPECT_FALSE(CanvasCheckpoint::prepareWrite(a.live, QRect(0, 0, 600, 1500))) << "narrow";
    EXPECT_FALSE(CanvasCheckpoint::prepareWrite(a.live, QRect(0, 0, 2000, 20))) << "small";
    QImage other = noisePicture({2000, 1500}, 11);
    EXPECT_FALSE(CanvasCheckpoint::prepareWrite(other, other.rect())) << "not adopted";
    QImage copy = a.live;
    copy.detach();
    EXPECT_FALSE(CanvasCheckpoint::prepareWrite(copy, copy.rect())) << "a copy of the adopted picture";
    EXPECT_EQ(a.live, a.before);
}

// Without the address space for the copy (a process under a limit, as a
// user may set one), nothing is made the picture's own: the picture keeps
// every pixel, the write still works page by page, and a later preparation
// with room again does its work.
TEST(CanvasCheckpoint, APreparationWithoutMemoryLeavesThePictureWhole)
{
    Adopted a = adopted({2000, 1500}, 13);
    if (!a.checkpoint)
        GTEST_SKIP() << "no memory file on this system";
    const QRect rect(0, 100, 2000, 1300);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    const long mappedKiB = virtualKiB();
    ASSERT_GT(mappedKiB, 0);
    // Room for small allocations, none for a copy of the rows.
    const rlim_t tight = rlim_t(mappedKiB) * 1024 + (rlim_t(4) << 20);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < tight)
        GTEST_SKIP() << "the address-space limit is already below what the test needs";
    rlimit lowered = limit;
    lowered.rlim_cur = tight;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    const bool prepared = CanvasCheckpoint::prepareWrite(a.live, rect);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    EXPECT_FALSE(prepared);
    EXPECT_EQ(a.live, a.before) << "a refused preparation changes no pixel";

    paint(a.live, rect, 0xff204060u);
    QImage after = a.before.copy();
    paint(after, rect, 0xff204060u);
    EXPECT_EQ(a.live, after);
    EXPECT_EQ(checkpointPixels(*a.checkpoint), a.before);
    // Over pages the write above copied one by one, and past them.
    const QRect lower(0, 700, 2000, 800);
    ASSERT_TRUE(CanvasCheckpoint::prepareWrite(a.live, lower)) << "with room again";
    EXPECT_EQ(a.live, after);
    paint(a.live, lower, 0xff00ff00u);
    paint(after, lower, 0xff00ff00u);
    EXPECT_EQ(a.live, after);
}

// The checkpoint takes the picture's pages in runs, and the picture reads
// the checkpoint's there again, whether it shares its pages with the
// checkpoint or the checkpoint adopted its file: the checkpoint then holds
// what the runs held, and the picture lets go of no byte the checkpoint did
// not take. Writes the runs leave out (a writer that marked too little)
// stay in the picture, just beside a run as far from any.
TEST(CanvasCheckpoint, PagesTakenBackAreExactlyThoseTheCheckpointHolds)
{
    for (const bool adopting : {false, true}) {
        SCOPED_TRACE(adopting ? "adopted" : "shared");
        QImage live = noisePicture({2000, 1500}, 23);
        const QImage before = live.copy();
        if (adopting && !CanvasBitmap::isInFile(live)) {
            GTEST_SKIP() << "no memory file on this system";
        }
        std::unique_ptr<CanvasCheckpoint> checkpoint =
            adopting ? CanvasCheckpoint::adopt(live) : CanvasCheckpoint::take(live);
        ASSERT_NE(checkpoint, nullptr);
        if (!(adopting ? checkpoint->adopts(live) : checkpoint->sharesWith(live))) {
            GTEST_SKIP() << "the checkpoint is a plain copy on this system";
        }

        // Rows of 8000 bytes: the runs start and end inside rows. The first
        // (large enough to be made the picture's own in one go) and the
        // second lie a few pages apart, the last megabytes from them.
        const std::vector<QRect> taken{QRect(0, 0, 2000, 600), QRect(0, 630, 2000, 10), QRect(0, 1100, 2000, 50)};
        const QRect near(300, 610, 40, 5); // between the first two runs
        const QRect far(700, 800, 500, 10); // between the last two
        if (adopting) {
            ASSERT_TRUE(CanvasCheckpoint::prepareWrite(live, taken[0]));
        }
        QImage expected = before.copy();
        const std::vector<std::pair<QRect, std::uint32_t>> writes{{taken[0], 0xff2040c0u}, {taken[1], 0xff40c020u},
                                                                   {taken[2], 0xff4020c0u}, {near, 0xffc02040u},
                                                                   {far, 0xff808080u}};
        for (const auto& [rect, pixel] : writes) {
            paint(live, rect, pixel);
            paint(expected, rect, pixel);
        }
        const std::vector<CanvasCheckpoint::Range> runs = checkpoint->pageRanges(taken);
        ASSERT_TRUE(checkpoint->updateRanges(live, runs));

        EXPECT_EQ(live, expected) << "the picture keeps every byte it wrote";
        const QImage kept = checkpointPixels(*checkpoint);
        for (const QRect& r : taken)
            EXPECT_EQ(kept.copy(r), expected.copy(r)) << "the checkpoint holds the runs";
        EXPECT_EQ(kept.copy(far), before.copy(far)) << "and nothing far from them";
        if (adopting) {
            EXPECT_EQ(checkpoint->ownBytes(), 0u) << "the pages made the picture's own went back";
            // A private mapping again: a write stays the picture's.
            paint(live, taken[0], 0xff000000u);
            EXPECT_EQ(checkpointPixels(*checkpoint).copy(taken[0]), expected.copy(taken[0]));
        } else {
            EXPECT_TRUE(checkpoint->pagesShared(live, runs)) << "the runs are shared again";
        }
        QImage other = noisePicture({2000, 1500}, 23);
        EXPECT_FALSE(checkpoint->updateRanges(other, runs)) << "not the picture of the checkpoint";
    }
}

namespace {

// Noise rows, as a decoder hands them to writeRows().
std::vector<std::uint32_t> noiseRows(QSize size, unsigned seed)
{
    std::vector<std::uint32_t> rows(std::size_t(size.width()) * std::size_t(size.height()));
    std::mt19937 random(seed);
    for (std::uint32_t& pixel : rows)
        pixel = random() | 0xff000000u;
    return rows;
}

// Rows [from, to) take the given ones: through the memory file where the
// image has one, else straight into its rows (the oracle's way).
bool putRows(QImage& image, const std::vector<std::uint32_t>& rows, int from, int to)
{
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    const auto* first = reinterpret_cast<const uchar*>(rows.data()) + std::size_t(from) * rowBytes;
    if (CanvasBitmap::isInFile(image))
        return CanvasBitmap::writeRows(image, from, to - from, first, image.bytesPerLine());
    for (int y = from; y < to; ++y)
        std::memcpy(image.scanLine(y), first + std::size_t(y - from) * rowBytes, rowBytes);
    return true;
}

} // namespace

// A decoded picture is filled through its memory file, and the undo
// history later takes that file over as its checkpoint. Whatever happened
// to the picture in between, the checkpoint holds the picture as it shows,
// and a later write of the picture does not reach it. The oracle is a
// plain bitmap of the toolkit that went through the same steps.
TEST(CanvasCheckpoint, APictureFilledThroughItsFileIsTakenOverAsItShows)
{
    const QSize size(1000, 700); // rows do not end on page bounds
    const std::vector<std::uint32_t> rows = noiseRows(size, 11);
    const struct {
        const char* name;
        std::function<void(QImage&)> steps;
    } cases[] = {
        {"filled through its file only", [&](QImage& i) { ASSERT_TRUE(putRows(i, rows, 0, size.height())); }},
        {"drawn on after filling",
         [&](QImage& i) {
             ASSERT_TRUE(putRows(i, rows, 0, size.height()));
             paint(i, QRect(10, 300, 900, 40), 0xff00ff00u);
         }},
        {"drawn on halfway, the rest filled after",
         [&](QImage& i) {
             ASSERT_TRUE(putRows(i, rows, 0, 350));
             paint(i, QRect(10, 330, 900, 60), 0xff00ff00u);
             ASSERT_TRUE(putRows(i, rows, 350, size.height()));
         }},
        {"drawn on, cleared, then filled in part",
         [&](QImage& i) {
             ASSERT_TRUE(putRows(i, rows, 0, size.height()));
             paint(i, QRect(0, 0, 1000, 700), 0xff0000ffu);
             ASSERT_TRUE(CanvasBitmap::clear(i));
             ASSERT_TRUE(putRows(i, rows, 100, 200));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage live = CanvasBitmap::makePicture(size);
        if (!CanvasBitmap::isInFile(live))
            GTEST_SKIP() << "no memory file on this system";
        QImage expected(size, CanvasBitmap::Format);
        expected.fill(0u);
        c.steps(expected);
        c.steps(live);
        EXPECT_EQ(live, expected);
        const auto checkpoint = CanvasCheckpoint::adopt(live);
        ASSERT_TRUE(checkpoint);
        EXPECT_EQ(checkpointPixels(*checkpoint), expected);
        EXPECT_EQ(live, expected);
        paint(live, QRect(0, 0, 1000, 700), 0xffff0000u);
        EXPECT_EQ(checkpointPixels(*checkpoint), expected);
    }
}

// Taking over the file of a picture filled through it costs no remapping
// of the picture, which would walk every page of it; a picture drawn on
// since keeps its file, whose pixels it no longer shows.
TEST(CanvasCheckpoint, APictureFilledThroughItsFileGivesItUpWithoutARemap)
{
    const QSize size(1000, 700);
    const std::vector<std::uint32_t> rows = noiseRows(size, 12);
    QImage filled = CanvasBitmap::makePicture(size);
    if (!CanvasBitmap::isInFile(filled))
        GTEST_SKIP() << "no memory file on this system";
    ASSERT_TRUE(putRows(filled, rows, 0, size.height()));
    const uchar* at = filled.constBits();
    bool remapped = true;
    const int fd = CanvasBitmap::releaseFile(filled, &remapped);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_FALSE(remapped);
    EXPECT_EQ(filled.constBits(), at);

    QImage drawnOn = CanvasBitmap::makePicture(size);
    ASSERT_TRUE(putRows(drawnOn, rows, 0, size.height()));
    paint(drawnOn, QRect(0, 0, 10, 10), 0xff00ff00u);
    EXPECT_EQ(CanvasBitmap::releaseFile(drawnOn, &remapped), -1);

    // A picture drawn on through its mapping before any row came through
    // the file stays as it always was, and gives its file up by a remap.
    QImage drawnFirst = CanvasBitmap::makePicture(size);
    paint(drawnFirst, QRect(0, 0, 10, 10), 0xff00ff00u);
    ASSERT_TRUE(putRows(drawnFirst, rows, 0, size.height()));
    const int shared = CanvasBitmap::releaseFile(drawnFirst, &remapped);
    ASSERT_GE(shared, 0);
    close(shared);
    EXPECT_TRUE(remapped);
}
