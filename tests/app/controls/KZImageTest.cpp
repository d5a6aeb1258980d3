/*
 * Tests KZImage's nine-part cutting, its cache of named images, drawing, and the choice between
 * resolutions, using images that SkinFixtures registers under fixture names. The helpers read a
 * part's size and the source pixel at the part's top-left corner, so each cut can be traced back
 * to its place in the source image. The drawing tests paint into transparent QImages and sample
 * single pixels. setScreenPixelRatio changes state that later tests also see, so the test that
 * uses it resets it to 0 with a guard.
 */
#include "KZImage.h"

#include "SkinFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {
QSize partSize(const KZImage::Ptr& image, int part)
{
    // The int is converted to PartIndex so that table rows and loop counters can name parts;
    // toSize rounds the size in points.
    return image->partSize(KZImage::PartIndex(part)).toSize();
}
// The source's pixel that a part shows at (x, y) of its own.
QRgb partPixel(const KZImage::Ptr& image, int part, int x = 0, int y = 0)
{
    // The part's rectangle in the first representation's pixels, checked to lie inside that image
    // before the pixel is read.
    const QRect pixels = image->partPixels(KZImage::PartIndex(part));
    EXPECT_TRUE(image->representations().first().rect().contains(pixels)) << part;
    return image->representations().first().pixel(pixels.topLeft() + QPoint(x, y));
}
} // namespace

TEST(KZImage, AutomaticCutsOfA20By30ImageAndWhereEachPartComesFrom)
{
    SkinFixtures fixtures;
    fixtures.add("fixture_cut_20x30", 20, 30, positionPixel);
    KZImage::Ptr source = KZImage::imageNamed("fixture_cut_20x30");
    ASSERT_TRUE(source);
    KZImage::Ptr cut = source->resizableImageWithCapInsets(KZEdgeInsets::automatic());
    ASSERT_TRUE(cut);
    // The automatic cut of 20 by 30 leaves a one-pixel middle column and row: 10 + 1 + 9 = 20 wide
    // and 14 + 1 + 15 = 30 high; 10 and 11 are column cuts from the left, 15 and 16 (30 − 14) row
    // cuts from the bottom.
    EXPECT_EQ(cut->capInsets(), (KZEdgeInsets{15, 10, 16, 11}));

    // Columns 10, 1 and 9 wide; rows 14 (top), 1 and 15 (bottom) high: the
    // cut values count from the bottom edge.
    const struct {
        int part;
        QSize size;
        int sourceX, sourceY; // top-left pixel of the part in the source
    } table[] = {
        {KZImage::TopLeft, {10, 14}, 0, 0},     {KZImage::Top, {1, 14}, 10, 0},
        {KZImage::TopRight, {9, 14}, 11, 0},    {KZImage::Left, {10, 1}, 0, 14},
        {KZImage::Centre, {1, 1}, 10, 14},      {KZImage::Right, {9, 1}, 11, 14},
        {KZImage::BottomLeft, {10, 15}, 0, 15}, {KZImage::Bottom, {1, 15}, 10, 15},
        {KZImage::BottomRight, {9, 15}, 11, 15},
    };
    // For example BottomRight starts at column 11, after the left and middle columns, and at row
    // 15, the top of the 15-row bottom band.
    for (const auto& row : table) {
        SCOPED_TRACE(row.part);
        EXPECT_EQ(partSize(cut, row.part), row.size);
        // Comparing the part's first pixel with the source pixel at the listed place catches a
        // part taken from the wrong place or flipped.
        EXPECT_EQ(partPixel(cut, row.part), positionPixel(row.sourceX, row.sourceY));
    }
}

TEST(KZImage, AOnePointImageIsEveryPartWhole)
{
    SkinFixtures fixtures;
    fixtures.addFilled("fixture_cut_1x1", 1, 1, qRgba(10, 20, 30, 255));
    KZImage::Ptr cut = KZImage::imageNamed("fixture_cut_1x1")->resizableImageWithCapInsets(KZEdgeInsets::automatic());
    // A single pixel has no middle to stretch, so each of the nine parts is that whole pixel.
    EXPECT_EQ(cut->capInsets(), (KZEdgeInsets{0, 0, 1, 1}));
    for (int part = 0; part < 9; ++part) {
        EXPECT_EQ(partSize(cut, part), QSize(1, 1)) << part;
        EXPECT_EQ(partPixel(cut, part), qRgba(10, 20, 30, 255)) << part;
    }
}

