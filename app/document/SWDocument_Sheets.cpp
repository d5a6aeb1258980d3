// The size and resize sheets and the image commands beside them (flips,
// rotations, crop, invert), and which menu items apply.
#include "SWDocument.h"
#include "SWActionNames.h"

#include "KZCanvasResizer.h"
#include "KZGraphicElement.h"
#include "KZRibbonWindow.h"
#include "KZTextElement.h"
#include "SWCanvasSizeLimit.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWPixelSelectionTarget.h"
#include "SWResizeWindowController.h"
#include "SWScalingScrollView.h"
#include "SWSizeWindowController.h"
#include "SWTool.h"
#include "SWToolbox.h"
#include "SWUndoStep.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/DocumentWindow.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/UndoManager.h"

#include <QToolBar>
#include <cmath>

void SWDocument::raiseSizeSheet()
{
    if (!m_sizeController || !window())
        return;
    m_sizeController->beginSheet(window(), [this](int code) { sizeSheetDidEnd(code); });
}

void SWDocument::sizeSheetDidEnd(int returnCode)
{
    if (returnCode != 1) {
        if (platform::DocumentWindow* w = window())
            w->close();
        return;
    }
    const QSizeF size(m_sizeController->width(), m_sizeController->height());
    const QColor background = backgroundColorForNewStore();
    // The same store object takes the new canvas, so everything that holds
    // it (the canvas view, the tools) sees the new picture.
    const bool made = m_dataSource ? m_dataSource->customInit(size, background)
                                   : bool(m_dataSource = SWImageDataSource::create(size, background));
    if (!made) {
        platform::Beep::play();
        return;
    }
    setUpPaintViewAndCanvasResizer();
    handleCurrentToolDidChangedNotification();
    clearOverlayView();
}

void SWDocument::raiseResizeSheet(QObject* sender)
{
    if (!m_resizeController || !m_dataSource || !window())
        return;
    if (auto* item = qobject_cast<platform::MenuItem*>(sender))
        m_resizeController->setScales(item->tag() != 0);
    m_resizeController->setCurrentSize(m_dataSource->canvasSize());
    m_resizeController->beginSheet(window(), [this](int code) { resizeSheetDidEnd(code); });
}

void SWDocument::resizeSheetDidEnd(int returnCode)
{
    if (returnCode != 1 || !m_dataSource)
        return;
    const QSizeF size(m_resizeController->width(), m_resizeController->height());
    if (size == m_dataSource->canvasSize())
        return;
    if (!resizeToSize(size))
        platform::Beep::play();
    clearOverlayView();
}

void SWDocument::canvasResizerDidResizeTo(KZCanvasResizer*, const QRectF& rect)
{
    const QRectF inCanvas = canvasRectFromOverlayRect(rect);
    const QSizeF size(std::round(inCanvas.width()), std::round(inCanvas.height()));
    if (m_dataSource && size == m_dataSource->drawableRect().size())
        return;
    // A drag ending a fraction past the opposite edge, or far beyond what a
    // canvas may hold, is refused rather than attempted, and says why.
    const QString refusal = SWCanvasSizeLimit::refusalReason(size);
    if (!refusal.isEmpty()) {
        refuseCanvasSize(refusal);
    } else if (!resizeToSize(size, false)) {
        platform::Beep::play();
    }
    clearOverlayView();
}

void SWDocument::flipHorizontal()
{
    dismissPopUpPanel();
    if (!m_dataSource)
        return;
    if (const std::shared_ptr<KZGraphicElement> element = selectedGraphic()) {
        element->flip(false);
        refreshDisplay();
        return;
    }
    if (!takeUndoStepOrRefuse())
        return;
    {
        auto write = m_dataSource->writeMainImage(m_dataSource->drawableRect());
        SWImageTools::flipImageHorizontal(write.image());
    }
    refreshDisplay();
}

void SWDocument::flipVertical()
{
    dismissPopUpPanel();
    if (!m_dataSource)
        return;
    if (const std::shared_ptr<KZGraphicElement> element = selectedGraphic()) {
        element->flip(true);
        refreshDisplay();
        return;
    }
    if (!takeUndoStepOrRefuse())
        return;
    {
        auto write = m_dataSource->writeMainImage(m_dataSource->drawableRect());
        SWImageTools::flipImageVertical(write.image());
    }
    refreshDisplay();
}

void SWDocument::rotateGraphic(double degrees)
{
    if (!m_dataSource)
        return;
    if (const std::shared_ptr<KZGraphicElement> element = selectedGraphic()) {
        element->rotate(degrees);
        refreshDisplay();
        return;
    }
    tieUpLooseEnds();
    if (degrees != 90 && degrees != -90 && degrees != 180)
        return;
    // The step is registered only once the picture has turned: a turn
    // without the memory for it changes nothing.
    const std::shared_ptr<SWUndoStep> before = beginUndoStep();
    if (!before) {
        refuseForMemory();
        return;
    }
    const bool clockwise = degrees != -90;
    if (!withMemory([this, clockwise] { return m_dataSource->rotate(clockwise); })) {
        refuseForMemory();
        return;
    }
    if (degrees == 180 && !withMemory([this] { return m_dataSource->rotate(true); })) {
        // Half a turn is not what was asked for: back to where it was.
        withMemory([this] { return m_dataSource->rotate(false); });
        refuseForMemory();
        paintViewFrameDidChange();
        return;
    }
    registerUndoStep(before);
    paintViewFrameDidChange();
}

void SWDocument::rotate90R()
{
    dismissPopUpPanel();
    rotateGraphic(90);
}

void SWDocument::rotate90L()
{
    dismissPopUpPanel();
    rotateGraphic(-90);
}

