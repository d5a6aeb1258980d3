// The brush tool and the chooser in a document window: the brush loaded at
// start, gestures through the canvas's event road, undo, the back colour,
// and a choice in the chooser.
#include "DabBrushResource.h"
#include "DabBrushTool.h"
#include "KZDabBrushListButton.h"
#include "KZDabBrushListView.h"
#include "KZPopupButtonAdv.h"
#include "KZTexturalButton.h"
#include "KZToolboxPanel.h"
#include "KZOverlayView.h"
#include "KZToolboxController.h"
#include "SWDocument.h"
#include "SWImageDataSource.h"
#include "SWPaintView.h"
#include "SWToolbox.h"
#include "support/GestureCheck.h"

#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"
#include "platform/appkit/UndoManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opens a real document window with the Brushes tool chosen and drives it with mouse events sent
// through the overlay view, as the window would; each test builds its own and the destructor
// closes it.
struct BrushDocument {
    BrushDocument()
    {
        platform::UserDefaults::standard().registerDefaults({{QStringLiteral("UndoLevels"), 128}});
        // Each test closes its document, and that close must not end the program before the next
        // test opens another.
        platform::DocumentController::shared().setQuitsWhenLastDocumentCloses(false);
        document = new SWDocument;
        platform::DocumentController::shared().addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        document->window()->resize(1000, 700);
        // Lets the window take its new size and show before the tool is chosen and points are
        // mapped onto it.
        QApplication::processEvents();
        document->toolboxController()->chooseToolWithLabel(QStringLiteral("Brushes"));
    }
    ~BrushDocument()
    {
        document->close();
        // Objects queued for deferred deletion are deleted now, not left to a later run of the
        // event loop, so one test's window is gone before the next test opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DabBrushTool* tool() const
    {
        // Null when the tool under that label is not a DabBrushTool; the first test asserts on
        // that before using it.
        return dynamic_cast<DabBrushTool*>(document->toolbox()->toolForLabel(QStringLiteral("Brushes")));
    }
    QImage& image() const { return document->dataSource()->mainImage(); }

    // A mouse event at a canvas point, sent where the window would send it.
    void mouse(QEvent::Type type, const QPointF& canvas, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        KZOverlayView* overlay = document->overlayView();
        SWPaintView* paintView = document->paintView();
        // A canvas point is scaled into paint-view coordinates, then carried through global
        // coordinates into the overlay: at view scale 2, canvas (40, 50) is paint-view (80, 100)
        // before the move into the overlay.
        const QPointF local = overlay->mapFromGlobal(paintView->mapToGlobal(canvas * paintView->viewScale()));
        QMouseEvent event(type, local, overlay->mapTo(overlay->window(), local), overlay->mapToGlobal(local), button,
                          buttons, Qt::NoModifier);
        // Each event is stamped 12 ms after the last, starting at 100012, so the brush sees a
        // steady, positive time step whatever the real clock does.
        event.setTimestamp(ulong(m_clockMs += 12));
        if (type == QEvent::MouseButtonPress)
            check.pressing(document, canvas);
        else
            check.moving(canvas);
        // Delivered at once to the overlay, where the window's own events arrive.
        QCoreApplication::sendEvent(overlay, &event);
        // What the event posted is handled before the next one comes.
        QCoreApplication::sendPostedEvents();
        // Only the release that leaves no button down ends the gesture for the check.
        if (type == QEvent::MouseButtonRelease && buttons == Qt::NoButton)
            check.released(canvas, std::nullopt);
    }
    void press(const QPointF& p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    // A move changes no button, so it carries the held button only in buttons.
    void drag(const QPointF& p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseMove, p, Qt::NoButton, b); }
    void release(const QPointF& p, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
        QApplication::processEvents(); // the event's undo group closes
    }
    void stroke(const QPointF& a, const QPointF& b, Qt::MouseButton button = Qt::LeftButton)
    {
        press(a, button);
        // Twelve evenly spaced drags, the last landing on b: from (30, 60) to (250, 60) the first
        // is at about x = 48.3 and the twelfth at 250.
        for (int i = 1; i <= 12; ++i)
            drag(a + (b - a) * (i / 12.0), button);
        release(b, button);
    }

    SWDocument* document = nullptr;
    GestureCheck check;

private:
    // Private so that only mouse() advances it and timestamps never go backwards within a test.
    qint64 m_clockMs = 100000;
};

// The pixels of one column across a horizontal stroke.
std::vector<QRgb> columnAcross(const QImage& image, int x, int y0, int y1)
{
    std::vector<QRgb> pixels;
    // Inclusive of both ends: y0 = 50 and y1 = 70 give 21 pixels.
    for (int y = y0; y <= y1; ++y)
        pixels.push_back(image.pixel(x, y));
    return pixels;
}

} // namespace