TEST(KZImage, TheCacheKeepsOneImagePerNameAndCutValues)
{
    // The cache lives as long as the program: a name of its own each time
    // the test runs, so that an earlier run's entries are not counted here.
    static int run = 0;
    const QString name = QStringLiteral("fixture_cache_%1").arg(run++);
    SkinFixtures fixtures;
    fixtures.addFilled(name, 8, 8, qRgba(0, 0, 255, 255));
    const KZEdgeInsets insets{4, 4, 5, 5};
    KZImage::Ptr first = KZImage::imageNamed(name, insets);
    ASSERT_TRUE(first);
    // Measured after the first lookup, so any later lookup that reuses an entry must leave the
    // size unchanged.
    const size_t cached = KZImage::cache().size();
    EXPECT_EQ(KZImage::imageNamed(name, insets), first);
    // The uncut image is cached as well: two lookups by name give the same pointer.
    EXPECT_EQ(KZImage::imageNamed(name), KZImage::imageNamed(name));
    EXPECT_EQ(KZImage::cache().size(), cached);

    // Other cut values: a new cut of the cached image, cached in turn.
    KZImage::Ptr other = KZImage::imageNamed(name, KZEdgeInsets{2, 2, 6, 6});
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->stockName(), name);
    // The new insets add exactly one entry, and the new cut keeps the stock name of its source.
    EXPECT_EQ(KZImage::cache().size(), cached + 1);
    EXPECT_TRUE(first->isEqualTo(KZImage::imageNamed(name, insets).get()));
    EXPECT_FALSE(first->isEqualTo(other.get()));

    // Zero insets give the receiver itself; a missing name is not cached.
    EXPECT_EQ(first->imageWithCapInsets(KZEdgeInsets()), first);
    EXPECT_FALSE(KZImage::imageNamed("fixture_no_such_image"));
    EXPECT_EQ(KZImage::cache().size(), cached + 1);
}

