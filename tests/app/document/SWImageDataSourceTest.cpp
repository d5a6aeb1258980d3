// The image store: blank canvases, pictures read from files, resizing,
// turning, copies for undo, and drawing.
#include "SWImageDataSource.h"

#include "TestMain.h"
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageEncoder.h"

#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

using platform::CanvasBitmap;

namespace {

// An image with no pixels passes, since neither loop runs. pixel() gives each pixel as a QRgb
// value, so 0 matches only a pixel that is fully transparent with all channels zero.
bool allPixels(const QImage& image, QRgb value)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != value)
                return false;
    return true;
}

// Each pixel takes three draws from the generator, in red, green, blue order, so one seed always
// gives the same picture. The alpha stays opaque because QColor(r, g, b) has full alpha.
QImage noisePicture(int w, int h, unsigned seed)
{
    QImage image = CanvasBitmap::make(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
    return image;
}

// The format comes from the file name's suffix, so "top-left-red.png" is written as "png".
// EXPECT_TRUE records a failed write but still returns the path, so the caller fails later, at its
// own read.
QString writePictureFile(const QTemporaryDir& dir, const QString& name, const QImage& picture, double ratio = 1.0)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(platform::ImageEncoder::writeFile(path, picture, QFileInfo(name).suffix(), 0.8, ratio));
    return path;
}

// Each call to renderToContext appends this editor's id to the shared vector, so the vector ends
// up holding the editors' drawing order.
class RecordingEditor : public SWImageDataSource::Editor {
public:
    explicit RecordingEditor(std::vector<int>& calls, int id)
        : m_calls(calls)
        , m_id(id)
    {
    }
    void renderToContext(QPainter&, const QRectF&) override { m_calls.push_back(m_id); }

private:
    // The vector is borrowed, not owned: it must outlive every editor that records into it.
    std::vector<int>& m_calls;
    int m_id;
};

} // namespace

// A new canvas has an opaque main image in the background colour and a buffer of the same size
// that starts fully transparent.
TEST(SWImageDataSource, NewCanvas)
{
    auto store = SWImageDataSource::create(QSizeF(640, 480), Qt::white);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->mainImage().size(), QSize(640, 480));
    EXPECT_EQ(store->mainImage().format(), CanvasBitmap::Format);
    EXPECT_TRUE(allPixels(store->mainImage(), qRgba(255, 255, 255, 255)));
    EXPECT_EQ(store->bufferImage().size(), QSize(640, 480));
    EXPECT_TRUE(allPixels(store->bufferImage(), 0));
    EXPECT_EQ(store->drawableRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(store->canvasSize(), QSizeF(640, 480));
    // A made canvas has no pixel ratio, so this is 0. A picture read from a file gets a ratio from
    // the file instead (1.0 or 2.0 in the tests below).
    EXPECT_EQ(store->pixelPerPoint(), 0.0);
    EXPECT_EQ(store->backgroundColor(), QColor(Qt::white));
    EXPECT_TRUE(store->editors().empty());

    // A store built without create() holds a null main image.
    SWImageDataSource plain;
    EXPECT_TRUE(plain.mainImage().isNull());
    EXPECT_EQ(plain.pixelPerPoint(), 0.0);
}

