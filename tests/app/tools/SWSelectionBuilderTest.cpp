// Flood fill: the region, its mask, and painting through the mask.
#include "SWImageTools.h"
#include "SWSelectionBuilder.h"

#include "platform/graphics/CanvasBitmap.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>

using platform::CanvasBitmap;

namespace {

// A plain breadth-first fill to compare against (4-connected, exact RGB).
std::vector<bool> referenceRegion(const QImage& image, QPoint seed)
{
    const int w = image.width();
    const int h = image.height();
    // Only the low 24 bits are compared, so alpha is ignored, as in the builder's fill. Two pixels
    // that differ only in alpha count as one colour.
    const auto rgb = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    // Flags are stored row by row at y * w + x, the same order the test loop reads them back in.
    std::vector<bool> in(std::size_t(w) * h, false);
    const QRgb want = rgb(seed.x(), seed.y());
    std::queue<QPoint> todo;
    todo.push(seed);
    // The seed is marked before the loop, so it belongs to the region even when no neighbour
    // matches. Callers must pass a seed inside the image.
    in[std::size_t(seed.y()) * w + seed.x()] = true;
    while (!todo.empty()) {
        const QPoint p = todo.front();
        todo.pop();
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint q = p + d;
            if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h)
                continue;
            const std::size_t i = std::size_t(q.y()) * w + q.x();
            // A pixel is flagged when it is queued, not when it is popped. This keeps each pixel
            // in the queue at most once.
            if (!in[i] && rgb(q.x(), q.y()) == want) {
                in[i] = true;
                todo.push(q);
            }
        }
    }
    return in;
}

bool inMask(const QImage& mask, int x, int y)
{
    // A mask byte of 0 means the pixel is in the region. The tests expect 255 for pixels outside
    // it. Grayscale8 has one byte per pixel, so x indexes the row directly.
    return mask.constScanLine(y)[x] == 0;
}

QImage filledImage(int w, int h, const QColor& c)
{
    QImage image = CanvasBitmap::make(w, h);
    // The fill takes a packed pixel in the bitmap's own layout, so the colour is converted with
    // premultipliedPixel first.
    image.fill(CanvasBitmap::premultipliedPixel(c));
    return image;
}

} // namespace

TEST(SWSelectionBuilder, StopsAtAPixelThatDiffersByOne)
{
    QImage image = filledImage(5, 3, QColor(100, 100, 100));
    // The whole column x = 2 is one step away in green. With zero tolerance it walls off columns 3
    // and 4 from the seed.
    image.setPixelColor(2, 0, QColor(100, 101, 100));
    image.setPixelColor(2, 1, QColor(100, 101, 100));
    image.setPixelColor(2, 2, QColor(100, 101, 100));
    // The seed (0.5, 1.5) lies in pixel (0, 1).
    const QImage mask = SWSelectionBuilder(image, QPointF(0.5, 1.5), 0.0).newRealMask();
    ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(mask.size(), image.size());
    for (int y = 0; y < 3; ++y) {
        EXPECT_TRUE(inMask(mask, 0, y));
        EXPECT_TRUE(inMask(mask, 1, y));
        EXPECT_FALSE(inMask(mask, 2, y));
        EXPECT_FALSE(inMask(mask, 3, y));
        // The byte past the wall must be exactly 255, not just any nonzero value.
        EXPECT_EQ(mask.constScanLine(y)[4], 255);
    }
}

TEST(SWSelectionBuilder, AlphaIsNotCompared)
{
    QImage image = CanvasBitmap::make(3, 1);
    // Same premultiplied colour bytes, different alpha.
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(0));
    // The raw words are written with pack, bypassing QColor. Pixels 0 and 1 share their colour
    // bytes and differ only in alpha. Pixel 2 differs by one in its last colour byte.
    row[0] = CanvasBitmap::pack(50, 60, 70, 255);
    row[1] = CanvasBitmap::pack(50, 60, 70, 200);
    row[2] = CanvasBitmap::pack(50, 60, 71, 255);
    const QImage mask = SWSelectionBuilder(image, QPointF(0, 0), 0.0).newRealMask();
    EXPECT_TRUE(inMask(mask, 1, 0));
    EXPECT_FALSE(inMask(mask, 2, 0));
}

