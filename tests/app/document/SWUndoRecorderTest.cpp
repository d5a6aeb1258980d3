// The recorder's steps on their own: tiles, encodings, the shared
// checkpoint's pages, and pictures replaced behind its back.
#include "SWImageDataSource.h"
#include "SWUndoRecorder.h"
#include "SWUndoStep.h"

#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/CanvasCheckpoint.h"
#include "platform/graphics/CanvasWrite.h"
#include "platform/graphics/CanvasWriteMarks.h"
#include "platform/graphics/ImageEncoder.h"

#include "ProcessMemory.h"

#include <QFile>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>

using platform::CanvasBitmap;

namespace {

QImage noise(QSize size, unsigned seed, bool picture = false)
{
    QImage image = picture ? CanvasBitmap::makePicture(size) : CanvasBitmap::make(size);
    std::mt19937 random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto a = std::uint8_t(random() | 1);
            row[x] = CanvasBitmap::pack(std::uint8_t(random() % (a + 1u)), std::uint8_t(random() % (a + 1u)),
                                        std::uint8_t(random() % (a + 1u)), a);
        }
    }
    return image;
}

// A change of a few rectangles of one colour.
void scribble(QImage& image, std::mt19937& random)
{
    QPainter painter(&image);
    for (int i = 0; i < 3; ++i) {
        const int x = int(random() % unsigned(image.width()));
        const int y = int(random() % unsigned(image.height()));
        painter.fillRect(x, y, 1 + int(random() % 90), 1 + int(random() % 40), QColor::fromRgb(random() | 0xff000000u));
    }
}

} // namespace

TEST(SWUndoRecorder, EveryStepRestoresItsPictureExactly)
{
    for (const bool sharing : {true, false}) {
        SCOPED_TRACE(sharing ? "shared checkpoint" : "copied checkpoint");
        SWUndoRecorder recorder;
        recorder.setSharing(sharing);
        QImage live = noise({333, 201}, 1);
        std::mt19937 random(5);
        std::vector<QImage> pictures;
        std::vector<std::shared_ptr<SWUndoStep>> steps;
        for (int i = 0; i < 12; ++i) {
            pictures.push_back(live.copy());
            steps.push_back(recorder.beginStep(live));
            if (i == 5) {
                live = noise({120, 77}, 9); // the canvas changed size
            } else if (i == 8) {
                live = live.copy(); // replaced by an equal bitmap, then drawn on
                scribble(live, random);
            } else {
                scribble(live, random);
            }
        }
        const QImage last = live.copy();
        recorder.beginStep(live); // completes the last
        EXPECT_EQ(live, last) << "opening a step leaves the pixels alone";
        EXPECT_TRUE(steps[5]->isWhole());
        EXPECT_FALSE(steps[4]->isWhole());

        // Walk back as undo does, each step applied to the picture after it.
        for (int i = int(steps.size()) - 1; i >= 0; --i) {
            const auto& step = steps[size_t(i)];
            ASSERT_TRUE(step->isComplete());
            if (live.size() != step->size())
                live = CanvasBitmap::make(step->size());
            ASSERT_TRUE(step->apply(live));
            EXPECT_EQ(live, pictures[size_t(i)]) << "step " << i;
        }
    }
}

TEST(SWUndoRecorder, ASmallChangeKeepsOneTileAndTheCheckpointSharesTheRest)
{
    SWUndoRecorder recorder;
    QImage live = noise({1000, 600}, 3);
    const QImage original = live.copy();
    auto first = recorder.beginStep(live);
    const uchar* shared = live.constBits();
    for (int round = 0; round < 3; ++round) {
        live.setPixel(130 + round, 70, 0xff00ff00u); // one tile, column 2 row 1
        auto next = recorder.beginStep(live);
        EXPECT_EQ(live.constBits(), shared) << "the live picture stays the shared one";
    }
    EXPECT_EQ(first->tileCount(), 1);
    EXPECT_LT(first->byteSize(), std::size_t(SWUndoStep::TileSide) * SWUndoStep::TileSide * 4 + 512);
    // Pages given back to the checkpoint read its (equal) pixels; writing
    // them again copies them afresh.
    QImage expected = original.copy();
    for (int round = 0; round < 3; ++round)
        expected.setPixel(130 + round, 70, 0xff00ff00u);
    EXPECT_EQ(live, expected);
    live.setPixel(131, 70, 0xff0000ffu);
    EXPECT_EQ(live.pixel(131, 70), 0xff0000ffu);
    EXPECT_EQ(live.pixel(130, 70), 0xff00ff00u);
}

TEST(SWUndoStep, TilesKeepTheirPixelsInEveryEncoding)
{
    // One colour, runs of two colours, and noise: one pixel, deflated, raw.
    const QSize size(150, 70);
    QImage picture = noise(size, 4);
    {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 64, 64, QColor(10, 20, 30, 40));
        for (int y = 0; y < 64; y += 2)
            painter.fillRect(64, y, 64, 1, QColor(200, 10, 10));
    }
    SWUndoStep step;
    step.begin(size, true);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx)
            ASSERT_TRUE(step.addTile(tx, ty, picture.constScanLine(ty * 64), std::size_t(picture.bytesPerLine())));
    EXPECT_FALSE(step.addTile(3, 0, picture.constScanLine(0), std::size_t(picture.bytesPerLine())));
    step.finish();
    EXPECT_LT(step.byteSize(), std::size_t(size.width()) * size.height() * 4);
    QImage target = CanvasBitmap::make(size);
    ASSERT_TRUE(step.apply(target));
    EXPECT_EQ(target, picture);
    QImage wrong = CanvasBitmap::make(size + QSize(1, 0));
    EXPECT_FALSE(step.apply(wrong));
}

