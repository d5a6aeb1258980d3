// Copy, cut, paste and the selection commands.
#include "SWDocument.h"
#include "SWActionNames.h"

#include "KZTexturalSegmentedControl.h"
#include "KZToolboxController.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWPixelSelectionTarget.h"
#include "SWTool.h"
#include "SWToolbox.h"

#include "platform/appkit/Beep.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageDecoder.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

// Copy, cut, paste, paste-from-file, select all, invert selection and delete for the document, and
// the menu actions that call them along with the zoom, grid and toolbar commands. Copy writes the
// placed element's pixels to the clipboard, and cut then clears the overlay. Paste and
// paste-from-file both take the top-left of the visible canvas and hand their picture to
// pasteImage(). pasteImage() grows the canvas when needed, switches to the scissors, and either
// floats the picture in a pixel-selection tool or draws it straight into the canvas. The selection
// commands work through whatever tool is current once the scissors are chosen.
void SWDocument::addEditingAndZoomActions()
{
    addAction(SWActionNames::kCopy, [this](QObject*) { copy(); });
    addAction(SWActionNames::kCut, [this](QObject*) { cut(); });
    addAction(SWActionNames::kPaste, [this](QObject*) { paste(); });
    addAction(SWActionNames::kPasteFrom, [this](QObject*) { pasteFrom(); });
    addAction(SWActionNames::kSelectAll, [this](QObject*) { selectAll(); });
    addAction(SWActionNames::kSelectInvert, [this](QObject*) { selectInvert(); });
    addAction(SWActionNames::kDelete, [this](QObject*) { deleteCommand(); });
    addAction(SWActionNames::kZoomIn, [this](QObject*) { zoomIn(); });
    addAction(SWActionNames::kZoomOut, [this](QObject*) { zoomOut(); });
    addAction(SWActionNames::kActualSize, [this](QObject*) { actualSize(); });
    addAction(SWActionNames::kToggleGridShown, [this](QObject*) { toggleGridShown(); });
    addAction(SWActionNames::kToggleToolbarShownAndValidate, [this](QObject*) { toggleToolbarShownAndValidate(); });
    // Only a segmented control carries a segment; any other sender is ignored.
    addAction(QStringLiteral("eggsZoom:"), [this](QObject* sender) {
        if (auto* zoom = qobject_cast<KZTexturalSegmentedControl*>(sender))
            eggsZoom(zoom->selectedSegment());
    });
}

void SWDocument::writeImageToPasteboard()
{
    // A picture still decoding arrives first, so nothing is copied from the empty canvas.
    completeReading();
    const std::optional<QImage> bitmap = selectedGraphicBitmap();
    // Without a placed element nothing is written and the clipboard keeps what it held.
    if (!bitmap)
        return;
    platform::Pasteboard::general().writeImage(*bitmap);
}

void SWDocument::copy()
{
    dismissPopUpPanel();
    writeImageToPasteboard();
}

void SWDocument::cut()
{
    dismissPopUpPanel();
    // copy() dismisses the panel again, which does no harm since it is already gone.
    copy();
    if (m_paintView)
        m_paintView->clearOverlay();
    handleCursorUpdate(nullptr);
}

bool SWDocument::paste()
{
    dismissPopUpPanel();
    // The top-left corner of the visible part of the canvas.
    QPointF point = m_scrollView ? m_scrollView->documentVisibleRect().topLeft() : QPointF();
    // A negative corner becomes 0 on each axis, so (-20, 15) gives (0, 15).
    point = QPointF(std::max(0.0, point.x()), std::max(0.0, point.y()));
    const QImage image = SWImageTools::bitmapImageWithPasteboard(QGuiApplication::clipboard()->mimeData());
    const bool pasted = pasteImage(image, point);
    handleCursorUpdate(nullptr);
    return pasted;
}