TEST(SWSelectionBuilder, DiagonalNeighboursAreNotConnected)
{
    QImage image = filledImage(4, 4, Qt::black);
    image.setPixelColor(0, 0, Qt::white);
    image.setPixelColor(1, 1, Qt::white);
    image.setPixelColor(2, 2, Qt::white);
    // The seed is white, but its four direct neighbours are black. The white pixels at (0, 0) and
    // (2, 2) touch it only at corners.
    const QImage mask = SWSelectionBuilder(image, QPointF(1, 1), 0.0).newRealMask();
    EXPECT_TRUE(inMask(mask, 1, 1));
    EXPECT_FALSE(inMask(mask, 0, 0));
    EXPECT_FALSE(inMask(mask, 2, 2));
    EXPECT_FALSE(inMask(mask, 1, 0));
}

TEST(SWSelectionBuilder, NarrowAndAlignedWidths)
{
    // These widths sit around multiples of 16. Grayscale8 rows are padded to 4 bytes, so width 1
    // has bytes 1 to 3 of padding, and every one must read 255.
    for (const int width : {1, 15, 16, 17, 32}) {
        QImage image = filledImage(width, 5, Qt::yellow);
        const QImage mask = SWSelectionBuilder(image, QPointF(0, 2), 0.0).newRealMask();
        ASSERT_FALSE(mask.isNull()) << width;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < width; ++x)
                EXPECT_TRUE(inMask(mask, x, y)) << width;
            // Row padding past the width stays blocked.
            for (int x = width; x < mask.bytesPerLine(); ++x)
                EXPECT_EQ(mask.constScanLine(y)[x], 255) << width;
        }
    }
}