// A step of many raw tiles keeps them in blocks of large pages: every tile
// comes back exactly whether it was added with a hint of how many were to
// come or not, before and after deflating (which lets go of blocks left
// mostly empty, or keeps them for tiles that do not deflate), after tiles
// are forgotten, and with blocks that an earlier step let go of and that
// still hold its pixels.
TEST(SWUndoStep, ManyRawTilesComeBackExactlyFromTheirBlocks)
{
    constexpr int Side = SWUndoStep::TileSide;
    const QSize size(Side * 16 - 5, Side * 8 - 3); // edge tiles narrower and shorter
    const int columns = 16;
    const int rows = 8;
    // Noise (does not deflate) or runs of two colours (deflate well), with
    // a few tiles of one colour between.
    const auto picture = [&](bool mostlyNoise, unsigned seed) {
        QImage image = noise(size, seed);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int ty = 0; ty < rows; ++ty) {
            for (int tx = 0; tx < columns; ++tx) {
                const QRect tile(tx * Side, ty * Side, Side, Side);
                if ((tx + ty) % 7 == 0) {
                    painter.fillRect(tile, QColor(30, 60, int(seed % 200), 255));
                } else if (!mostlyNoise || (tx + ty) % 5 == 0) {
                    painter.fillRect(tile, QColor(30, 60, int(seed % 200), 255));
                    for (int y = 0; y < Side; y += 2)
                        painter.fillRect(tile.x(), tile.y() + y, Side, 1, QColor(200, 10, int(seed % 100)));
                }
            }
        }
        return image;
    };
    struct Row {
        const char* what;
        bool mostlyNoise;
        bool hinted;
        int forgotten; // tiles forgotten from the end before finishing
    };
    const Row table[] = {
        {"runs, no hint", false, false, 0},
        {"runs, with a hint", false, true, 0},
        {"noise, with a hint", true, true, 0},
        {"noise, no hint, the last tiles forgotten", true, false, 9},
    };
    const std::size_t pictureBytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    unsigned seed = 1;
    for (int pass = 0; pass < 2; ++pass) { // the second pass takes the blocks the first let go of
        for (const Row& row : table) {
            SCOPED_TRACE(std::string(row.what) + (pass ? ", blocks let go of before" : ""));
            const QImage kept = picture(row.mostlyNoise, seed++);
            const std::size_t rowBytes = std::size_t(kept.bytesPerLine());
            auto step = std::make_unique<SWUndoStep>();
            step->begin(size, false);
            if (row.hinted)
                step->reserveTiles(std::size_t(columns * rows));
            for (int ty = 0; ty < rows; ++ty)
                for (int tx = 0; tx < columns; ++tx)
                    ASSERT_TRUE(step->addTile(tx, ty, kept.constScanLine(ty * Side), rowBytes));
            step->forgetTilesFrom(columns * rows - row.forgotten);
            step->finish();
            // What the target held beforehand shows where tiles were forgotten.
            const QImage before = noise(size, 1000 + seed);
            QImage expected = kept.copy();
            {
                QPainter painter(&expected);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                for (int i = columns * rows - row.forgotten; i < columns * rows; ++i) {
                    const QRect tile(i % columns * Side, i / columns * Side, Side, Side);
                    painter.drawImage(tile.topLeft(), before, tile);
                }
            }
            const std::size_t raw = step->byteSize();
            EXPECT_LT(raw, pictureBytes + pictureBytes / 8) << "each tile kept once";
            for (const bool deflated : {false, true}) {
                if (deflated)
                    step->compress();
                QImage target = before.copy();
                ASSERT_TRUE(step->apply(target));
                EXPECT_EQ(target, expected) << (deflated ? "deflated" : "raw");
            }
            if (!row.mostlyNoise)
                EXPECT_LT(step->byteSize(), raw / 2) << "the runs deflated";
            else
                EXPECT_LT(step->byteSize(), raw + raw / 4) << "the noise kept raw, once";
        }
    }
}

namespace {

// The tiles a set of rectangles reaches, column and row, in grid order.
std::set<std::pair<int, int>> tilesOf(const std::vector<QRect>& rects)
{
    std::set<std::pair<int, int>> tiles;
    for (const QRect& r : rects)
        for (int ty = r.top() / SWUndoStep::TileSide; ty <= r.bottom() / SWUndoStep::TileSide; ++ty)
            for (int tx = r.left() / SWUndoStep::TileSide; tx <= r.right() / SWUndoStep::TileSide; ++tx)
                tiles.insert({tx, ty});
    return tiles;
}

std::set<std::pair<int, int>> tilesHeld(const SWUndoStep& step)
{
    const auto positions = step.tilePositions();
    return {positions.begin(), positions.end()};
}

// Fills the rectangles with one colour (noise() may make a pixel of it by
// chance, never a whole rectangle of it).
// Undoes a step that holds exactly the tiles of `change`, then redoes it:
// the picture comes back to `before`, then to `after`, to the byte.
void expectUndoneAndRedone(SWUndoRecorder& recorder, SWUndoStep& step, QImage& live,
                           platform::CanvasWriteMarks& marks, const QRect& change, const QImage& before,
                           const QImage& after)
{
    std::shared_ptr<SWUndoStep> back = recorder.beginStep(live, &marks);
    EXPECT_EQ(tilesHeld(step), tilesOf({change}));
    ASSERT_TRUE(recorder.apply(step, live, &marks));
    EXPECT_EQ(live, before) << "undo";
    recorder.beginStep(live, &marks);
    ASSERT_TRUE(recorder.apply(*back, live, &marks));
    EXPECT_EQ(live, after) << "redo";
}

void paintRects(QImage& image, const std::vector<QRect>& rects, QRgb colour)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : rects)
        painter.fillRect(r, QColor::fromRgba(colour));
}

} // namespace

// Undo and redo as the document runs them: open a step (it becomes the
// way back), then apply the step being undone or redone through the
// recorder. Each stroke's step holds exactly the tiles the stroke reached,
// its undo gives back the picture of before to the byte, and the redo
// step holds the same tiles.
// The history keeps the picture of its first step without a copy of it: the
// picture's memory becomes the checkpoint's, and a change then costs the
// pages it writes and the tiles its step keeps. Both are read where they
// lie: the step's own account, the kernel's account of the picture's
// mapping and of the memory files. The process as a whole is held only to
// less than a copy: what the allocator, page tables and other threads add
// meanwhile depends on the machine, a copy does not.
TEST(SWUndoRecorder, TheFirstStepCopiesNothingAndAChangeCostsWhatItWrites)
{
    SWUndoRecorder recorder;
    recorder.setSharing(false);
    QImage live = noise({2400, 1600}, 11, true); // 15000 KiB, a document's picture
    const long canvasKiB = long(live.sizeInBytes() / 1024);
    const QImage original = live.copy();
    platform::CanvasWriteMarks marks;
    // The pages the picture's mapping holds of its own (written since the
    // history took it); live keeps its address, so this may be asked again.
    const auto pictureKiB = [&] { return mappedAnonymousKiB(live.constBits(), std::size_t(live.sizeInBytes())); };
    if (!CanvasBitmap::isInFile(live))
        GTEST_SKIP() << "this system gives a picture no memory file of its own: the history copies it";
    const long files = memoryFilesKiB(getpid());
    const long start = processMemoryKiB(getpid());
    ASSERT_GE(files, canvasKiB);
    ASSERT_GT(start, 0);
    std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, &marks);
    EXPECT_EQ(step->tileCount(), 0) << "the first step";
    EXPECT_EQ(pictureKiB(), 0) << "the first step";
    EXPECT_LE(memoryFilesKiB(getpid()) - files, 64) << "the first step";
    if (processMemoryCountsTheCode) {
        EXPECT_LT(processMemoryKiB(getpid()) - start, canvasKiB / 2) << "the first step";
    }
    EXPECT_EQ(live, original);

    const std::vector<QRect> stroke{QRect(60, 60, 10, 10), QRect(1500, 900, 40, 3)};
    for (const QRect& r : stroke) {
        platform::CanvasWrite write(&marks, live, r);
        paintRects(write.image(), {r}, 0xff123456u);
    }
    recorder.beginStep(live, &marks);
    EXPECT_EQ(tilesHeld(*step), tilesOf(stroke));
    // The step keeps its tiles, raw at the most.
    const std::size_t tileBytes = std::size_t(SWUndoStep::TileSide) * SWUndoStep::TileSide * 4;
    EXPECT_LE(step->byteSize(), tilesOf(stroke).size() * tileBytes + 4096) << "a change of five tiles";
    // The picture holds its own copies of the pages the stroke's rows lie
    // in, and no more.
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::set<std::size_t> pagesWritten;
    for (const QRect& r : stroke)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const std::size_t row = std::size_t(y) * std::size_t(live.bytesPerLine());
            const std::size_t first = row + std::size_t(r.left()) * 4;
            const std::size_t last = row + std::size_t(r.right()) * 4 + 3;
            for (std::size_t p = first / page; p <= last / page; ++p)
                pagesWritten.insert(p);
        }
    EXPECT_LE(pictureKiB(), long(pagesWritten.size() * page / 1024)) << "a change of five tiles";
    EXPECT_LE(memoryFilesKiB(getpid()) - files, 64) << "a change of five tiles";
    if (processMemoryCountsTheCode) {
        EXPECT_LT(processMemoryKiB(getpid()) - start, canvasKiB / 2) << "a change of five tiles";
    }

    // Every step of the adopted picture stays exact: more changes, then
    // undo of the open step from the checkpoint, then undo and redo of the
    // rest through apply().
    std::mt19937 random(3);
    std::vector<QImage> pictures{live.copy()};
    std::vector<std::shared_ptr<SWUndoStep>> steps;
    for (int i = 0; i < 4; ++i) {
        steps.push_back(recorder.beginStep(live, &marks));
        platform::CanvasWrite write(&marks, live, live.rect());
        scribble(write.image(), random);
        pictures.push_back(live.copy());
    }
    std::shared_ptr<SWUndoStep> redo = recorder.revertOpenStep(*steps.back(), live, &marks);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(live, pictures[3]) << "undo of the open step";
    for (int i = 2; i >= 0; --i) {
        recorder.beginStep(live, &marks);
        ASSERT_TRUE(recorder.apply(*steps[size_t(i)], live, &marks));
        EXPECT_EQ(live, pictures[size_t(i)]) << "undo to " << i;
    }
    recorder.beginStep(live, &marks);
    ASSERT_TRUE(recorder.apply(*step, live, &marks));
    EXPECT_EQ(live, original) << "undo of the first change";
    EXPECT_EQ(recorder.missedTiles(), 0);
}

