#include "FileIconEngine.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool writePicture(const QString& path, const QColor& colour, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

QColor firstPixel(const QPixmap& pixmap)
{
    return pixmap.toImage().pixelColor(0, 0);
}

} // namespace

// A new window asks for the icon twice in a row: the second ask takes the
// pixmap of the first without reading the file again (the file changed in
// between shows which one it got). Once the event loop turns, the pixmap
// is let go of and the next ask reads the file anew.
TEST(FileIconEngineTest, TheSecondAskOfOneTurnTakesTheFirstPixmapAndTheNextTurnReadsAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    ASSERT_TRUE(writePicture(path, Qt::red, 16));
    const QIcon icon(new FileIconEngine(path));
    ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});

    EXPECT_EQ(firstPixel(icon.pixmap(QSize(16, 16))), QColor(Qt::red));
    ASSERT_TRUE(writePicture(path, Qt::blue, 16));
    EXPECT_EQ(firstPixel(icon.pixmap(QSize(16, 16))), QColor(Qt::red)) << "the same turn: not read again";
    // Another size is another pixmap, made from the file.
    const QPixmap smaller = icon.pixmap(QSize(8, 8));
    EXPECT_EQ(smaller.size(), QSize(8, 8));
    EXPECT_EQ(firstPixel(smaller), QColor(Qt::blue));

    QCoreApplication::processEvents();
    ASSERT_TRUE(writePicture(path, Qt::green, 16));
    EXPECT_EQ(firstPixel(icon.pixmap(QSize(16, 16))), QColor(Qt::green)) << "a later turn reads the file";
    ASSERT_TRUE(writePicture(path, Qt::yellow, 16));
    EXPECT_EQ(firstPixel(icon.pixmap(QSize(16, 16))), QColor(Qt::green));
    QCoreApplication::processEvents();
    EXPECT_EQ(firstPixel(icon.pixmap(QSize(16, 16))), QColor(Qt::yellow));
}
