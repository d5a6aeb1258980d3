// A picture document: what it is made of and how it is made. The rest of the
// class is spread by concern over SWDocument_Window, _Undo, _Commands,
// _Sheets, _Files, _Opening, _ToolsAndViews, _OverlayEvents, _Editing and
// _Zoom.cpp.
#include "SWDocument.h"
#include "SWActionNames.h"

#include "KZCanvasResizer.h"
#include "KZDabBrushListView.h"
#include "KZRibbonWindow.h"
#include "KZToolboxController.h"
#include "KZViewPanelController.h"
#include "SWImageDataSource.h"
#include "SWResizeWindowController.h"
#include "SWSavePanelAccessoryViewController.h"
#include "SWSizeWindowController.h"
#include "SWToolbox.h"
#include "SWUndoRecorder.h"

#include "platform/appkit/ColorList.h"
#include "platform/appkit/UndoManager.h"
#include "platform/foundation/DeferredPerform.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageFileLoader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>

SWDocument::SWDocument()
{
    undoManager()->setLevelsOfUndo(platform::UserDefaults::standard().integer(QStringLiteral("UndoLevels")));
    m_undoRecorder = std::make_unique<SWUndoRecorder>();
    // The picture's write marks tell each step where to look, so a plain
    // copy of the picture costs a step only the tiles it copies. A copy
    // that shares pages with the picture costs one picture less memory but
    // page-table work on every step (mapping, dropping and copying pages
    // again, and every processor forgetting its page translations), which
    // on virtual machines took tens of times longer than the step itself.
    m_undoRecorder->setSharing(false);
    // An undo shows at once; its steps take their tiles once it shows.
    m_undoRecorder->setDeferring(true);
    // An emptied history (a revert, closing) leaves nothing for the recorder
    // to complete.
    connect(undoManager(), &platform::UndoManager::changed, this, [this](platform::UndoManager::Change change) {
        if (change == platform::UndoManager::Change::Cleared)
            m_undoRecorder->reset();
    });
    m_toolboxController = std::make_unique<KZToolboxController>();
    m_canvasResizer = std::make_unique<KZCanvasResizer>();
    m_canvasResizer->setDelegate(this);
    m_dataSource = SWImageDataSource::create(recordedCanvasSize(), snowColor());
    if (m_dataSource)
        m_originCanvasSize = m_dataSource->canvasSize();
    addEditingAndZoomActions();
    followMemoryBudget();

    addAction(SWActionNames::kUndoOperation, [this](QObject*) { undoOperation(); });
    addAction(SWActionNames::kRedoOperation, [this](QObject*) { redoOperation(); });
    addAction(SWActionNames::kFlipHorizontal, [this](QObject*) { flipHorizontal(); });
    addAction(SWActionNames::kFlipVertical, [this](QObject*) { flipVertical(); });
    addAction(SWActionNames::kRotate90R, [this](QObject*) { rotate90R(); });
    addAction(SWActionNames::kRotate90L, [this](QObject*) { rotate90L(); });
    addAction(SWActionNames::kRotate180, [this](QObject*) { rotate180(); });
    addAction(SWActionNames::kCrop, [this](QObject*) { crop(); });
    addAction(SWActionNames::kInvertColors, [this](QObject*) { invertColors(); });
    addAction(QStringLiteral("raiseSizeSheet:"), [this](QObject*) { raiseSizeSheet(); });
    addAction(SWActionNames::kRaiseResizeSheet, [this](QObject* sender) { raiseResizeSheet(sender); });
    addAction(QStringLiteral("changeColor:"), [this](QObject* sender) { changeColor(sender); });
    addAction(SWActionNames::kShowFontPanel, [this](QObject*) { showFontPanel(); });
    // The window answers it; the document passes it on from the menu.
    addAction(KZRibbonWindow::kToggleRibbonPanel, [this](QObject* sender) {
        if (KZRibbonWindow* w = ribbonWindow())
            w->toggleRibbonPanel(sender);
    });
}

SWDocument::~SWDocument()
{
    // A picture still decoding is not waited for: its read fails at once.
    if (m_loader) {
        m_loader.reset();
        qApp->removeEventFilter(this);
    }
    // Observers go first, so nothing calls into a half-destroyed document.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_toolboxController)
        m_toolboxController->setToolbarMaker({});
    platform::DeferredPerform::shared().cancel(this);
    if (m_brushListView)
        m_brushListView->setDelegate(nullptr);
    if (m_overlayView) {
        m_overlayView->setDelegate(nullptr);
        m_overlayView->mouseEnteredTrackingAreaProperty().removeObserver(this);
    }
    if (m_savePanelAccessory)
        m_savePanelAccessory->currentFileType().removeObserver(this);
    // The undo steps call back into this document: drop them before the
    // store they restore into goes.
    undoManager()->removeAllActions();
    disconnect(undoManager(), nullptr, this, nullptr);
    if (m_paintView) {
        m_paintView->preparePaintViewWithDataSource(nullptr, nullptr);
        m_paintView->setDocument(nullptr);
    }
    // The tools observe the controller: they go first.
    m_toolbox.reset();
    if (m_toolboxController)
        m_toolboxController->removeObserver(this);
    m_toolboxController.reset();
    m_sizeController.reset();
    m_resizeController.reset();
    if (m_canvasResizer)
        m_canvasResizer->setDelegate(nullptr);
    m_canvasResizer.reset();
}

SWDocument* SWDocument::initFromPasteboard()
{
    auto* document = new SWDocument;
    document->m_dataSource = SWImageDataSource::fromPasteboard(QGuiApplication::clipboard()->mimeData(), snowColor());
    if (!document->m_dataSource) {
        delete document;
        return nullptr;
    }
    document->m_originCanvasSize = document->m_dataSource->canvasSize();
    return document;
}

QStringList SWDocument::readableExtensions()
{
    QStringList extensions;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions << QString::fromLatin1(format).toLower();
    extensions.removeDuplicates();
    return extensions;
}

QColor SWDocument::snowColor()
{
    if (const platform::ColorList* crayons = platform::ColorList::named(QStringLiteral("Crayons"))) {
        if (const auto snow = crayons->colorWithKey(QStringLiteral("Snow")))
            return *snow;
    }
    return Qt::white;
}


QColor SWDocument::backgroundColorForNewStore() const
{
    if (m_toolboxController && m_toolboxController->backgroundColor().isValid())
        return m_toolboxController->backgroundColor();
    return snowColor();
}

QWidget* SWDocument::documentWindow() const
{
    return window();
}