// Whatever route a picture comes in by, the history keeps it for the first
// step without a copy: every file format, a turned picture, the clipboard.
TEST(SWUndoRecorder, APictureFromAnyFormatCostsTheFirstStepNoCopy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage picture = noise({1200, 900}, 5).convertToFormat(QImage::Format_ARGB32); // 4219 KiB a canvas
    const auto written = [&](const QString& type) {
        const QString path = folder.filePath(QStringLiteral("picture.") + type);
        return platform::ImageEncoder::writeFile(path, noise({1200, 900}, 5), type, 0.9, 0) ? path : QString();
    };
    const auto turned = [&] {
        // Stored on its side, with the turn written in the file.
        const QString path = folder.filePath(QStringLiteral("turned.tif"));
        QImageWriter writer(path, "tiff");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        return writer.write(picture.transformed(QTransform().rotate(-90))) ? path : QString();
    };
    struct Route {
        const char* name;
        std::function<std::unique_ptr<SWImageDataSource>()> open;
    };
    const auto fromFile = [](const QString& path) {
        return path.isEmpty() ? nullptr : SWImageDataSource::fromFile(path, Qt::white);
    };
    const std::vector<Route> routes{
        {"png", [&] { return fromFile(written(QStringLiteral("png"))); }},
        {"jpg", [&] { return fromFile(written(QStringLiteral("jpg"))); }},
        {"bmp", [&] { return fromFile(written(QStringLiteral("bmp"))); }},
        {"gif", [&] { return fromFile(written(QStringLiteral("gif"))); }},
        {"tif", [&] { return fromFile(written(QStringLiteral("tif"))); }},
        {"turned tif", [&] { return fromFile(turned()); }},
        {"clipboard", [&] {
             QMimeData mime;
             mime.setImageData(picture);
             return SWImageDataSource::fromPasteboard(&mime, Qt::white);
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        std::unique_ptr<SWImageDataSource> store = route.open();
        ASSERT_NE(store, nullptr);
        QImage& live = store->mainImage();
        ASSERT_EQ(qint64(live.width()) * live.height(), 1200 * 900); // a turned one may come either way up
        SWUndoRecorder recorder;
        recorder.setSharing(false);
        const QImage before = live.copy();
        const long files = memoryFilesKiB(getpid());
        const long start = processMemoryKiB(getpid());
        ASSERT_GT(start, 0);
        std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, &store->mainImageMarks());
        EXPECT_EQ(step->tileCount(), 0) << "the first step";
        EXPECT_LE(memoryFilesKiB(getpid()) - files, 64) << "the first step";
        // A copy would add the whole canvas. Half of it leaves room for what
        // the process's other threads allocate meanwhile in a whole run.
        if (processMemoryCountsTheCode) {
            EXPECT_LT(processMemoryKiB(getpid()) - start, 4219 / 2) << "the first step";
        }
        // The step still gives the picture back.
        {
            platform::CanvasWrite write(&store->mainImageMarks(), live, QRect(100, 100, 300, 200));
            paintRects(write.image(), {QRect(100, 100, 300, 200)}, 0xff123456u);
        }
        recorder.beginStep(live, &store->mainImageMarks());
        ASSERT_TRUE(recorder.apply(*step, live, &store->mainImageMarks()));
        EXPECT_EQ(live, before);
    }
}

// A snapshot (what a save encodes) keeps the picture of its moment while
// another thread reads it and lets go of the rows it read, whatever the
// picture and the history do meanwhile; the step open when it was taken
// still undoes to its own picture. For a document's picture it costs no
// copy, and rows let go of hold no memory.
TEST(SWUndoRecorder, ASnapshotKeepsItsMomentWhileThePictureGoesOn)
{
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "a document's picture" : "another bitmap");
        SWUndoRecorder recorder;
        recorder.setSharing(false);
        platform::CanvasWriteMarks marks;
        QImage live = noise({1200, 900}, 17, picture);
        std::mt19937 random(8);
        const auto change = [&] {
            platform::CanvasWrite write(&marks, live, live.rect());
            scribble(write.image(), random);
        };
        recorder.beginStep(live, &marks);
        const QImage opened = live.copy();
        std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, &marks);
        change();
        const QImage moment = live.copy();
        const long files = memoryFilesKiB(getpid());
        QImage frozen = recorder.snapshot(live, &marks);
        if (picture) {
            // No copy: neither pages of its own (a copy of 4219 KiB would
            // be) nor a second memory file.
            EXPECT_LT(mappedAnonymousKiB(frozen.constBits(), std::size_t(frozen.sizeInBytes())), 1024)
                << "taking the snapshot";
            EXPECT_LE(memoryFilesKiB(getpid()) - files, 64) << "taking the snapshot";
        }
        ASSERT_EQ(frozen, moment);
        const auto letGoOfAll = [](const QImage& image) {
            platform::CanvasCheckpoint::letGoOfRows(image, 0, image.height());
        };
        letGoOfAll(frozen);
        if (picture) {
            EXPECT_LT(mappedKiB(frozen.constBits(), std::size_t(frozen.sizeInBytes()), "Rss"), 64)
                << "rows let go of";
        }
        ASSERT_EQ(frozen, moment) << "read again";

        // What a save reads: the rows copied out a band at a time (bands
        // that do not fall on page boundaries), never mapped.
        const auto copiedOut = [](const QImage& image) {
            QImage copy(image.size(), image.format());
            for (int y = 0; y < image.height(); y += 37) {
                if (!platform::CanvasCheckpoint::readSnapshotRows(image, y, std::min(image.height(), y + 37),
                                                                  copy.scanLine(y)))
                    return QImage();
            }
            return copy;
        };
        if (picture)
            EXPECT_EQ(copiedOut(frozen), moment) << "copied out";
        else
            EXPECT_TRUE(copiedOut(frozen).isNull()) << "only a snapshot's rows are copied out";

        std::atomic<bool> done{false};
        std::atomic<int> mismatches{0};
        std::thread reader([&, frozen = std::move(frozen)]() mutable {
            while (!done) {
                if (frozen != moment || (picture && copiedOut(frozen) != moment))
                    ++mismatches;
                letGoOfAll(frozen);
            }
            frozen = QImage(); // let go on this thread
        });
        frozen = QImage();
        std::vector<std::shared_ptr<SWUndoStep>> steps{step};
        for (int i = 0; i < 6; ++i) {
            change();
            if (i % 2)
                steps.push_back(recorder.beginStep(live, &marks));
        }
        recorder.beginStep(live, &marks);
        for (auto undo = steps.rbegin(); undo != steps.rend(); ++undo) {
            recorder.beginStep(live, &marks);
            ASSERT_TRUE(recorder.apply(**undo, live, &marks));
        }
        EXPECT_EQ(live, opened) << "the step open at the snapshot undoes to its own picture";
        done = true;
        reader.join();
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(SWUndoRecorder, AnUndoAfterAStrokeRestoresExactlyTheTilesItTouched)
{
    struct Case {
        const char* name;
        std::vector<QRect> stroke;
    };
    // 1000 x 600 is 16 x 10 tiles, the last column 40 and the last row 24
    // pixels short of a whole tile.
    const std::vector<Case> cases{
        {"one pixel", {QRect(130, 70, 1, 1)}},
        {"across four tiles", {QRect(60, 60, 10, 10)}},
        {"a long thin line", {QRect(10, 300, 900, 2)}},
        {"two places far apart", {QRect(5, 5, 3, 3), QRect(900, 500, 30, 30)}},
        {"the short last column and row", {QRect(990, 590, 10, 10)}},
        {"a tall thin line", {QRect(700, 0, 1, 600)}},
    };
    for (const bool sharing : {true, false}) {
        SWUndoRecorder recorder;
        recorder.setSharing(sharing);
        QImage live = noise({1000, 600}, 7);
        std::vector<std::shared_ptr<SWUndoStep>> undoStack;
        std::vector<QImage> pictures{live.copy()};
        int round = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sharing ? "shared, " : "copied, ") + c.name);
            std::shared_ptr<SWUndoStep> step = recorder.beginStep(live);
            paintRects(live, c.stroke, 0xff102030u + std::uint32_t(round++));
            const QImage after = live.copy();
            recorder.beginStep(live); // completes the stroke's step
            if (round % 2 == 0)
                recorder.compressCompleted(); // half the steps undo from deflated tiles
            ASSERT_TRUE(step->isComplete());
            EXPECT_EQ(tilesHeld(*step), tilesOf(c.stroke));

            std::shared_ptr<SWUndoStep> back = recorder.beginStep(live);
            ASSERT_TRUE(recorder.apply(*step, live));
            EXPECT_EQ(live, pictures.back()) << "undo";
            std::shared_ptr<SWUndoStep> forth = recorder.beginStep(live);
            EXPECT_EQ(tilesHeld(*back), tilesOf(c.stroke)) << "the redo step";
            ASSERT_TRUE(recorder.apply(*back, live));
            EXPECT_EQ(live, after) << "redo";
            undoStack.push_back(forth); // its tiles are checked once it is complete

            pictures.push_back(after);
        }
        // Back to the first picture, one undo at a time, every picture on the way.
        for (int i = int(undoStack.size()) - 1; i >= 0; --i) {
            recorder.beginStep(live);
            EXPECT_EQ(tilesHeld(*undoStack[size_t(i)]), tilesOf(cases[size_t(i)].stroke))
                << "the step that undoes the redo of " << cases[size_t(i)].name;
            ASSERT_TRUE(recorder.apply(*undoStack[size_t(i)], live));
            EXPECT_EQ(live, pictures[size_t(i)]) << (sharing ? "shared" : "copied") << ", undo to " << i;
        }
    }
}

