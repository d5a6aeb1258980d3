/*
 * Tests the resize sheet, which a document opens either to scale the picture (tag 1) or to change
 * the canvas size (tag 0). ResizeFixture builds a document of a chosen size, left half red and
 * right half blue, so scaling and cropping can be told apart by pixel colour. Each test opens the
 * sheet through the same entry point the menu item uses and sets the new-size fields. It then ends
 * the sheet with 1 to apply or 0 to cancel, and checks the canvas size, the pixels, the undo
 * history and the sheet's fields. Refused values must beep, leave the sheet open and keep the text
 * that was typed.
 */
#include "SWResizeWindowController.h"
#include "support/DocumentWindowFixture.h"

#include "UIUtil.h"

#include "platform/appkit/Beep.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/UndoManager.h"

#include <gtest/gtest.h>

namespace {
// A document of the given size, left half red and right half blue.
struct ResizeFixture : DocumentWindowFixture {
    explicit ResizeFixture(const QSizeF& size)
    {
        // The canvas is resized first, so the image filled below already has the new size.
        document->dataSource()->resizeToSize(size, false);
        QImage& picture = document->dataSource()->mainImage();
        picture.fill(Qt::blue);
        // Integer division splits the columns. For width 641, columns 0–319 are red and 320–640
        // are blue.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width() / 2; ++x)
                picture.setPixelColor(x, y, Qt::red);
        // The paint view frame is set to match the new canvas size.
        document->paintView()->setFrame(QRectF(QPointF(0, 0), size));
    }

    // Opens the sheet the way the menu item with that tag does.
    SWResizeWindowController* open(int tag)
    {
        platform::MenuItem item(QStringLiteral("Resize…"), QStringLiteral("raiseResizeSheet:"));
        item.setTag(tag);
        document->raiseResizeSheet(&item);
        return document->resizeController();
    }
    QSizeF size() const { return document->dataSource()->canvasSize(); }
};

// Sets the field's whole text at once, without key events.
void type(VTRNumericTextField* field, const QString& text)
{
    field->setText(text);
}
} // namespace

TEST(ResizeSheet, FiftyPercentScalesA641By481PictureTo320By240InOneStep)
{
    ResizeFixture f({641, 481});
    SWResizeWindowController* sheet = f.open(1);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->window()->isVisible());
    // Tag 1 opens the sheet in scaling mode.
    EXPECT_TRUE(sheet->scales());
    EXPECT_EQ(sheet->widthFieldOriginal()->text(), "641");
    EXPECT_EQ(sheet->heightFieldOriginal()->text(), "481");
    // The sheet opens in percent, so both new-size fields start at 100.
    EXPECT_EQ(sheet->widthFieldNew()->text(), "100");
    EXPECT_EQ(sheet->heightFieldNew()->text(), "100");
    type(sheet->widthFieldNew(), "50");
    type(sheet->heightFieldNew(), "50");
    sheet->endSheet(1);
    EXPECT_FALSE(sheet->window()->isVisible());
    // Half of 641 × 481 is 320.5 × 240.5, and the sheet makes it 320 × 240.
    EXPECT_EQ(f.size(), QSizeF(320, 240));
    // Scaled: both halves are still there.
    EXPECT_EQ(f.document->dataSource()->mainImage().pixelColor(0, 0), QColor(Qt::red));
    // Scaling keeps both halves: the bottom-right pixel of the new picture is still blue.
    EXPECT_EQ(f.document->dataSource()->mainImage().pixelColor(319, 239), QColor(Qt::blue));
    QApplication::processEvents();
    // The scale is recorded as a single undo step, and undoing it restores 641 × 481.
    EXPECT_EQ(f.document->undoManager()->undoCount(), 1);
    f.document->undoOperation();
    EXPECT_EQ(f.size(), QSizeF(641, 481));
}

TEST(ResizeSheet, CanvasSizeInPixelsKeepsThePictureAtTheTopLeft)
{
    ResizeFixture f({100, 80});
    SWResizeWindowController* sheet = f.open(0);
    EXPECT_FALSE(sheet->scales());
    sheet->setSelectedUnit(SWResizeWindowController::PixelsUnit);
    // changeUnits must be called after setSelectedUnit so the fields are shown in the new unit.
    sheet->changeUnits();
    EXPECT_EQ(sheet->widthFieldNew()->text(), "100");
    EXPECT_EQ(sheet->widthUnits()->text(), "pixels");
    type(sheet->widthFieldNew(), "150");
    type(sheet->heightFieldNew(), "60");
    sheet->endSheet(1);
    // Canvas mode gives exactly the typed pixel size, 150 × 60.
    EXPECT_EQ(f.size(), QSizeF(150, 60));
    const QImage& picture = f.document->dataSource()->mainImage();
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::red));
    // The picture is not scaled. Column 99 is still in the old blue half, and rows below 60 are
    // cropped off.
    EXPECT_EQ(picture.pixelColor(99, 59), QColor(Qt::blue));
    EXPECT_NE(picture.pixelColor(140, 30), QColor(Qt::blue)); // new area: background
}