TEST(SWSelectionBuilder, MatchesAReferenceFillOnRandomPictures)
{
    // Few colours make long, winding regions with holes.
    std::mt19937 rng(11);
    const QColor palette[] = {Qt::red, Qt::green, Qt::blue};
    // Odd rounds use two colours and even rounds use three, giving both large regions and
    // fragmented ones.
    for (int round = 0; round < 30; ++round) {
        const int w = 1 + int(rng() % 70);
        const int h = 1 + int(rng() % 50);
        QImage image = CanvasBitmap::make(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelColor(x, y, palette[rng() % (round % 2 ? 2 : 3)]);
        const QPoint seed(int(rng() % w), int(rng() % h));
        // Adding (0.25, 0.75) keeps the click inside the seed pixel, so the builder must floor
        // fractional points to match the reference.
        const QImage mask = SWSelectionBuilder(image, QPointF(seed) + QPointF(0.25, 0.75), 0.0).newRealMask();
        const std::vector<bool> want = referenceRegion(image, seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(inMask(mask, x, y), bool(want[std::size_t(y) * w + x]))
                    << "round " << round << " at " << x << "," << y;
    }
}

TEST(SWSelectionBuilder, ToleranceWidensThePerSampleTest)
{
    QImage image = CanvasBitmap::make(4, 1);
    image.setPixelColor(0, 0, QColor(100, 100, 100));
    image.setPixelColor(1, 0, QColor(110, 95, 100)); // 10 away in red
    image.setPixelColor(2, 0, QColor(100, 100, 100));
    image.setPixelColor(3, 0, QColor(100, 100, 140)); // 40 away in blue
    // The 1e-9 margin keeps the expected tolerance at 10 even if the builder truncates fraction
    // times 255.
    const double fraction = 10.0 / 255.0 + 1e-9;
    SWSelectionBuilder builder(image, QPointF(0, 0), fraction);
    EXPECT_EQ(builder.tolerance(), 10);
    const QImage mask = builder.newRealMask();
    // Pixel 1 differs by 10 in red and 5 in green, both within 10. Pixel 2 is reached through it.
    // Pixel 3 is 40 away in blue.
    EXPECT_TRUE(inMask(mask, 1, 0));
    EXPECT_TRUE(inMask(mask, 2, 0));
    EXPECT_FALSE(inMask(mask, 3, 0));
    // A tolerance of 1.0 admits the 40-step difference.
    EXPECT_TRUE(inMask(SWSelectionBuilder(image, QPointF(0, 0), 1.0).newRealMask(), 3, 0));
}

TEST(SWSelectionBuilder, SeedOutsideTheBitmapGivesNoMask)
{
    const QImage image = filledImage(4, 4, Qt::red);
    // (4, 0) and (0, 4) lie just past the edge of the 4 by 4 image. Negative and NaN coordinates
    // must also give a null mask.
    for (const QPointF p : {QPointF(4, 0), QPointF(0, 4), QPointF(-0.5, 1), QPointF(qQNaN(), 1)})
        EXPECT_TRUE(SWSelectionBuilder(image, p, 0.0).newRealMask().isNull());
    // A null image gives a null mask too.
    EXPECT_TRUE(SWSelectionBuilder(QImage(), QPointF(0, 0), 0.0).newRealMask().isNull());
}

TEST(SWSelectionBuilder, FillMaskReplacesPixelsAlphaIncluded)
{
    QImage image = filledImage(4, 1, QColor(0, 0, 0, 0));
    image.setPixelColor(2, 0, Qt::white);
    // Transparent pixels here carry colour bytes 0, 0, 0, like black. Only the white pixel at 2
    // keeps pixel 3 out of the region.
    image.setPixelColor(3, 0, Qt::black); // same colour samples as transparent: alpha is not compared
    const QImage mask = SWSelectionBuilder(image, QPointF(0, 0), 0.0).newRealMask();
    SWSelectionBuilder::fillMask(image, mask, QColor(255, 0, 0, 128));
    // The exact half-alpha red shows that fillMask replaces pixels rather than blending over them.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0, 128));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(255, 0, 0, 128));
    EXPECT_EQ(image.pixelColor(2, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(3, 0), QColor(Qt::black)); // not connected past the white pixel
    QImage other = filledImage(2, 2, Qt::white);
    // The mask is 4 by 1, the image 2 by 2.
    SWSelectionBuilder::fillMask(other, mask, Qt::red); // sizes differ: nothing happens
    EXPECT_EQ(other.pixelColor(0, 0), QColor(Qt::white));
}

TEST(SWSelectionBuilder, SeedCheckReadsTheClickedPixel)
{
    // The row above the click has the fill colour already; the clicked
    // pixel does not, so the fill must go ahead.
    QImage image = filledImage(4, 4, Qt::white);
    // Row 1 is red, the row just above the click.
    for (int x = 0; x < 4; ++x)
        image.setPixelColor(x, 1, Qt::red);
    const QPointF click(1.5, 2.5);
    EXPECT_FALSE(SWImageTools::colorIsEqualToColor(SWImageTools::colorAtPoint(image, click).value(), Qt::red));
    SWSelectionBuilder builder(image, click, 0.0);
    // The click (1.5, 2.5) floors to pixel (1, 2).
    EXPECT_EQ(builder.pickedPoint(), QPoint(1, 2));
    const QImage mask = builder.newRealMask();
    EXPECT_TRUE(inMask(mask, 1, 2));
    EXPECT_FALSE(inMask(mask, 1, 1));
    // Reading at y = 1.2 returns red, so colorAtPoint floors y. Row 2, which holds the click, is
    // white.
    EXPECT_TRUE(SWImageTools::colorIsEqualToColor(SWImageTools::colorAtPoint(image, QPointF(0.5, 1.2)).value(),
                                                  Qt::red));
}

TEST(SWSelectionBuilder, PixelEquality)
{
    // Two alpha-0 pixels are equal whatever their colour bytes.
    EXPECT_TRUE(SWSelectionBuilder::pixelEquality(CanvasBitmap::pack(1, 2, 3, 0), CanvasBitmap::pack(9, 9, 9, 0)));
    EXPECT_TRUE(SWSelectionBuilder::pixelEquality(CanvasBitmap::pack(1, 2, 3, 4), CanvasBitmap::pack(1, 2, 3, 4)));
    // A pair that differs only in alpha is unequal.
    EXPECT_FALSE(SWSelectionBuilder::pixelEquality(CanvasBitmap::pack(1, 2, 3, 4), CanvasBitmap::pack(1, 2, 3, 5)));
}

TEST(SWSelectionBuilder, SegmentQueueStaysSmallOnAnOpenCanvas)
{
    const QImage image = filledImage(512, 512, Qt::white);
    SWSelectionBuilder builder(image, QPointF(256, 256), 0.0);
    const QImage mask = builder.newRealMask();
    EXPECT_TRUE(inMask(mask, 0, 0));
    EXPECT_TRUE(inMask(mask, 511, 511));
    // The whole 512 by 512 canvas, 262144 pixels, is filled. The segment queue's peak must stay
    // under 64 KiB.
    EXPECT_LT(builder.peakSegmentBytes(), 64u * 1024u); // far below a byte per pixel
}