// Drawing between opening a step and applying one (no document does it,
// but nothing forbids it) still leaves every step exact.
TEST(SWUndoRecorder, ApplyAfterUnrecordedDrawingKeepsEveryStepExact)
{
    SWUndoRecorder recorder;
    QImage live = noise({300, 200}, 2);
    const QImage first = live.copy();
    auto step = recorder.beginStep(live);
    paintRects(live, {QRect(10, 10, 20, 20)}, 0xff0000ffu);
    auto back = recorder.beginStep(live);
    const QImage stroked = live.copy();
    paintRects(live, {QRect(20, 20, 100, 5)}, 0xff00ff00u); // lands in the open step
    const QImage drawn = live.copy();
    ASSERT_TRUE(recorder.apply(*step, live));
    QImage expected = drawn.copy();
    // The step restores the tiles it holds (those of the first stroke).
    for (const auto& [tx, ty] : step->tilePositions()) {
        const QRect tile = QRect(tx * 64, ty * 64, 64, 64) & expected.rect();
        QPainter painter(&expected);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(tile.topLeft(), first, tile);
    }
    EXPECT_EQ(live, expected);
    recorder.beginStep(live);
    ASSERT_TRUE(back->isComplete());
    ASSERT_TRUE(back->apply(live));
    EXPECT_EQ(live, stroked) << "the open step came back to the picture it opened on";
}

// The document's way: every write goes through the picture's marks, and a
// step compares the marked tiles alone. The steps hold exactly the tiles
// the writes reached and undo and redo to the byte, and the page map finds
// no changed tile the marks missed.
TEST(SWUndoRecorder, MarkedWritesMakeStepsOfExactlyTheirTiles)
{
    const std::vector<std::vector<QRect>> strokes{
        {QRect(130, 70, 1, 1)},
        {QRect(60, 60, 10, 10)},
        {QRect(10, 300, 900, 2)},
        {QRect(5, 5, 3, 3), QRect(900, 500, 30, 30)},
        {QRect(990, 590, 10, 10)},
        {QRect(700, 0, 1, 600)},
    };
    for (const bool sharing : {true, false}) {
        SCOPED_TRACE(sharing ? "shared checkpoint" : "copied checkpoint");
        SWUndoRecorder recorder;
        recorder.setSharing(sharing);
        recorder.setAuditing(true);
        QImage live = noise({1000, 600}, 8);
        platform::CanvasWriteMarks marks;
        recorder.beginStep(live, &marks);
        std::vector<QImage> pictures{live.copy()};
        std::vector<std::shared_ptr<SWUndoStep>> undoStack;
        int round = 0;
        for (const auto& stroke : strokes) {
            SCOPED_TRACE(round);
            std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, &marks);
            for (const QRect& r : stroke) {
                platform::CanvasWrite write(&marks, live, r);
                paintRects(write.image(), {r}, 0xff304050u + std::uint32_t(round));
            }
            ++round;
            const QImage after = live.copy();
            std::shared_ptr<SWUndoStep> back = recorder.beginStep(live, &marks);
            EXPECT_EQ(live, after) << "recording leaves the pixels alone";
            EXPECT_EQ(tilesHeld(*step), tilesOf(stroke));
            ASSERT_TRUE(recorder.apply(*step, live, &marks));
            EXPECT_EQ(live, pictures.back()) << "undo";
            std::shared_ptr<SWUndoStep> forth = recorder.beginStep(live, &marks);
            EXPECT_EQ(tilesHeld(*back), tilesOf(stroke)) << "the redo step";
            ASSERT_TRUE(recorder.apply(*back, live, &marks));
            EXPECT_EQ(live, after) << "redo";
            undoStack.push_back(forth);
            pictures.push_back(after);
        }
        for (int i = int(undoStack.size()) - 1; i >= 0; --i) {
            recorder.beginStep(live, &marks);
            ASSERT_TRUE(recorder.apply(*undoStack[size_t(i)], live, &marks));
            EXPECT_EQ(live, pictures[size_t(i)]) << "undo to " << i;
        }
        EXPECT_EQ(recorder.missedTiles(), 0);
        EXPECT_EQ(recorder.unaccountedSteps(), 0);
    }
}