TEST(ResizeSheet, SwitchingUnitsShowsTheSizeOrOneHundredPercent)
{
    ResizeFixture f({641, 481});
    SWResizeWindowController* sheet = f.open(1);
    sheet->setSelectedUnit(SWResizeWindowController::PixelsUnit);
    sheet->changeUnits();
    // In pixels the fields show the current canvas size.
    EXPECT_EQ(sheet->widthFieldNew()->text(), "641");
    EXPECT_EQ(sheet->heightFieldNew()->text(), "481");
    sheet->setSelectedUnit(SWResizeWindowController::PercentUnit);
    sheet->changeUnits();
    EXPECT_EQ(sheet->widthFieldNew()->text(), "100");
    EXPECT_EQ(sheet->widthUnits()->text(), "percent");
    // endSheet(0) cancels, so nothing is resized.
    sheet->endSheet(0);

    // The unit stays chosen for the next time, which opens on the size then.
    sheet->setSelectedUnit(SWResizeWindowController::PixelsUnit);
    f.open(1);
    // The unit set before reopening is kept, so the sheet opens on the pixel size rather than on
    // 100.
    EXPECT_EQ(sheet->widthFieldNew()->text(), "641");
    sheet->endSheet(0);
}

TEST(ResizeSheet, ValuesThatGiveNoPixelOrTooManyAreRefusedAndTheSheetStays)
{
    ResizeFixture f({50, 40});
    // Alerts are silenced for the refused cases, and the previous presenter is put back after the
    // loop.
    const UIUtil::AlertPresenter previous = UIUtil::setAlertPresenter([](const UIUtil::AlertRequest&) {});
    const struct {
        const char* name;
        int unit;
        const char* width;
        const char* height;
        const char* why;
    } refused[] = {
        {"zero", SWResizeWindowController::PixelsUnit, "0", "40", "1 pixel"},
        {"not a number", SWResizeWindowController::PercentUnit, "abc", "100", "1 pixel"},
        {"one percent of 50 pixels is no pixel", SWResizeWindowController::PercentUnit, "1", "100", "1 pixel"},
        {"more pixels than a canvas may hold", SWResizeWindowController::PixelsUnit, "20000", "20000", "16384 x 16384"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        SWResizeWindowController* sheet = f.open(1);
        sheet->setSelectedUnit(r.unit);
        sheet->changeUnits();
        type(sheet->widthFieldNew(), QString::fromLatin1(r.width));
        type(sheet->heightFieldNew(), QString::fromLatin1(r.height));
        // The beep count is read before ending the sheet, so exactly one new beep can be checked.
        const int beeps = platform::Beep::count();
        sheet->endSheet(1);
        EXPECT_EQ(platform::Beep::count(), beeps + 1);
        EXPECT_TRUE(sheet->window()->isVisible());
        EXPECT_EQ(f.size(), QSizeF(50, 40));
        // It says why, and keeps what was typed.
        EXPECT_TRUE(sheet->refusalMessage().contains(QString::fromLatin1(r.why))) << sheet->refusalMessage().toStdString();
        EXPECT_EQ(sheet->widthFieldNew()->text(), QString::fromLatin1(r.width));
        EXPECT_EQ(sheet->heightFieldNew()->text(), QString::fromLatin1(r.height));
        // Cancels the refused sheet so the next case can open it again.
        sheet->endSheet(0);
    }
    UIUtil::setAlertPresenter(previous);
    // 100 % is the same size: no step.
    SWResizeWindowController* sheet = f.open(1);
    // Applying at 100 % keeps the size, so no undo step is added.
    sheet->endSheet(1);
    QApplication::processEvents();
    EXPECT_FALSE(f.document->undoManager()->canUndo());
}

// The menu's two commands open one sheet for two different changes: its
// title says which, each time it opens, and both start in percent.
TEST(ResizeSheet, TheTitleSaysWhetherThePictureOrTheCanvasChanges)
{
    ResizeFixture f({64, 48});
    // Going back to tag 0 after tag 1 checks that the title is set each time the sheet opens, not
    // only the first time.
    for (const int tag : {0, 1, 0}) {
        SCOPED_TRACE(tag);
        SWResizeWindowController* sheet = f.open(tag);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->window()->windowTitle(), tag ? QStringLiteral("Resize Picture") : QStringLiteral("Canvas Size"));
        EXPECT_EQ(sheet->widthUnits()->text(), "percent");
        EXPECT_EQ(sheet->widthFieldNew()->text(), "100");
        sheet->endSheet(0);
    }
}