// Without scaling, old pixels keep their coordinates. Going from 100x100 to 150x80, columns
// 100..149 are new and rows 80..99 are cut off, so the red pixel at (99,99) is gone.
TEST(SWImageDataSource, ResizeWithoutScalingKeepsTheTopLeft)
{
    auto store = SWImageDataSource::create(QSizeF(100, 100), Qt::white);
    // The new area takes the background colour in effect at the time of the resize, blue here, not
    // the white the canvas was made with.
    store->setBackgroundColor(Qt::blue);
    store->mainImage().setPixelColor(10, 10, Qt::red);
    store->mainImage().setPixelColor(99, 99, Qt::red);
    ASSERT_TRUE(store->resizeToSize(QSizeF(150, 80), false));
    EXPECT_EQ(store->mainImage().size(), QSize(150, 80));
    EXPECT_EQ(store->bufferImage().size(), QSize(150, 80));
    EXPECT_EQ(store->drawableRect(), QRectF(0, 0, 150, 80));
    EXPECT_EQ(store->mainImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(store->mainImage().pixelColor(50, 50), QColor(Qt::white));
    EXPECT_EQ(store->mainImage().pixelColor(120, 10), QColor(Qt::blue)); // new area: background colour
    EXPECT_EQ(store->mainImage().pixelColor(149, 79), QColor(Qt::blue));
    EXPECT_TRUE(allPixels(store->bufferImage(), 0));
}

// Growing 2x2 to 6x4 makes each source pixel a 3x2 block, with no blending between neighbours.
TEST(SWImageDataSource, ResizeWithScalingRepeatsPixels)
{
    auto store = SWImageDataSource::create(QSizeF(2, 2), Qt::white);
    store->mainImage().setPixelColor(0, 0, Qt::red);
    store->mainImage().setPixelColor(1, 1, Qt::green);
    ASSERT_TRUE(store->resizeToSize(QSizeF(6, 4), true));
    const QImage& m = store->mainImage();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Source pixel (0,0) covers x 0..2 and y 0..1; source pixel (1,1) covers x 3..5 and y
            // 2..3; everything else comes from the white pixels.
            const QColor want = (x < 3 && y < 2) ? QColor(Qt::red) : (x >= 3 && y >= 2) ? QColor(Qt::green) : QColor(Qt::white);
            EXPECT_EQ(m.pixelColor(x, y), want) << x << "," << y; // no smoothing: only the three colours
        }
    // Shrinking samples the nearest pixel.
    auto big = SWImageDataSource::create(QSizeF(4, 4), Qt::white);
    big->mainImage().setPixelColor(1, 1, Qt::red);
    ASSERT_TRUE(big->resizeToSize(QSizeF(2, 2), true));
    // Shrinking 4x4 to 2x2, target (0,0) takes one pixel of its 2x2 source block. The test expects
    // the lower-right one, (1,1), which is where the red was set.
    EXPECT_EQ(big->mainImage().pixelColor(0, 0), QColor(Qt::red));
}