// A write around the marks changes the picture's cache key: the step then
// finds the change from the pixels, and is just as exact.
TEST(SWUndoRecorder, AWriteAroundTheMarksIsFoundFromThePixels)
{
    for (const bool sharing : {true, false}) {
        SCOPED_TRACE(sharing ? "shared checkpoint" : "copied checkpoint");
        SWUndoRecorder recorder;
        recorder.setSharing(sharing);
        QImage live = noise({400, 300}, 12);
        const QImage before = live.copy();
        platform::CanvasWriteMarks marks;
        auto step = recorder.beginStep(live, &marks);
        {
            platform::CanvasWrite write(&marks, live, QRect(10, 10, 5, 5));
            paintRects(write.image(), {QRect(10, 10, 5, 5)}, 0xff0000ffu);
        }
        paintRects(live, {QRect(300, 200, 20, 20)}, 0xff00ff00u); // not marked
        const QImage after = live.copy();
        recorder.beginStep(live, &marks);
        EXPECT_EQ(recorder.unaccountedSteps(), 1);
        EXPECT_EQ(tilesHeld(*step), tilesOf({QRect(10, 10, 5, 5), QRect(300, 200, 20, 20)}));
        recorder.beginStep(live, &marks);
        ASSERT_TRUE(recorder.apply(*step, live, &marks));
        EXPECT_EQ(live, before);
    }
}

// A writer that changes more than the rectangle it marked: the audit finds
// the tiles, counts them and keeps them in the step. Without the audit the
// step misses them, but the live picture never loses a pixel: a page goes
// back to the checkpoint only whole.
TEST(SWUndoRecorder, AWriterThatMarksTooLittleIsCaughtAndThePictureKeepsItsPixels)
{
    const QRect named(70, 70, 4, 4);
    const QRect drawn(70, 70, 200, 130); // beyond the named tile, on pages near it and far from it
    for (const bool auditing : {true, false}) {
        SCOPED_TRACE(auditing ? "audited" : "not audited");
        SWUndoRecorder recorder;
        recorder.setAuditing(auditing);
        QImage live = noise({1000, 600}, 13);
        const QImage before = live.copy();
        platform::CanvasWriteMarks marks;
        auto step = recorder.beginStep(live, &marks);
        {
            platform::CanvasWrite write(&marks, live, named);
            paintRects(write.image(), {drawn}, 0xffa0b0c0u);
        }
        const QImage after = live.copy();
        recorder.beginStep(live, &marks);
        EXPECT_EQ(live, after) << "the picture keeps what was drawn";
        if (auditing) {
            EXPECT_EQ(recorder.missedTiles(), int(tilesOf({drawn}).size() - tilesOf({named}).size()));
            EXPECT_EQ(tilesHeld(*step), tilesOf({drawn}));
            recorder.beginStep(live, &marks);
            ASSERT_TRUE(recorder.apply(*step, live, &marks));
            EXPECT_EQ(live, before);
        } else {
            EXPECT_EQ(recorder.missedTiles(), 0);
            // Drawn on again and recorded: still nothing is lost.
            {
                platform::CanvasWrite write(&marks, live, QRect(600, 400, 3, 3));
                paintRects(write.image(), {QRect(600, 400, 3, 3)}, 0xff102030u);
            }
            const QImage again = live.copy();
            recorder.beginStep(live, &marks);
            EXPECT_EQ(live, again);
        }
    }
}

// Undo right after a change, the way the document runs it: the step being
// undone is still the open one, and the recorder takes the picture back
// from its checkpoint. Compared with copies taken before and after the
// change: undo, redo, undo again and a change after the undo all come back
// to the byte, and both steps hold exactly the tiles the change reached.
// A plain copy without marks cannot tell what changed short of comparing
// everything: it declines, and the usual way runs.
TEST(SWUndoRecorder, AnUndoOfTheOpenStepTakesThePictureBackFromTheCheckpoint)
{
    const std::vector<QRect> change{QRect(60, 60, 10, 10), QRect(10, 300, 900, 2), QRect(990, 590, 10, 10)};
    const std::vector<QRect> later{QRect(400, 100, 30, 30)};
    for (const bool sharing : {true, false}) {
        for (const bool marked : {true, false}) {
            SCOPED_TRACE(std::string(sharing ? "shared, " : "copied, ") + (marked ? "marked" : "not marked"));
            SWUndoRecorder recorder;
            recorder.setSharing(sharing);
            recorder.setAuditing(true);
            QImage live = noise({1000, 600}, 21);
            platform::CanvasWriteMarks marks;
            platform::CanvasWriteMarks* given = marked ? &marks : nullptr;
            recorder.beginStep(live, given);
            const QImage before = live.copy();
            std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, given);
            for (const QRect& r : change) {
                platform::CanvasWrite write(given, live, r);
                paintRects(write.image(), {r}, 0xff405060u);
            }
            const QImage after = live.copy();
            EXPECT_EQ(recorder.revertOpenStep(*std::make_shared<SWUndoStep>(), live, given), nullptr)
                << "not the open step";

            std::shared_ptr<SWUndoStep> back = recorder.revertOpenStep(*step, live, given);
            if (!sharing && !marked) {
                EXPECT_EQ(back, nullptr);
                EXPECT_EQ(live, after) << "declined, it leaves the picture alone";
                continue;
            }
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(live, before) << "undo";
            ASSERT_TRUE(step->isComplete());
            EXPECT_EQ(tilesHeld(*step), tilesOf(change));
            EXPECT_EQ(tilesHeld(*back), tilesOf(change)) << "the redo step";

            // Redo, then undo of the redo (whose step now holds tiles: the
            // usual way).
            std::shared_ptr<SWUndoStep> forth = recorder.beginStep(live, given);
            ASSERT_TRUE(recorder.apply(*back, live, given));
            EXPECT_EQ(live, after) << "redo";
            EXPECT_EQ(recorder.revertOpenStep(*forth, live, given), nullptr) << "the open step holds tiles";
            recorder.beginStep(live, given);
            ASSERT_TRUE(recorder.apply(*forth, live, given));
            EXPECT_EQ(live, before) << "undo of the redo";

            // A change after the undo is recorded against the right picture.
            std::shared_ptr<SWUndoStep> next = recorder.beginStep(live, given);
            for (const QRect& r : later) {
                platform::CanvasWrite write(given, live, r);
                paintRects(write.image(), {r}, 0xff708090u);
            }
            recorder.beginStep(live, given);
            EXPECT_EQ(tilesHeld(*next), tilesOf(later));
            ASSERT_TRUE(recorder.apply(*next, live, given));
            EXPECT_EQ(live, before) << "undo of the later change";
            EXPECT_EQ(recorder.missedTiles(), 0);
        }
    }
}