void SWDocument::rotate180()
{
    dismissPopUpPanel();
    rotateGraphic(180);
}

void SWDocument::crop()
{
    dismissPopUpPanel();
    const std::shared_ptr<KZGraphicElement> placed = selectedGraphic();
    if (!placed)
        return;
    const std::optional<QImage> bitmap = selectedGraphicBitmap();
    if (!bitmap) {
        // Stretched beyond what a canvas may hold, or flattened below a pixel.
        const QString reason = SWCanvasSizeLimit::refusalReason(placed->bounds().size());
        refuseCanvasSize(reason.isEmpty() ? QStringLiteral("The element has no pixels to keep.") : reason);
        return;
    }
    tieUpLooseEnds();
    cropToBitmap(*bitmap);
}

bool SWDocument::cropToBitmap(const QImage& bitmap)
{
    if (!m_dataSource || bitmap.isNull())
        return false;
    const QSizeF size(bitmap.size());
    const QString refusal = SWCanvasSizeLimit::refusalReason(size);
    if (!refusal.isEmpty()) {
        refuseCanvasSize(refusal);
        return false;
    }
    // The step is registered only once the canvas has its new size: a step
    // of a crop that never happened would undo nothing.
    const std::shared_ptr<SWUndoStep> before = beginUndoStep();
    if (!before) {
        refuseForMemory();
        return false;
    }
    if (!withMemory([this, size] { return m_dataSource->resizeToSize(size, false); })) {
        refuseCanvasSize(QStringLiteral("There is not enough memory for a picture of %1 x %2 pixels.")
                             .arg(bitmap.width())
                             .arg(bitmap.height()));
        return false;
    }
    registerUndoStep(before);
    m_dataSource->restoreMainImageFromData(bitmap);
    paintViewFrameDidChange();
    return true;
}

void SWDocument::refuseCanvasSize(const QString& reason)
{
    platform::Beep::play();
    platform::Alert alert;
    alert.setStyle(platform::Alert::Style::Informational);
    alert.setMessageText(QStringLiteral("The canvas cannot take that size."));
    alert.setInformativeText(reason);
    alert.beginSheetModal(window(), nullptr);
}

void SWDocument::invertColors()
{
    if (!m_dataSource)
        return;
    if (!takeUndoStepOrRefuse())
        return;
    {
        auto write = m_dataSource->writeMainImage(m_dataSource->drawableRect());
        SWImageTools::invertImage(write.image());
    }
    if (m_paintView)
        m_paintView->update();
}

bool SWDocument::validateMenuItem(platform::MenuItem* item)
{
    const QString action = item->actionName();
    if (action == KZRibbonWindow::kToggleRibbonPanel) {
        KZRibbonWindow* w = ribbonWindow();
        return w && w->validateMenuItem(item);
    }
    if (action == SWActionNames::kUndoOperation)
        return undoManager()->canUndo();
    if (action == SWActionNames::kRedoOperation)
        return undoManager()->canRedo();
    // Copy, cut and crop ask only whether something is placed: validation
    // runs at every key press and menu opening, and rendering the element
    // here would cost a canvas-sized bitmap each time. Crop does not take a
    // text box's empty pixels.
    if (action == SWActionNames::kCrop) {
        const std::shared_ptr<KZGraphicElement> placed = selectedGraphic();
        return placed && !std::dynamic_pointer_cast<KZTextElement>(placed);
    }
    if (action == SWActionNames::kRaiseResizeSheet || action == QLatin1String("raiseSizeSheet:"))
        return m_dataSource != nullptr && window() != nullptr;
    if (action == SWActionNames::kCopy || action == SWActionNames::kCut)
        return selectedGraphic() != nullptr;
    if (action == SWActionNames::kPaste)
        return platform::Pasteboard::general().types().contains(platform::Pasteboard::tiffType());
    if (action == SWActionNames::kZoomIn)
        return m_scrollView && m_scrollView->scaleFactor() < SWScalingScrollView::kMaximumScale;
    if (action == SWActionNames::kZoomOut)
        return m_scrollView && m_scrollView->scaleFactor() > SWScalingScrollView::kMinimumScale;
    if (action == SWActionNames::kToggleGridShown) {
        const bool shown = m_paintView && m_paintView->showsGrid();
        // The mnemonic stays with the new title.
        item->setText(shown ? tr("Hide &Gridlines") : tr("Show &Gridlines"));
        return true;
    }
    if (action == SWActionNames::kToggleToolbarShownAndValidate) {
        const bool shown = m_windowToolbar && !m_windowToolbar->isHidden();
        item->setText(shown ? tr("Hide &Toolbar") : tr("Show &Toolbar"));
        return true;
    }
    if (action == SWActionNames::kSelectInvert) {
        const auto* selection =
            dynamic_cast<const SWPixelSelectionTarget*>(m_toolbox ? m_toolbox->currentTool() : nullptr);
        return selection && selection->hasSelectedImage();
    }
    return platform::Document::validateMenuItem(item);
}

std::optional<bool> SWDocument::validateUserInterfaceItem(QObject* item, const QString& action, int tag)
{
    // The ribbon's own toggle labels itself from the window.
    if (action == KZRibbonWindow::kToggleRibbonPanel) {
        KZRibbonWindow* w = ribbonWindow();
        return w ? w->validateUserInterfaceItem(item, action, tag) : std::nullopt;
    }
    // A stand-in item: the menu validation may retitle it, a button keeps
    // its own title.
    platform::MenuItem asMenuItem(QString(), action);
    asMenuItem.setTag(tag);
    return validateMenuItem(&asMenuItem);
}