// Resizing to the current size does nothing: the buffer keeps its drawing, and the same image
// object is returned afterwards.
TEST(SWImageDataSource, ResizeToTheSameSizeKeepsTheBuffer)
{
    auto store = SWImageDataSource::create(QSizeF(20, 10), Qt::white);
    store->bufferImage().setPixelColor(3, 3, Qt::red);
    const QImage* before = &store->mainImage();
    ASSERT_TRUE(store->resizeToSize(QSizeF(20, 10), false));
    EXPECT_EQ(store->bufferImage().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(before, &store->mainImage());
}

TEST(SWImageDataSource, RotateTurnsBothBitmaps)
{
    auto store = SWImageDataSource::create(QSizeF(300, 200), Qt::white);
    store->mainImage().setPixelColor(0, 0, Qt::red);
    store->bufferImage().setPixelColor(0, 0, Qt::green);
    // Passing true turns the picture so its top-left corner ends up top-right. A source pixel (x,
    // y) moves to (newWidth-1-y, x); for (0,0) in a 200-wide result that gives (199,0).
    ASSERT_TRUE(store->rotate(true));
    EXPECT_EQ(store->canvasSize(), QSizeF(200, 300));
    EXPECT_EQ(store->drawableRect(), QRectF(0, 0, 200, 300));
    EXPECT_EQ(store->mainImage().size(), QSize(200, 300));
    EXPECT_EQ(store->bufferImage().size(), QSize(200, 300));
    EXPECT_EQ(store->mainImage().pixelColor(199, 0), QColor(Qt::red)); // top-left is now top-right
    EXPECT_EQ(store->bufferImage().pixelColor(199, 0), QColor(Qt::green));
    // Passing false turns it back the other way, returning both the size and the red pixel to
    // where they started.
    ASSERT_TRUE(store->rotate(false));
    EXPECT_EQ(store->mainImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(store->canvasSize(), QSizeF(300, 200));

    // A clear buffer comes back clear in the turned size.
    store->bufferImage().fill(0u);
    // A buffer cleared before turning must come back cleared and in the turned size, 200x300.
    ASSERT_TRUE(store->rotate(true));
    EXPECT_EQ(store->bufferImage().size(), QSize(200, 300));
    EXPECT_TRUE(allPixels(store->bufferImage(), 0));

    SWImageDataSource empty;
    // A store with no image has nothing to turn and returns false.
    EXPECT_FALSE(empty.rotate(true));
}

TEST(SWImageDataSource, BufferGutter)
{
    auto store = SWImageDataSource::create(QSizeF(50, 30), Qt::white);
    store->setBufferGutterSizeWithType(2);
    // Gutter type 2 widens the rectangle by 4 on every side: 50+8 = 58 wide and 30+8 = 38 high,
    // starting at -4. Passing false ignores the gutter.
    EXPECT_EQ(store->drawableRectForBufferImage(true), QRectF(-4, -4, 58, 38));
    EXPECT_EQ(store->drawableRectForBufferImage(false), QRectF(0, 0, 50, 30));
    // Types 0, 1 and 3 add no gutter.
    for (const int type : {0, 1, 3}) {
        store->setBufferGutterSizeWithType(type);
        EXPECT_EQ(store->drawableRectForBufferImage(true), QRectF(0, 0, 50, 30)) << type;
    }
}

TEST(SWImageDataSource, CopyAndRestoreTheMainImage)
{
    auto store = SWImageDataSource::create(QSizeF(8, 8), Qt::white);
    store->mainImage().setPixelColor(1, 1, Qt::red);
    // The snapshot must not share pixels with the live image; the writes that follow check this.
    const QImage snapshot = store->copyMainImageData();
    // Drawing through raw pixel access after the copy must not reach it.
    std::uint8_t* bits = store->mainImage().bits();
    // This clears the first 4 bytes, pixel (0,0), of the store's image only. The snapshot still
    // holds white there.
    std::memset(bits, 0, 4);
    store->mainImage().setPixelColor(1, 1, Qt::blue);
    EXPECT_EQ(snapshot.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(snapshot.pixelColor(0, 0), QColor(Qt::white));
    store->restoreMainImageFromData(snapshot);
    EXPECT_EQ(store->mainImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(store->mainImage().pixelColor(0, 0), QColor(Qt::white));
    // Restoring from a null image changes nothing.
    store->restoreMainImageFromData(QImage()); // nothing
    EXPECT_EQ(store->mainImage().pixelColor(1, 1), QColor(Qt::red));
    // Copying from a store with no image gives a null image.
    EXPECT_TRUE(SWImageDataSource().copyMainImageData().isNull());
}

// Restoring a 15x4 picture into a 10x10 buffer grows the buffer to the larger of each side, 15x10.
// The data goes at the top-left of a fresh buffer, so the old green pixel at (9,9) is lost.
TEST(SWImageDataSource, RestoreBufferGrowsToCoverBoth)
{
    auto store = SWImageDataSource::create(QSizeF(10, 10), Qt::white);
    store->bufferImage().setPixelColor(9, 9, Qt::green);
    QImage wide = CanvasBitmap::make(15, 4);
    // fill() takes a raw word, so the colour is converted to the bitmap's premultiplied form
    // first.
    wide.fill(CanvasBitmap::premultipliedPixel(Qt::red));
    ASSERT_TRUE(store->restoreBufferImageFromData(wide));
    EXPECT_EQ(store->bufferImage().size(), QSize(15, 10));
    EXPECT_EQ(store->bufferImage().pixelColor(14, 3), QColor(Qt::red));
    EXPECT_EQ(store->bufferImage().pixelColor(9, 9).alpha(), 0); // a new, cleared buffer
    EXPECT_EQ(store->mainImage().size(), QSize(10, 10));
}

// The buffer is a layer (drawn on here and there, in small pages) however
// it came to be; a small one is no mapping of its own and cannot be.
TEST(SWImageDataSource, TheBufferIsALayerWhateverMadeIt)
{
    // Every route in the table must leave a buffer that is a layer and entirely transparent. Each
    // route runs on its own fresh 400x300 store.
    const QSizeF size(400, 300);
    const struct {
        const char* name;
        std::function<bool(SWImageDataSource&)> make;
    } cases[] = {
        {"a new canvas", [](SWImageDataSource&) { return true; }},
        {"resized", [](SWImageDataSource& s) { return s.resizeToSize(QSizeF(500, 300), false); }},
        {"turned while clear", [](SWImageDataSource& s) { return s.rotate(true); }},
        {"grown to restore a wider one", [](SWImageDataSource& s) {
             // The 600x10 data only widens the 400x300 buffer, to 600x300.
             return s.restoreBufferImageFromData(CanvasBitmap::make(600, 10));
         }},
        {"made for the first gesture on an opened picture", [](SWImageDataSource& s) {
             // std::as_const picks the const accessor, so the check reads the buffer without
             // calling the non-const one. The buffer must still be null after setUpWithImage() and
             // appear only through prepareBufferImage().
             return s.setUpWithImage(CanvasBitmap::make(400, 300), 0, Qt::white) && std::as_const(s).bufferImage().isNull()
                    && s.prepareBufferImage();
         }},
        {"cleared while shared", [](SWImageDataSource& s) {
             s.bufferImage().setPixel(1, 1, 0xff00ff00u);
             // other shares the buffer's pixels. The case passes only if clearBufferImage() leaves
             // other's green pixel in place, so the clear must not write through the shared
             // pixels.
             const QImage other = s.bufferImage();
             s.clearBufferImage();
             return other.pixel(1, 1) == 0xff00ff00u;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = SWImageDataSource::create(size, Qt::white);
        ASSERT_TRUE(store);
        ASSERT_TRUE(c.make(*store));
        EXPECT_TRUE(CanvasBitmap::isLayer(store->bufferImage()));
        EXPECT_TRUE(allPixels(store->bufferImage(), 0));
    }
}

TEST(SWImageDataSource, ReadsAPictureTheRightWayUp)
{
    QTemporaryDir dir;
    // A 30x20 noise picture with a red corner and one transparent pixel. Row 0 holds both, so a
    // picture read upside down would fail here.
    QImage picture = noisePicture(30, 20, 1);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(5, 0, QColor(0, 0, 0, 0)); // transparent pixels stay transparent
    auto store = SWImageDataSource::fromFile(writePictureFile(dir, "top-left-red.png", picture), Qt::white);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->canvasSize(), QSizeF(30, 20));
    EXPECT_EQ(store->mainImage().pixelColor(0, 0), QColor(Qt::red));
    // The transparent pixel must read back as 0, with no colour left in it.
    EXPECT_EQ(store->mainImage().pixel(5, 0), 0u);
    EXPECT_EQ(store->mainImage(), picture);
    EXPECT_TRUE(allPixels(store->bufferImage(), 0));
    // The file was written with a ratio of 1.0, and that ratio is read back.
    EXPECT_DOUBLE_EQ(store->pixelPerPoint(), 1.0);

    // Written again, the top row is still on top.
    const QString again = dir.filePath("again.png");
    // Writing again with the store's own ratio and reading back must keep the red pixel on the top
    // row.
    ASSERT_TRUE(platform::ImageEncoder::writeFile(again, store->mainImage(), "png", 0.8, store->pixelPerPoint()));
    auto reread = SWImageDataSource::fromFile(again, Qt::white);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->mainImage().pixelColor(0, 0), QColor(Qt::red));
}

TEST(SWImageDataSource, KeepsTheRatioOfTheFile)
{
    auto store = SWImageDataSource::fromFile(testDataPath("images/two-pixels-144dpi.png"), Qt::white);
    ASSERT_TRUE(store);
    // The file's name says 144 pixels per inch. At 72 points an inch, that gives 2.0.
    EXPECT_DOUBLE_EQ(store->pixelPerPoint(), 2.0);
}

TEST(SWImageDataSource, AFailedReadLeavesTheStoreAsItWas)
{
    auto store = SWImageDataSource::create(QSizeF(12, 7), Qt::white);
    store->mainImage().setPixelColor(2, 2, Qt::red);
    QString error;
    // The read fails, and it must fill in the error text while leaving the size, the pixels and
    // the background colour (still white, not black) as they were.
    EXPECT_FALSE(store->readFromFile(testDataPath("images/truncated.png"), Qt::black, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(store->canvasSize(), QSizeF(12, 7));
    EXPECT_EQ(store->mainImage().pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(store->backgroundColor(), QColor(Qt::white));
    EXPECT_FALSE(SWImageDataSource::fromFile(testDataPath("images/huge-dimensions.png"), Qt::white, &error));
    // A picture whose stated size is too big is refused with a message that says so.
    EXPECT_TRUE(error.contains("too large"));
}

TEST(SWImageDataSource, ReadingAgainSetsTheSameStoreUp)
{
    auto store = SWImageDataSource::create(QSizeF(12, 7), Qt::white);
    // The same object is set up again rather than replaced. Its size, buffer and background all
    // come from the file and this call.
    SWImageDataSource* same = store.get();
    ASSERT_TRUE(store->readFromFile(testDataPath("images/no-resolution.png"), Qt::gray));
    EXPECT_EQ(same, store.get());
    EXPECT_EQ(store->canvasSize(), QSizeF(2, 1));
    EXPECT_EQ(store->bufferImage().size(), QSize(2, 1));
    EXPECT_EQ(store->mainImage().pixelColor(1, 0), QColor(Qt::blue));
    EXPECT_EQ(store->backgroundColor(), QColor(Qt::gray));
}

TEST(SWImageDataSource, FromPasteboard)
{
    QMimeData mime;
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    mime.setImageData(picture);
    auto store = SWImageDataSource::fromPasteboard(&mime, Qt::white);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->canvasSize(), QSizeF(4, 3));
    EXPECT_EQ(store->mainImage().pixelColor(3, 2), QColor(Qt::magenta));
    QMimeData empty;
    // A clipboard with no image and a null pointer both give no store.
    EXPECT_FALSE(SWImageDataSource::fromPasteboard(&empty, Qt::white));
    EXPECT_FALSE(SWImageDataSource::fromPasteboard(nullptr, Qt::white));
}

// A picture large enough to be kept in a memory file of its own shows its
// pixels as a reader of the toolkit decodes them, in every format written
// whole, opaque or not.
TEST(SWImageDataSource, ALargePictureReadFromAFileDrawsItsPixels)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 640 x 480 pixels at 4 bytes each is 1,228,800 bytes, or 1200 KiB. The left half is opaque;
    // the right half has random alpha.
    QImage picture(640, 480, QImage::Format_ARGB32); // 1200 KiB a canvas
    std::mt19937 random(8);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(int(random() % 256), int(random() % 256), int(random() % 256),
                                         x < 320 ? 255 : int(random() % 256)));
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        const QString path = folder.filePath(QStringLiteral("picture.") + QLatin1String(format));
        ASSERT_TRUE(picture.save(path, format));
        // The expected pixels are whatever QImage decodes, made premultiplied so they compare with
        // the rendered result.
        const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(expected.isNull());
        auto store = SWImageDataSource::fromFile(path, Qt::white);
        ASSERT_TRUE(store);
        QImage shown(expected.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        {
            QPainter painter(&shown);
            // Source mode replaces the transparent fill instead of blending over it, so
            // translucent pixels arrive unchanged and can be compared exactly.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            store->renderToContext(painter, QRectF(shown.rect()));
        }
        EXPECT_EQ(shown, expected);
    }
}

TEST(SWImageDataSource, RendersMainThenBufferThenEditors)
{
    auto store = SWImageDataSource::create(QSizeF(10, 10), Qt::white);
    store->bufferImage().setPixelColor(2, 2, QColor(255, 0, 0, 255));
    store->bufferImage().setPixelColor(3, 3, QColor(0, 0, 255, 0));
    std::vector<int> calls;
    auto first = std::make_shared<RecordingEditor>(calls, 1);
    auto second = std::make_shared<RecordingEditor>(calls, 2);
    store->pushEditor(first);
    // The editors were pushed 1 then 2, and they are drawn 2 then 1.
    store->pushEditor(second); // newest first
    // The rectangle limits what is drawn without scaling the canvas: a 10x10 canvas in a 12x12
    // rectangle leaves (11,11) with its black fill.
    QImage target(12, 12, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        store->renderToContext(painter, QRectF(0, 0, 12, 12));
    }
    EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::white)); // transparent buffer shows the main image
    EXPECT_EQ(target.pixelColor(11, 11), QColor(Qt::black));
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
    store->removeEditor(second);
    EXPECT_EQ(store->editors().size(), 1u);

    // Only the frame is drawn.
    QImage part(10, 10, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::black);
    {
        QPainter painter(&part);
        // Only canvas area inside (5,5,5,5) is drawn. (7,7) turns white while (0,0) stays black.
        store->renderToContext(painter, QRectF(5, 5, 5, 5));
    }
    EXPECT_EQ(part.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(part.pixelColor(7, 7), QColor(Qt::white));
}

namespace {

// A 16384 x 16384 RGBA PNG: a coloured first row, then rows that repeat
// the one above (filter "up" on zero bytes), so it deflates to a few MB.
QByteArray largePng(int side)
{
    // Writes a 32-bit value as four big-endian bytes, the byte order PNG uses.
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    // A PNG chunk is its data length, then the type and data, then a CRC-32 computed over the type
    // and data.
    auto chunk = [&](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type, 4) + data;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
        return be32(quint32(data.size())) + body + be32(crc);
    };
    // The fixed PNG file signature.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The header holds the width and height, followed by the remaining header fields.
    png += chunk("IHDR", be32(quint32(side)) + be32(quint32(side)) + QByteArray("\x08\x06\x00\x00\x00", 5));
    z_stream z{};
    // Deflate at level 1 with the run-length strategy, which handles long runs of zero bytes well
    // enough.
    deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE);
    QByteArray compressed;
    // Each row is one filter byte followed by 4 bytes per pixel: 16384 * 4 + 1 = 65537 bytes.
    std::vector<unsigned char> row(std::size_t(side) * 4 + 1, 0);
    std::vector<unsigned char> out(1 << 20);
    for (int y = 0; y < side; ++y) {
        if (y == 0) {
            for (int x = 0; x < side; ++x) {
                unsigned char* px = row.data() + 1 + 4 * std::size_t(x);
                // The cast wraps the column number: column 16383 gets red 255, as checked at the
                // end of the test.
                px[0] = std::uint8_t(x); // red follows the column
                px[1] = 40;
                px[2] = 200;
                px[3] = 255;
            }
        } else if (y == 1) {
            std::fill(row.begin(), row.end(), 0);
            // From the second row on, every data byte is zero under filter 2. Each decoded row
            // therefore copies the one above, and every row equals the first.
            row[0] = 2; // "up": the same bytes as the row above
        }
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        // Only the last row is deflated with Z_FINISH. Other rows loop while the output buffer
        // comes back full, which means more output is pending. The last row loops until the stream
        // ends.
        const bool last = y == side - 1;
        int rc = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (last ? rc != Z_STREAM_END : z.avail_out == 0);
    }
    deflateEnd(&z);
    // The compressed stream is split into IDAT chunks of at most 1 MiB each.
    for (qsizetype at = 0; at < compressed.size(); at += 1 << 20)
        png += chunk("IDAT", compressed.mid(at, 1 << 20));
    png += chunk("IEND", QByteArray());
    return png;
}

} // namespace

TEST(SWImageDataSource, OpensAVeryLargePicture)
{
    // 16384 x 16384 pixels at 4 bytes each is 1 GiB per bitmap. The test expects both the main
    // image and the buffer at that size.
    constexpr int Side = 16384;
    QTemporaryDir dir;
    const QString path = dir.filePath("large.png");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(largePng(Side));
    }
    QString error;
    auto store = SWImageDataSource::fromFile(path, Qt::white, &error);
    ASSERT_TRUE(store) << error.toStdString();
    EXPECT_EQ(store->canvasSize(), QSizeF(Side, Side));
    EXPECT_EQ(store->bufferImage().size(), QSize(Side, Side));
    // The bottom row repeats the first row, so column 7 has red 7.
    EXPECT_EQ(store->mainImage().pixelColor(7, Side - 1), QColor(7, 40, 200));
    EXPECT_EQ(store->mainImage().pixelColor(Side - 1, 0), QColor(255, 40, 200));
}