// Undo of a large change of a document's picture, right after it: live
// comes back to the picture of before from the checkpoint's memory file,
// at once or (deferring, as the document does) with the steps taking their
// tiles afterwards, in completeRevert() or in whatever call comes next.
// Either way both steps hold exactly the tiles the change reached, over a
// flat field (tiles of one pixel) as over noise, and redo and its undo come
// back to the byte.
TEST(SWUndoRecorder, AnUndoOfALargeChangeOfTheAdoptedPictureIsExactWhenItsTilesComeLater)
{
    const QRect field(64, 256, 1600, 1024);
    const QRect fill(100, 300, 1500, 1100); // over the field and the noise below it
    for (const bool deferring : {false, true}) {
        for (const bool completeFirst : {true, false}) {
            SCOPED_TRACE(std::string(deferring ? "deferring, " : "at once, ") +
                         (completeFirst ? "completed" : "completed by the next step"));
            SWUndoRecorder recorder;
            recorder.setSharing(false);
            recorder.setDeferring(deferring);
            recorder.setAuditing(true);
            // Rows that do not fill whole pages: a band of tiles starts
            // inside a page.
            QImage live = noise({2410, 1600}, 5, true);
            platform::CanvasWriteMarks marks;
            recorder.beginStep(live, &marks);
            {
                platform::CanvasWrite write(&marks, live, field);
                paintRects(write.image(), {field}, 0xff808080u);
            }
            std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, &marks);
            const QImage before = live.copy();
            {
                platform::CanvasWrite write(&marks, live, fill);
                paintRects(write.image(), {fill}, 0xff2040c0u);
            }
            const QImage after = live.copy();

            std::shared_ptr<SWUndoStep> back = recorder.revertOpenStep(*step, live, &marks);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(live, before) << "undo";
            if (deferring) {
                EXPECT_FALSE(step->isComplete()) << "its tiles come later";
                EXPECT_EQ(back->tileCount(), 0);
            }
            std::shared_ptr<SWUndoStep> forth;
            if (completeFirst) {
                recorder.completeRevert();
                EXPECT_EQ(tilesHeld(*step), tilesOf({fill}));
                EXPECT_EQ(tilesHeld(*back), tilesOf({fill})) << "the redo step";
                forth = recorder.beginStep(live, &marks);
            } else {
                forth = recorder.beginStep(live, &marks);
                EXPECT_EQ(tilesHeld(*back), tilesOf({fill})) << "the redo step";
            }
            EXPECT_TRUE(step->isComplete());
            EXPECT_EQ(live, before);
            ASSERT_TRUE(recorder.apply(*back, live, &marks));
            EXPECT_EQ(live, after) << "redo";
            recorder.beginStep(live, &marks);
            ASSERT_TRUE(recorder.apply(*forth, live, &marks));
            EXPECT_EQ(live, before) << "undo of the redo";
            EXPECT_EQ(recorder.missedTiles(), 0);
        }
    }
}

// A large change made writable in one go before it is written (as the fill
// does), undone at once or deferred, redone and undone again, with a second
// such change over part of the first between: every picture comes back to
// the byte, and the steps hold exactly the tiles the changes reached.
TEST(SWUndoRecorder, ALargeChangePreparedForWritingIsUndoneAndRedoneExactly)
{
    const QRect first(0, 200, 2410, 900);
    const QRect second(0, 700, 2410, 700); // half over the first
    for (const bool deferring : {false, true}) {
        SCOPED_TRACE(deferring ? "deferring" : "at once");
        SWUndoRecorder recorder;
        recorder.setSharing(false);
        recorder.setDeferring(deferring);
        recorder.setAuditing(true);
        QImage live = noise({2410, 1600}, 9, true);
        platform::CanvasWriteMarks marks;
        recorder.beginStep(live, &marks);
        const QImage original = live.copy();
        const auto change = [&](const QRect& r, std::uint32_t pixel) {
            platform::CanvasWrite write(&marks, live);
            write.prepare(r);
            paintRects(write.image(), {r}, pixel);
        };

        std::shared_ptr<SWUndoStep> step1 = recorder.beginStep(live, &marks);
        change(first, 0xff2040c0u);
        const QImage afterFirst = live.copy();
        std::shared_ptr<SWUndoStep> step2 = recorder.beginStep(live, &marks);
        EXPECT_EQ(tilesHeld(*step1), tilesOf({first}));
        change(second, 0xff10e010u);
        const QImage afterSecond = live.copy();

        // Undo of the second while it is the open step.
        std::shared_ptr<SWUndoStep> back2 = recorder.revertOpenStep(*step2, live, &marks);
        ASSERT_NE(back2, nullptr);
        EXPECT_EQ(live, afterFirst) << "undo of the second";
        recorder.completeRevert();
        EXPECT_EQ(tilesHeld(*step2), tilesOf({second}));
        EXPECT_EQ(tilesHeld(*back2), tilesOf({second}));

        // Undo of the first, the usual way.
        std::shared_ptr<SWUndoStep> back1 = recorder.beginStep(live, &marks);
        ASSERT_TRUE(recorder.apply(*step1, live, &marks));
        EXPECT_EQ(live, original) << "undo of the first";

        // Redo both, then a prepared change over what the redo wrote.
        recorder.beginStep(live, &marks);
        ASSERT_TRUE(recorder.apply(*back1, live, &marks));
        EXPECT_EQ(live, afterFirst) << "redo of the first";
        recorder.beginStep(live, &marks);
        ASSERT_TRUE(recorder.apply(*back2, live, &marks));
        EXPECT_EQ(live, afterSecond) << "redo of the second";
        std::shared_ptr<SWUndoStep> step3 = recorder.beginStep(live, &marks);
        change(first, 0xff000000u);
        std::shared_ptr<SWUndoStep> back3 = recorder.revertOpenStep(*step3, live, &marks);
        ASSERT_NE(back3, nullptr);
        EXPECT_EQ(live, afterSecond) << "undo of a change over the redone ones";
        recorder.beginStep(live, &marks);
        EXPECT_EQ(tilesHeld(*step3), tilesOf({first}));
        EXPECT_EQ(recorder.missedTiles(), 0);
    }
}

namespace {

// A figure of this process's /proc status in KiB ("VmHWM", "VmRSS"); -1
// when it cannot be read.
long statusKiB(const char* figure)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(figure) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The peak of resident memory starts again from what is resident now.
bool resetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Keeping a tile fails once `left` tiles were kept, until it is destroyed.
struct TilesRunOut {
    explicit TilesRunOut(int left)
    {
        SWUndoStep::setAllocationFault([left]() mutable { return left-- <= 0; });
    }
    ~TilesRunOut() { SWUndoStep::setAllocationFault({}); }
    TilesRunOut(const TilesRunOut&) = delete;
    TilesRunOut& operator=(const TilesRunOut&) = delete;
};

} // namespace