TEST(KZImage, NinePartDrawingKeepsCornersAndStretchesTheMiddle)
{
    SkinFixtures fixtures;
    // A 9 x 9 image: a red 4-pixel border frame and a green middle.
    fixtures.add("fixture_frame", 9, 9, [](int x, int y) {
        // Column 4 and row 4 make a green cross through the middle; every other pixel is red,
        // apart from the blue marker at (0, 0).
        const bool middle = x == 4 || y == 4;
        if (x == 0 && y == 0)
            return qRgba(0, 0, 255, 255); // marks the top-left corner
        return middle ? qRgba(0, 255, 0, 255) : qRgba(255, 0, 0, 255);
    });
    KZImage::Ptr cut = KZImage::imageNamed("fixture_frame")->resizableImageWithCapInsets(KZEdgeInsets::automatic());
    QImage target(40, 30, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    cut->drawInRect(painter, QRectF(0, 0, 40, 30));
    painter.end();
    // Drawn at 40 by 30, the corners keep their own pixels while column and row 4 are stretched to
    // fill the rest.
    EXPECT_EQ(target.pixel(0, 0), qRgba(0, 0, 255, 255)); // upright: the marked corner stays top left
    EXPECT_EQ(target.pixel(39, 29), qRgba(255, 0, 0, 255));
    EXPECT_EQ(target.pixel(20, 15), qRgba(0, 255, 0, 255)); // the stretched middle
    EXPECT_EQ(target.pixel(20, 0), qRgba(0, 255, 0, 255));   // top edge strip
    // x 3 is the last column of the 4-pixel bottom-left corner, so it is still red.
    EXPECT_EQ(target.pixel(3, 29), qRgba(255, 0, 0, 255));   // bottom-left corner at its own size
}

TEST(KZImage, AnUncutImageIsDrawnUprightInAViewWhoseYGrowsDownward)
{
    SkinFixtures fixtures;
    fixtures.add("fixture_upright", 4, 4,
                 [](int, int y) { return y < 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 255); });
    KZImage::Ptr image = KZImage::imageNamed("fixture_upright");
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    image->drawInRect(painter, QRectF(0, 0, 8, 8));
    painter.end();
    // Rows 0 and 1 of the source are red; scaled to 8 high they fill rows 0 to 3, so red at the
    // top means the image was not flipped.
    EXPECT_EQ(target.pixel(4, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(target.pixel(4, 7), qRgba(0, 0, 255, 255));
}

TEST(KZImage, TheSecondResolutionIsCutAtTheSamePointsAndDrawnOnFineDevices)
{
    SkinFixtures fixtures;
    fixtures.addFilled("fixture_res", 6, 6, qRgba(255, 0, 0, 255));
    fixtures.addFilled("fixture_res@2x", 12, 12, qRgba(0, 255, 0, 255));
    KZImage::Ptr cut = KZImage::imageNamed("fixture_res")->resizableImageWithCapInsets(KZEdgeInsets::automatic());
    // The @2x file becomes the second representation of the same image, while the size in points
    // stays that of the 6-pixel one.
    ASSERT_EQ(cut->representations().size(), 2);
    EXPECT_EQ(cut->size(), QSizeF(6, 6));
    // The same cut points in points cover twice the pixels each way in the @2x representation.
    EXPECT_EQ(cut->partPixels(KZImage::TopLeft, 1).size(), cut->partPixels(KZImage::TopLeft, 0).size() * 2);
    EXPECT_EQ(cut->partPixels(KZImage::TopLeft, 2), QRect()) << "there is no third representation";

    // A device of ratio 1.0 is drawn from the red 6-pixel image and one of ratio 2.0 from the
    // green @2x image.
    for (const double ratio : {1.0, 2.0}) {
        QImage target(QSize(12, 12) * ratio, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        cut->drawInRect(painter, QRectF(0, 0, 12, 12));
        painter.end();
        EXPECT_EQ(target.pixel(0, 0), ratio == 1.0 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 255));
    }
}

TEST(KZImage, OnAScreenOfOneResolutionOnlyTheImageThatSuitsItIsRead)
{
    struct RatioGuard {
        // Reset to 0 at the end so that later tests do not run with the last case's screen ratio.
        ~RatioGuard() { KZImage::setScreenPixelRatio(0); }
    } restore;
    SkinFixtures fixtures;
    const QRgb single = qRgba(255, 0, 0, 255);
    const QRgb twice = qRgba(0, 255, 0, 255);
    // A 1.5 screen takes the @2x image, a 2.0 screen with no @2x falls back to the single one, and
    // a 1.0 screen with only @2x uses that.
    const struct {
        const char* name;
        double screen;
        bool has1x, has2x;
        double expectedRatio;
        QRgb expectedColour;
    } cases[] = {
        {"fixture_screen_a", 1.0, true, true, 1.0, single},   {"fixture_screen_b", 2.0, true, true, 2.0, twice},
        {"fixture_screen_c", 1.5, true, true, 2.0, twice},    {"fixture_screen_d", 2.0, true, false, 1.0, single},
        {"fixture_screen_e", 1.0, false, true, 2.0, twice},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        if (c.has1x)
            fixtures.addFilled(name, 6, 6, single);
        if (c.has2x)
            fixtures.addFilled(name + "@2x", 12, 12, twice);
        KZImage::setScreenPixelRatio(c.screen);
        const KZImage::Ptr image = KZImage::imageNamed(name);
        ASSERT_TRUE(image) << c.name;
        // With a screen ratio set only one representation is read, whichever suits that ratio.
        ASSERT_EQ(image->representations().size(), 1) << c.name;
        EXPECT_EQ(image->representations().first().devicePixelRatio(), c.expectedRatio) << c.name;
        EXPECT_EQ(image->representations().first().pixel(0, 0), c.expectedColour) << c.name;
        // The 12-pixel image at ratio 2 gives the same 6 by 6 in points as the 6-pixel one.
        EXPECT_EQ(image->size(), QSizeF(6, 6)) << c.name << ": the same size in points either way";

        // Cut, and drawn on a device of either ratio, from the one it has.
        const KZImage::Ptr cut = image->resizableImageWithCapInsets(KZEdgeInsets::automatic());
        // Devices of both ratios are drawn from the only representation, so the corner always
        // shows the expected colour.
        for (const double ratio : {1.0, 2.0}) {
            QImage target(QSize(12, 12) * ratio, QImage::Format_ARGB32_Premultiplied);
            target.setDevicePixelRatio(ratio);
            target.fill(Qt::transparent);
            QPainter painter(&target);
            cut->drawInRect(painter, QRectF(0, 0, 12, 12));
            painter.end();
            EXPECT_EQ(target.pixel(0, 0), c.expectedColour) << c.name << " at " << ratio;
        }
    }
}