TEST(DabBrushDocument, TheFirstBrushOfTheChooserIsLoadedAtStart)
{
    BrushDocument d;
    KZDabBrushListView* chooser = d.document->brushListView();
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(d.tool(), nullptr);
    ASSERT_NE(d.tool()->dabBrush(), nullptr);
    // Tag 1 is the first brush of the chooser; the brush loaded at start must be that file, and it
    // must also be the selected item.
    EXPECT_FALSE(chooser->brushFilePathFromTag(1).isEmpty());
    EXPECT_EQ(d.tool()->dabBrush()->filename(), chooser->brushFilePathFromTag(1));
    ASSERT_NE(chooser->selectedItem(), nullptr);
    EXPECT_EQ(chooser->selectedItem()->tag(), 1);
    EXPECT_EQ(chooser->delegate(), static_cast<KZDabBrushListViewDelegate*>(d.document));
    EXPECT_EQ(d.document->toolPanel()->brushListButton()->container(),
              static_cast<KZSelectableItemContainer*>(chooser))
        << "the chooser shows in the Brushes group's pop-up";
    EXPECT_EQ(d.document->toolbox()->currentTool(), d.tool());
}

TEST(DabBrushDocument, APressTakesOneUndoStepAndOneUndoRemovesTheStroke)
{
    BrushDocument d;
    platform::UndoManager* undo = d.document->undoManager();
    const QImage blank = d.image().copy();

    // The press alone opens the undo step, before any paint is laid down.
    d.press(QPointF(40, 50));
    QApplication::processEvents();
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(d.image(), blank) << "a press paints nothing";
    for (int x = 60; x <= 200; x += 20)
        d.drag(QPointF(x, 50));
    d.release(QPointF(200, 50));
    EXPECT_EQ(undo->undoCount(), 1) << "one stroke, one step";
    EXPECT_NE(d.image(), blank);
    // x = 120 lies on the path from 40 to 200; y = 90 is 40 pixels below it, beyond the brush, and
    // stays untouched.
    EXPECT_LT(qGray(d.image().pixel(120, 50)), 230) << "paint along the path";
    EXPECT_EQ(d.image().pixel(120, 90), blank.pixel(120, 90));

    d.document->undoOperation();
    EXPECT_EQ(d.image(), blank);
}

TEST(DabBrushDocument, ARightButtonDragPaintsTheBackColour)
{
    BrushDocument d;
    // The right button paints this back colour; equal green and blue in the result show red laid
    // over white with no other hue.
    d.document->toolboxController()->setBackgroundColor(QColor(255, 0, 0));
    d.stroke(QPointF(30, 60), QPointF(250, 60), Qt::RightButton);
    d.stroke(QPointF(30, 120), QPointF(250, 120));
    const QColor back = d.image().pixelColor(140, 60);
    const QColor front = d.image().pixelColor(140, 120);
    EXPECT_GT(back.red(), back.green() + 40) << "red paint";
    EXPECT_EQ(back.green(), back.blue());
    EXPECT_LT(front.lightness(), 230) << "black paint";
    EXPECT_EQ(front.red(), front.green());
}

TEST(DabBrushDocument, ChoosingAnotherBrushChangesTheStroke)
{
    BrushDocument d;
    KZDabBrushListView* chooser = d.document->brushListView();
    d.stroke(QPointF(30, 60), QPointF(250, 60));

    // The first brush of the third group ("paint/hard_round").
    KZDabBrushListButton* other = chooser->brushListItemWithTag(KZDabBrushListView::tagForEntry(2, 1));
    ASSERT_NE(other, nullptr);
    other->click();
    EXPECT_EQ(chooser->selectedItem(), other);
    EXPECT_EQ(d.tool()->dabBrush()->filename(), chooser->brushFilePathFromTag(other->tag()));
    EXPECT_NE(d.tool()->dabBrush()->filename(), chooser->brushFilePathFromTag(1));
    d.stroke(QPointF(30, 160), QPointF(250, 160));

    // Columns at x = 140 across each stroke, ten pixels either side of its line, differ when the
    // brush has changed.
    EXPECT_NE(columnAcross(d.image(), 140, 50, 70), columnAcross(d.image(), 140, 150, 170));
}