// A save right after a change of nearly all of a large document's picture
// (made writable in one go, as an inversion does): the checkpoint catches
// up band by band, and the picture gives back the pages it wrote as the
// file takes them. The save then holds about a band beside what the
// process held (the whole change at once would be the picture again), the
// picture no longer keeps a copy of its own beside the file, and the step
// open at the save still undoes to the byte, as does its redo.
TEST(SWUndoRecorder, ASaveAfterALargeChangeCatchesUpBandByBandAndHoldsThePictureOnce)
{
    SWUndoRecorder recorder;
    recorder.setSharing(false);
    recorder.setAuditing(true);
    // A flat field (its tiles cost the step a pixel each) with rows of
    // noise across the bands' seams; rows of 16000 bytes, a page and a
    // half apart from band to band.
    const QSize size(4000, 4000);
    QImage live = CanvasBitmap::makePicture(size);
    if (!CanvasBitmap::isInFile(live))
        GTEST_SKIP() << "no memory file on this system";
    live.fill(QColor(90, 120, 150));
    const QImage stripe = noise({4000, 200}, 31);
    {
        QPainter painter(&live);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 950, stripe);
        painter.drawImage(0, 2000, stripe);
    }
    platform::CanvasWriteMarks marks;
    recorder.beginStep(live, &marks);
    const QImage before = live.copy();
    std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, &marks);
    const QRect change(0, 5, 4000, 3990);
    {
        platform::CanvasWrite write(&marks, live);
        write.prepare(change);
        paintRects(write.image(), {change}, 0xff2040c0u);
    }
    const QImage after = live.copy();
    const std::size_t bytes = std::size_t(live.sizeInBytes());
    const long ownBefore = mappedAnonymousKiB(live.constBits(), bytes);

    const bool peakResets = resetResidentPeak();
    const long resident = statusKiB("VmRSS");
    QImage frozen = recorder.snapshot(live, &marks);
    const long rise = statusKiB("VmHWM") - resident;
    ASSERT_FALSE(frozen.isNull());
    EXPECT_EQ(frozen, after);
    EXPECT_EQ(live, after);
    if (peakResets && resident > 0) {
        // A band is 16 MiB; the whole change would be 62 MiB.
        EXPECT_LT(rise, long(bytes / 1024) / 2) << "KiB the catch-up added to what the process held";
    }
    const long ownAfter = mappedAnonymousKiB(live.constBits(), bytes);
    if (ownBefore >= 0) {
        EXPECT_GT(ownBefore, long(bytes / 1024) * 3 / 4) << "the change made the picture's pages its own";
        EXPECT_LT(ownAfter, 1024) << "KiB the picture still holds apart from the file";
    }
    frozen = QImage();

    ASSERT_NO_FATAL_FAILURE(expectUndoneAndRedone(recorder, *step, live, marks, change, before, after));
    EXPECT_EQ(recorder.missedTiles(), 0);
}

// Memory that runs out while a large change goes into its step, band by
// band: whether it runs out in the first band or after some were taken
// back, the picture keeps every pixel, and once memory is there again the
// catch-up goes on, with the step keeping the picture of its moment: undo
// and redo come back to the byte. For a checkpoint that shares the
// picture's pages and one that adopted its file alike.
TEST(SWUndoRecorder, ACatchUpThatRunsOutOfMemoryBetweenBandsLeavesThePictureAndItsStepRight)
{
    // Rows of 9640 bytes (pages start inside rows); 38 tiles a tile row,
    // 27 tile rows a band: about 1000 tiles in the first band, 500 in the
    // second.
    const QSize size(2410, 2400);
    const QRect change(0, 50, 2410, 2300);
    const QImage source = noise(size, 41);
    for (const bool sharing : {true, false}) {
        for (const int kept : {400, 1300}) {
            SCOPED_TRACE(std::string(sharing ? "shared" : "adopted") + ", memory runs out after " +
                         std::to_string(kept) + " tiles");
            SWUndoRecorder recorder;
            recorder.setSharing(sharing);
            QImage live = CanvasBitmap::makePicture(size);
            {
                QPainter painter(&live);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(0, 0, source);
            }
            const QImage before = live.copy();
            platform::CanvasWriteMarks marks;
            recorder.beginStep(live, &marks);
            std::shared_ptr<SWUndoStep> step = recorder.beginStep(live, &marks);
            {
                platform::CanvasWrite write(&marks, live);
                write.prepare(change);
                paintRects(write.image(), {change}, 0xff40c020u);
            }
            const QImage after = live.copy();
            {
                const TilesRunOut runOut(kept);
                EXPECT_THROW(recorder.snapshot(live, &marks), std::bad_alloc);
            }
            ASSERT_EQ(live, after) << "the picture keeps what was drawn";

            const QImage frozen = recorder.snapshot(live, &marks);
            EXPECT_EQ(frozen, after);
            ASSERT_NO_FATAL_FAILURE(expectUndoneAndRedone(recorder, *step, live, marks, change, before, after));
        }
    }
}

namespace {

// A large change written through the adopted picture's file: `area` takes
// `pixel` except inside `hole`, whatever it held (as a fill's mask does).
struct ThroughFile {
    QRect area;
    QRect hole;
    QRgb pixel;

    void operator()(uchar* rows, std::size_t rowBytes, int top, int count) const
    {
        const std::uint32_t word = CanvasBitmap::premultipliedPixel(QColor::fromRgba(pixel));
        for (int y = std::max(top, area.top()); y < std::min(top + count, area.bottom() + 1); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(rows + std::size_t(y - top) * rowBytes);
            for (int x = area.left(); x <= area.right(); ++x) {
                if (!hole.contains(x, y))
                    row[x] = word;
            }
        }
    }
    // The same painted on a copy of a picture, as the oracle.
    QImage appliedTo(const QImage& picture) const
    {
        QImage result = picture.copy();
        paintRects(result, {area}, pixel);
        if (!hole.isEmpty()) { // copy() of an empty rectangle is all of it
            QPainter painter(&result);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(hole.topLeft(), picture.copy(hole));
        }
        return result;
    }
    // The tiles it changes: those it reaches, less those wholly in the hole.
    std::set<std::pair<int, int>> tiles() const
    {
        std::set<std::pair<int, int>> reached = tilesOf({area});
        const int side = SWUndoStep::TileSide;
        for (auto t = reached.begin(); t != reached.end();) {
            if (hole.contains(QRect(t->first * side, t->second * side, side, side)))
                t = reached.erase(t);
            else
                ++t;
        }
        return reached;
    }
};

bool picturesLiveInFiles()
{
    return CanvasBitmap::isInFile(CanvasBitmap::makePicture(600, 600));
}

// An adopted picture whose history has caught up after edits that made
// some of its pages its own: a small stroke (pages copied on their first
// write) and a large change made writable in one go (anonymous runs).
struct AdoptedPicture {
    static constexpr QSize Size{2410, 1600}; // rows of 9640 bytes: pages start inside rows
    const QRect stroke{300, 700, 90, 40};
    const QRect prepared{0, 1050, 2410, 450};
    SWUndoRecorder recorder;
    platform::CanvasWriteMarks marks;
    QImage live = noise(Size, 23, true);
    std::shared_ptr<SWUndoStep> step;

    AdoptedPicture()
    {
        recorder.setSharing(false);
        recorder.setAuditing(true);
        recorder.beginStep(live, &marks);
        recorder.beginStep(live, &marks);
        {
            platform::CanvasWrite write(&marks, live, stroke);
            paintRects(write.image(), {stroke}, 0xffd02020u);
        }
        {
            platform::CanvasWrite write(&marks, live);
            write.prepare(prepared);
            paintRects(write.image(), {prepared}, 0xff20d020u);
        }
        step = recorder.beginStep(live, &marks);
    }
    // KiB of memory the picture holds apart from its file.
    long ownKiB() const { return mappedAnonymousKiB(live.constBits(), std::size_t(live.sizeInBytes())); }
};

} // namespace