bool SWDocument::pasteFrom()
{
    QStringList patterns;
    for (const QString& extension : readableExtensions())
        patterns << QStringLiteral("*.") + extension;
    const QString path = QFileDialog::getOpenFileName(window(), tr("Paste From"), QString(),
                                                      tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // A cancelled dialog pastes nothing and gives no beep.
    if (path.isEmpty())
        return false;
    QPointF point = m_scrollView ? m_scrollView->documentVisibleRect().topLeft() : QPointF();
    point = QPointF(std::max(0.0, point.x()), std::max(0.0, point.y()));
    // The chosen file is as hostile as any other: it goes through the
    // program's own readers, which bound what a picture may cost before
    // they take it (a file of a few bytes may declare gigabytes). One that
    // does not read pastes nothing, as from the clipboard.
    const platform::ImageDecoder::Result loaded = platform::ImageDecoder::readFile(path);
    return pasteImage(loaded.ok() ? SWImageTools::bitmapRepOfImage(loaded.image) : QImage(), point);
}

bool SWDocument::pasteImage(const QImage& image, const QPointF& point)
{
    if (image.isNull() || !m_dataSource) {
        platform::Beep::play();
        return false;
    }
    // Whole pixels, on the canvas: a fractional or negative corner would
    // give a fractional canvas or cut the picture.
    const QPointF origin(std::max(0.0, std::floor(point.x())), std::max(0.0, std::floor(point.y())));
    // A point of (10.7, -3) becomes the corner (10, 0).
    const QRectF placed(origin, QSizeF(image.size()));
    const QRectF canvas = m_dataSource->drawableRect();
    bool stepTaken = false;
    if (!canvas.contains(placed)) {
        const QRectF grown = platform::unionRect(canvas, placed);
        // The canvas is grown without scaling to reach the picture. For a 400 x 300 canvas and a
        // 100 x 100 picture at (350, 250), the union ends at 450, 350, so the canvas becomes 450 x
        // 350. The resize registers its own undo step.
        if (!resizeToSize(QSizeF(std::ceil(grown.right()), std::ceil(grown.bottom())), false)) {
            // The canvas cannot grow that far: nothing is placed.
            platform::Beep::play();
            return false;
        }
        // The resize's step already holds the picture of before, so the direct draw below takes no
        // second step.
        stepTaken = true;
    } else {
        // With no resize, the current tool still finishes its work in progress before the tool
        // changes.
        tieUpLooseEnds();
    }
    if (m_toolboxController)
        m_toolboxController->switchToScissors();
    handleCursorUpdate(nullptr);
    SWTool* tool = m_toolbox ? m_toolbox->currentTool() : nullptr;
    // The floating picture is placed by its centre: a 100 x 50 picture at (10, 0) is centred at
    // (60, 25).
    if (auto* selection = dynamic_cast<SWPixelSelectionTarget*>(tool)) {
        selection->setImageDataSource(m_dataSource.get());
        selection->setSelectedImage(image);
        selection->setPosition(origin + QPointF(image.width() / 2.0, image.height() / 2.0));
    } else {
        // Without a pixel-selection tool the picture cannot float: it goes
        // into the canvas at once, within the same undo step.
        if (!stepTaken && !takeUndoStepOrRefuse())
            return false;
        // Only the placed rectangle is opened for writing.
        auto write = m_dataSource->writeMainImage(QRectF(origin, QSizeF(image.size())));
        SWImageTools::drawToImage(write.image(), image, origin, true);
    }
    refreshDisplay();
    return true;
}

void SWDocument::selectAll()
{
    if (m_toolboxController)
        m_toolboxController->switchToScissors();
    SWTool* tool = m_toolbox ? m_toolbox->currentTool() : nullptr;
    if (auto* selection = dynamic_cast<SWPixelSelectionTarget*>(tool)) {
        selection->setImageDataSource(m_dataSource.get());
        selection->selectAll();
        tool->draw();
    }
    handleCursorUpdate(nullptr);
    if (m_paintView)
        m_paintView->update();
}

void SWDocument::selectInvert()
{
    dismissPopUpPanel();
    SWTool* tool = m_toolbox ? m_toolbox->currentTool() : nullptr;
    // Unlike selectAll(), this keeps the current tool when it already selects pixels, so an
    // existing selection can be inverted.
    if (!dynamic_cast<SWPixelSelectionTarget*>(tool) && m_toolboxController) {
        m_toolboxController->switchToScissors();
        tool = m_toolbox ? m_toolbox->currentTool() : nullptr;
    }
    if (auto* selection = dynamic_cast<SWPixelSelectionTarget*>(tool)) {
        selection->setImageDataSource(m_dataSource.get());
        selection->selectInvert();
        tool->draw();
    }
    handleCursorUpdate(nullptr);
    if (m_paintView)
        m_paintView->update();
}

void SWDocument::deleteCommand()
{
    // What delete removes is up to the current tool; without a toolbox only the panel is dismissed
    // and the view redrawn.
    if (SWTool* tool = m_toolbox ? m_toolbox->currentTool() : nullptr)
        tool->deleteKey();
    dismissPopUpPanel();
    if (m_paintView)
        m_paintView->update();
}