TEST(DabBrushDocument, ChoosingABrushMakesTheBrushToolCurrent)
{
    BrushDocument d;
    // Another tool is made current first, so a change back to Brushes can be seen.
    d.document->toolboxController()->chooseToolWithLabel(QStringLiteral("Fill"));
    ASSERT_EQ(d.document->toolboxController()->currentTool(), QStringLiteral("Fill"));
    KZDabBrushListButton* other = d.document->brushListView()->brushListItemWithTag(KZDabBrushListView::tagForEntry(2, 1));
    ASSERT_NE(other, nullptr);
    other->click();
    EXPECT_EQ(d.document->toolboxController()->currentTool(), QStringLiteral("Brushes"));
    EXPECT_EQ(d.document->toolbox()->currentTool(), d.tool());
}

// A save (or an undo) while the button is still down settles the stroke so
// far; what it paints after is a change of its own, with its own undo step.
TEST(DabBrushDocument, WhatAStrokePaintsAfterASaveIsUnsavedWorkWithItsOwnStep)
{
    BrushDocument d;
    // The gesture check expects one step per stroke; a save or undo while the button is down
    // splits each stroke here into two.
    d.check.enabled = false; // these strokes take two steps each, as they should
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stroke.png"));
    d.document->setFilePath(path);
    d.document->setFileType(QStringLiteral("png"));
    ASSERT_TRUE(d.document->saveDocument());
    const QImage blank = d.image().copy();
    platform::UndoManager* undo = d.document->undoManager();

    d.press(QPointF(40, 50));
    for (int x = 60; x <= 160; x += 20)
        d.drag(QPointF(x, 50));
    // Saved while the button is still down, which settles the stroke so far as the saved state.
    ASSERT_TRUE(d.document->saveDocument());
    const QImage half = d.image().copy();
    EXPECT_FALSE(d.document->isDocumentEdited());
    for (int x = 180; x <= 320; x += 20)
        d.drag(QPointF(x, 50));
    d.release(QPointF(320, 50));
    EXPECT_TRUE(d.document->isDocumentEdited());
    EXPECT_TRUE(d.document->window()->isWindowModified());
    EXPECT_LT(qGray(d.image().pixel(280, 50)), 230) << "the stroke went on after the save";
    EXPECT_EQ(undo->undoCount(), 2);

    // The file holds the stroke as far as it had come.
    QImage saved(path);
    ASSERT_EQ(saved.size(), half.size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), half.convertToFormat(QImage::Format_RGB32));

    // The first undo takes back only the part after the save, returning to the saved image, so the
    // document is unedited again.
    d.document->undoOperation();
    EXPECT_EQ(d.image(), half);
    EXPECT_FALSE(d.document->isDocumentEdited());
    // The second undo goes below the saved state to blank, which differs from the file, so the
    // document is edited.
    d.document->undoOperation();
    EXPECT_EQ(d.image(), blank);
    EXPECT_TRUE(d.document->isDocumentEdited());

    // An undo with the button down takes back the stroke so far; the rest
    // of the drag paints on as a new step.
    d.press(QPointF(40, 120));
    for (int x = 60; x <= 160; x += 20)
        d.drag(QPointF(x, 120));
    // An undo with the button down removes the stroke so far at once.
    d.document->undoOperation();
    EXPECT_EQ(d.image(), blank);
    for (int x = 180; x <= 320; x += 20)
        d.drag(QPointF(x, 120));
    d.release(QPointF(320, 120));
    const QImage rest = d.image().copy();
    EXPECT_NE(rest, blank);
    // x = 60 was painted only before the undo; the drag that went on begins near x = 180.
    EXPECT_EQ(rest.pixel(60, 120), blank.pixel(60, 120)) << "the part undone stays undone";
    d.document->undoOperation();
    EXPECT_EQ(d.image(), blank);
    // Redo restores exactly the part painted after the undo, as one step.
    d.document->redoOperation();
    EXPECT_EQ(d.image(), rest);
}