// A large change written through the adopted picture's file (as a large
// fill is): the picture shows it wherever its pages lie, those read from
// the file and those earlier edits made its own alike, without taking
// fresh memory for it; the step holds exactly the tiles that changed, and
// undo and redo (which go the same way) come back to the byte.
TEST(SWUndoRecorder, ALargeChangeThroughTheFileShowsOverEveryPageAndIsUndoneExactly)
{
    if (!picturesLiveInFiles())
        GTEST_SKIP() << "no memory file on this system";
    AdoptedPicture p;
    // Over the stroke and the prepared change; the hole keeps whole tiles.
    const ThroughFile change{QRect(100, 300, 2200, 1250), QRect(640, 384, 640, 256), 0xff2040c0u};
    const QImage before = p.live.copy();
    const QImage after = change.appliedTo(before);
    // The rows above the stroke no longer mapped, as in a picture just
    // opened (or undone): there the picture reads nothing but the file.
    // (They hold no memory of the picture's own, which would go with them.)
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t above = std::size_t(p.stroke.top()) * std::size_t(p.live.bytesPerLine()) / page * page;
    madvise(const_cast<uchar*>(p.live.constBits()), above, MADV_DONTNEED);
    const long ownBefore = p.ownKiB();
    ASSERT_TRUE(p.recorder.writeThrough(p.live, change.area, change, &p.marks));
    EXPECT_EQ(p.live, after);
    const long ownAfter = p.ownKiB();
    if (ownBefore >= 0) {
        EXPECT_LT(ownAfter - ownBefore, 512) << "KiB the change took beside the file";
    }

    std::shared_ptr<SWUndoStep> back = p.recorder.beginStep(p.live, &p.marks);
    EXPECT_EQ(tilesHeld(*p.step), change.tiles());
    ASSERT_TRUE(p.recorder.apply(*p.step, p.live, &p.marks));
    EXPECT_EQ(p.live, before) << "undo";
    p.recorder.beginStep(p.live, &p.marks);
    ASSERT_TRUE(p.recorder.apply(*back, p.live, &p.marks));
    EXPECT_EQ(p.live, after) << "redo";
    if (ownBefore >= 0) {
        EXPECT_LT(p.ownKiB() - ownBefore, 512) << "KiB undo and redo took beside the file";
    }
    p.recorder.beginStep(p.live, &p.marks);
    EXPECT_EQ(p.recorder.missedTiles(), 0);
    EXPECT_EQ(p.recorder.unaccountedSteps(), 0);
}

// Memory that runs out while the tiles of such a change are kept, at the
// first or well into them: nothing is written, not to the picture nor to
// the file a save reads, and the open step holds what it held. Once memory
// is there again the same change goes through and undoes to the byte.
TEST(SWUndoRecorder, AChangeThroughTheFileThatRunsOutOfMemoryLeavesPictureAndHistoryAsBefore)
{
    const ThroughFile change{QRect(0, 200, 2410, 1300), QRect(), 0xff2040c0u};
    if (!picturesLiveInFiles())
        GTEST_SKIP() << "no memory file on this system";
    for (const int kept : {0, 500}) {
        SCOPED_TRACE(kept);
        AdoptedPicture p;
        const QImage before = p.live.copy();
        const qint64 key = p.live.cacheKey();
        {
            const TilesRunOut runOut(kept);
            EXPECT_THROW(p.recorder.writeThrough(p.live, change.area, change, &p.marks), std::bad_alloc);
        }
        EXPECT_EQ(p.live, before);
        EXPECT_EQ(p.live.cacheKey(), key) << "the picture was not opened for writing";
        EXPECT_EQ(p.step->tileCount(), 0) << "the open step holds what it held";
        // What a save takes now is the file as the history keeps it.
        EXPECT_EQ(p.recorder.snapshot(p.live, &p.marks), before);

        ASSERT_TRUE(p.recorder.writeThrough(p.live, change.area, change, &p.marks));
        const QImage after = change.appliedTo(before);
        EXPECT_EQ(p.live, after);
        ASSERT_NO_FATAL_FAILURE(expectUndoneAndRedone(p.recorder, *p.step, p.live, p.marks, change.area, before, after));
    }
}

// A save that began before such a change reads the picture of its moment,
// by rows from the file as a save reads it and through its own mapping,
// while the picture goes on to show the change.
TEST(SWUndoRecorder, ASaveRunningWhileAChangeGoesThroughTheFileKeepsItsMoment)
{
    if (!picturesLiveInFiles())
        GTEST_SKIP() << "no memory file on this system";
    AdoptedPicture p;
    const QImage before = p.live.copy();
    const QImage frozen = p.recorder.snapshot(p.live, &p.marks);
    ASSERT_EQ(frozen, before);
    const ThroughFile change{QRect(0, 100, 2410, 1400), QRect(), 0xff2040c0u};
    ASSERT_TRUE(p.recorder.writeThrough(p.live, change.area, change, &p.marks));
    EXPECT_EQ(p.live, change.appliedTo(before));
    QImage read(frozen.size(), CanvasBitmap::Format);
    ASSERT_TRUE(platform::CanvasCheckpoint::readSnapshotRows(frozen, 0, frozen.height(), read.bits()));
    EXPECT_EQ(read, before) << "rows read from the file";
    EXPECT_EQ(frozen, before) << "the snapshot's mapping";
}

// The undo of such a change goes through the file too, and so must give up
// as cleanly: memory that runs out while the step coming back keeps its
// tiles leaves the picture, the file a save reads and that step as they
// were. A save begun before the undo keeps its moment, and undo and redo,
// over and over, come back to the byte.
TEST(SWUndoRecorder, AnUndoThroughTheFileGivesUpCleanlyAndRepeatsExactly)
{
    if (!picturesLiveInFiles())
        GTEST_SKIP() << "no memory file on this system";
    AdoptedPicture p;
    const ThroughFile change{QRect(0, 150, 2410, 1350), QRect(640, 384, 640, 256), 0xff2040c0u};
    const QImage before = p.live.copy();
    const QImage after = change.appliedTo(before);
    ASSERT_TRUE(p.recorder.writeThrough(p.live, change.area, change, &p.marks));
    const long own = p.ownKiB();
    std::shared_ptr<SWUndoStep> undo = p.step;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::shared_ptr<SWUndoStep> redo = p.recorder.beginStep(p.live, &p.marks);
        const QImage saving = p.recorder.snapshot(p.live, &p.marks);
        ASSERT_EQ(saving, after);
        const qint64 key = p.live.cacheKey();
        {
            const TilesRunOut runOut(100);
            EXPECT_THROW(p.recorder.apply(*undo, p.live, &p.marks), std::bad_alloc);
        }
        EXPECT_EQ(p.live, after);
        EXPECT_EQ(p.live.cacheKey(), key) << "the picture was not opened for writing";
        EXPECT_EQ(redo->tileCount(), 0) << "the step coming back holds what it held";
        EXPECT_EQ(p.recorder.snapshot(p.live, &p.marks), after) << "the file as the history keeps it";

        ASSERT_TRUE(p.recorder.apply(*undo, p.live, &p.marks));
        EXPECT_EQ(p.live, before) << "undo";
        QImage read(saving.size(), CanvasBitmap::Format);
        ASSERT_TRUE(platform::CanvasCheckpoint::readSnapshotRows(saving, 0, saving.height(), read.bits()));
        EXPECT_EQ(read, after) << "the save's rows read from the file";
        EXPECT_EQ(saving, after) << "the save's mapping";

        undo = p.recorder.beginStep(p.live, &p.marks);
        ASSERT_TRUE(p.recorder.apply(*redo, p.live, &p.marks));
        EXPECT_EQ(p.live, after) << "redo";
    }
    if (own >= 0) {
        EXPECT_LT(p.ownKiB() - own, 512) << "KiB undo and redo took beside the file";
    }
    p.recorder.beginStep(p.live, &p.marks);
    EXPECT_EQ(p.recorder.missedTiles(), 0);
    EXPECT_EQ(p.recorder.unaccountedSteps(), 0);
}
