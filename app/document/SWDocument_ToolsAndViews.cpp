// The window's ribbon, tool panels and brush lists, and the canvas views
// the tools draw into.
#include "SWDocument.h"

#include "DabBrushTool.h"
#include "KZCanvasResizer.h"
#include "KZDabBrushListButton.h"
#include "KZDabBrushListView.h"
#include "KZDescendantWalk.h"
#include "KZGraphicElement.h"
#include "KZGraphicTool.h"
#include "KZGraphicsContext.h"
#include "KZOverlayView.h"
#include "KZRibbonWindow.h"
#include "KZTabView.h"
#include "KZTexturalSegmentedControl.h"
#include "KZToolboxController.h"
#include "KZToolboxPanel.h"
#include "KZToolboxToolbar.h"
#include "KZViewPanelController.h"
#include "SWCenteringClipView.h"
#include "SWImageDataSource.h"
#include "SWPaintView.h"
#include "SWPixelSelectionTarget.h"
#include "SWScalingScrollView.h"
#include "SWTool.h"
#include "SWToolbox.h"

#include "platform/appkit/DocumentWindow.h"
#include "platform/appkit/FontPanel.h"
#include "platform/appkit/ImageResource.h"
#include "platform/appkit/Updatable.h"
#include "platform/foundation/ExceptionGuard.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMouseEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

// Always a KZRibbonWindow; setUpToolsAndCanvasViews still checks with qobject_cast and falls back
// to a plain layout for any other window.
platform::DocumentWindow* SWDocument::makeWindow()
{
    return new KZRibbonWindow(this);
}

KZTabView* SWDocument::tabView() const
{
    return m_tabView;
}

KZToolboxPanel* SWDocument::toolPanel() const
{
    return m_toolPanel;
}

KZRibbonWindow* SWDocument::ribbonWindow() const
{
    // Null when there is no window or it is not a KZRibbonWindow.
    return qobject_cast<KZRibbonWindow*>(window());
}

// Each part is refreshed only once it exists: the View panel's controller is made on first call of
// viewPanelController and the toolbox toolbar on first call of toolboxToolbar, so early on only
// the toolbox controller is updated.
void SWDocument::update()
{
    if (m_toolboxController)
        m_toolboxController->update();
    if (m_viewPanelController)
        m_viewPanelController->update();
    // The toolbar's controls that enable themselves from the validation of
    // their actions.
    if (m_toolboxToolbar)
        KZDescendantWalk::enumerateDescendantsUsingBlock(m_toolboxToolbar, [](QWidget* view, int, bool*) {
            if (auto* updatable = dynamic_cast<platform::Updatable*>(view))
                updatable->performUpdate();
        });
}

// Nesting is scroll view, clip view, paint view. The toolbox controller must already exist, since
// this method uses it without making it. windowControllerDidLoadNib runs this before
// setUpPaintViewAndCanvasResizer, which later sizes the window to the canvas.
void SWDocument::setUpToolsAndCanvasViews(platform::DocumentWindow* window)
{
    // The zooming canvas below the ribbon.
    auto* content = new QWidget(window);
    content->setObjectName(QStringLiteral("documentView"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_scrollView = new SWScalingScrollView(content);
    m_clipView = new SWCenteringClipView;
    m_scrollView->setContentView(m_clipView);
    m_scrollView->setDocument(this);
    m_paintView = new SWPaintView;
    m_paintView->setDocument(this);
    m_scrollView->setDocumentView(m_paintView);
    // A child of the clip view rather than the paint view, so it keeps the clip view's size while
    // the canvas zooms and scrolls; raise stacks it above the clip view's other children, and
    // didScrollViewResized keeps its geometry matched.
    m_overlayView = new KZOverlayView(m_clipView);
    m_overlayView->setGeometry(m_clipView->rect());
    m_overlayView->raise();
    m_overlayView->setDelegate(this);
    // Entering or leaving calls handleCursorUpdate with no event, so only the paint view's cursor
    // changes: the canvas resizer is reached only by a button release.
    m_overlayView->mouseEnteredTrackingAreaProperty().observe(this,
                                                              [this](bool, bool) { handleCursorUpdate(nullptr); });
    QObject::connect(m_scrollView, &SWScalingScrollView::viewportResized, this, [this] { didScrollViewResized(); });
    QObject::connect(m_scrollView, &SWScalingScrollView::clipViewScrolled, this, [this] {
        // A rect wider and taller than any overlay frame, so setNeedsDisplayForGraphicsAccessory
        // takes its branch that repaints the whole overlay.
        setNeedsDisplayForGraphicsAccessory(QRectF(0, 0, 3.4028234663852886e38, 3.4028234663852886e38));
    });
    m_scrollView->setBackgroundColor(QColor::fromRgbF(0.1568627506494522f, 0.1568627506494522f,
                                                      0.1568627506494522f, 1.0f));
    m_scrollView->setDrawsBackground(true);
    m_scrollView->setScaleFactor(1.0, true);
    // Without a pattern of the bundle's the sheet under the canvas is white.
    const QList<QImage> pattern = platform::ImageResource::load(QStringLiteral("bgImage"));
    if (!pattern.isEmpty())
        m_clipView->setBgImagePattern(pattern.first());
    m_paintView->setBackgroundColor(Qt::transparent);
    column->addWidget(m_scrollView, 1);

    // Made before the panel, which takes the toolbox's labels, and before loadDefaultBrush, which
    // looks the brush tool up in it.
    m_toolbox = std::make_unique<SWToolbox>(this, m_toolboxController.get());

    // The brush chooser shows in the Brushes group's pop-up.
    m_brushListView = new KZDabBrushListView;
    m_toolPanel = new KZToolboxPanel(m_toolboxController.get(), m_toolbox->labels(), m_brushListView);
    m_tabView = new KZTabView;
    m_tabView->setObjectName(QStringLiteral("ribbonTabs"));
    // The tab view puts each page on a skinned background of its own; the
    // panels fill their pages' width from then on.
    m_tabView->addTabViewItem(tr("Home"), new QWidget);
    m_tabView->addTabViewItem(tr("View"), new QWidget);
    fillRibbonPage(m_tabView->tabViewItem(0).view, m_toolPanel);
    // The View tab's controls are made when its page first shows: the
    // window opens on the Home tab.
    m_viewPage = m_tabView->tabViewItem(1).view;
    if (m_viewPage)
        m_viewPage->installEventFilter(this);
    m_tabView->selectTabViewItemAtIndex(0);
    // The menu bar has a View menu: the tabs are found by names of their own.
    if (KZTexturalSegmentedControl* tabs = m_tabView->labelSegments()) {
        tabs->setAccessibleName(tr("Ribbon Tabs"));
        tabs->setAccessibleNameForSegment(tr("Home Tab"), 0);
        tabs->setAccessibleNameForSegment(tr("View Tab"), 1);
    }
    // The label bar plus one group's height: the ribbon keeps this height while the canvas takes
    // the rest of the column.
    m_tabView->setFixedHeight(KZTabView::kLabelBarHeight + KZToolboxPanel::kGroupHeight);
    // Narrower, the ribbon's last controls would be cut off out of reach.
    window->setMinimumWidth(std::max(window->minimumWidth(), m_toolPanel->smallestWidth()));

    // In a ribbon window the tab view goes into the ribbon's own panel, the canvas becomes its
    // document view and update() is handed over as its update pass; awakeFromNib comes after all
    // three are in place.
    if (KZRibbonWindow* ribbon = qobject_cast<KZRibbonWindow*>(window)) {
        auto* strip = new QVBoxLayout(ribbon->ribbonPanel());
        strip->setContentsMargins(0, 0, 0, 0);
        strip->addWidget(m_tabView);
        ribbon->setDocumentView(content);
        ribbon->setDocumentUpdate([this] { update(); });
        ribbon->awakeFromNib();
    } else {
        // A plain window: the ribbon above the canvas all the same.
        auto* holder = new QWidget(window);
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(m_tabView);
        stack->addWidget(content, 1);
        window->setCentralWidget(holder);
    }
    // The window toolbar is made when first asked for (it starts hidden),
    // its tool controls with it.
    m_toolboxController->setToolbarMaker([this] { toolboxToolbar(); });
    // Needs m_toolbox and m_brushListView, both set above; run any earlier it would return without
    // loading anything.
    loadDefaultBrush();
    // Taken from the geometry the scroll view has now, before the window is resized to the canvas.
    m_scrollView->setDesignTimeViewFrame(m_scrollView->geometry());
    m_overlayView->setFocus();
}

// The stretch below takes the page's spare height, so the panel keeps its own height at the top. A
// widget takes one layout only, which is why viewPanelController returns early once its page is
// filled.
void SWDocument::fillRibbonPage(QWidget* page, QWidget* panel)
{
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(panel);
    fill->addStretch(1);
}

// Made on the first call that finds a View page; until then, and while there is no View page, it
// returns null, and later calls return the same controller.
KZViewPanelController* SWDocument::viewPanelController()
{
    if (m_viewPanelController || !m_viewPage)
        return m_viewPanelController.get();
    m_viewPanelController = std::make_unique<KZViewPanelController>();
    QWidget* panel = m_viewPanelController->view();
    fillRibbonPage(m_viewPage, panel);
    // The boxes show the window as it is now: the grid and the toolbar may
    // have been toggled from the menus before the tab was made.
    m_viewPanelController->showGridCheckBox()->setChecked(m_paintView && m_paintView->showsGrid());
    m_viewPanelController->showToolbarCheckBox()->setChecked(m_windowToolbar && !m_windowToolbar->isHidden());
    if (m_viewPage->isVisible()) {
        // Made as the page shows: laid out now, before it is drawn.
        panel->show();
        m_viewPage->layout()->activate();
    }
    m_viewPanelController->update();
    // The new View controls join the ribbon's tab order.
    if (KZRibbonWindow* ribbon = qobject_cast<KZRibbonWindow*>(window()))
        ribbon->orderTabStops();
    return m_viewPanelController.get();
}

KZDabBrushListView* SWDocument::brushListView() const
{
    return m_brushListView;
}

// The document is set as the list's delegate before any brush loads. The same tag is both read and
// marked selected, so the list shows the brush the tool will use.
void SWDocument::loadDefaultBrush()
{
    auto* tool = m_toolbox ? dynamic_cast<DabBrushTool*>(m_toolbox->toolForLabel(QStringLiteral("Brushes"))) : nullptr;
    if (!tool || !m_brushListView)
        return;
    m_brushListView->setDelegate(this);
    // Read when the brush is first needed: the window shows without it.
    tool->loadBrushLaterWithFilePath(m_brushListView->brushFilePathFromTag(1));
    m_brushListView->selectBrushListItemWithTag(1);
}

// Answers whether the brush file loaded; the switch to the brush tool happens either way.
bool SWDocument::dabBrushListView(KZDabBrushListView* listView, KZDabBrushListButton* item)
{
    auto* tool = m_toolbox ? dynamic_cast<DabBrushTool*>(m_toolbox->toolForLabel(QStringLiteral("Brushes"))) : nullptr;
    if (!tool || !listView || !item)
        return false;
    const bool loaded = tool->loadBrushWithFilePath(listView->brushFilePathFromTag(item->tag()));
    // A brush is chosen to paint with it, as with the brush button.
    if (m_toolboxController)
        m_toolboxController->changeBrushTool();
    return loaded;
}

// The old toolbox's observer is removed before the swap so it no longer reaches this document, and
// one is added only for a non-null toolbox. The closing call sets the gutter, zoom and cursor for
// the new current tool; with no toolbox it returns at once.
void SWDocument::setToolbox(std::unique_ptr<SWToolbox> toolbox)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, SWToolbox::kCurrentToolDidChangedNotification);
    m_toolbox = std::move(toolbox);
    if (m_toolbox)
        center.addObserver(this, SWToolbox::kCurrentToolDidChangedNotification, m_toolbox.get(),
                           [this](const platform::Notification&) { handleCurrentToolDidChangedNotification(); });
    if (m_paintView && m_dataSource)
        m_paintView->preparePaintViewWithDataSource(m_dataSource.get(), m_toolbox.get());
    handleCurrentToolDidChangedNotification();
}

void SWDocument::tieUpLooseEnds()
{
    // Whatever comes next works on the picture, not on the empty canvas.
    completeReading();
    if (m_toolbox)
        m_toolbox->tieUpLooseEndsForCurrentTool();
}

// Returns before any change when there is no current tool or data source, leaving the gutter type
// as it was.
void SWDocument::handleCurrentToolDidChangedNotification()
{
    if (!m_toolbox || !m_toolbox->currentTool() || !m_dataSource)
        return;
    // Vector tools (which show handles outside the canvas) take type 2.
    KZGraphicTool* vectorTool = currentGraphicTool();
    m_dataSource->setBufferGutterSizeWithType(vectorTool ? 2 : 1);
    if (vectorTool && m_scrollView)
        vectorTool->context()->setZoomFactor(m_scrollView->actualMagnification());
    handleCursorUpdate(nullptr);
}

// The drawable rect goes from canvas to paint-view coordinates, through the window, into the
// overlay's widget coordinates and then its own. Only the top-left is mapped: moving between these
// widgets shifts points without scaling, so the size carries over. Empty when a view or the data
// source is missing.
QRectF SWDocument::canvasRectInOverlay() const
{
    if (!m_dataSource || !m_paintView || !m_overlayView)
        return QRectF();
    const QRectF inPaintView = m_paintView->widgetRectFromCanvasRect(m_dataSource->drawableRect());
    const QPointF topLeft = m_overlayView->mapFrom(m_overlayView->window(),
                                                   m_paintView->mapTo(m_paintView->window(), inPaintView.topLeft()));
    return m_overlayView->rectFromWidgetRect(QRectF(topLeft, inPaintView.size()));
}

void SWDocument::clearOverlayView()
{
    if (m_overlayView)
        m_overlayView->clear();
}

void SWDocument::refreshImage(SWTool* sender)
{
    if (m_paintView)
        m_paintView->refreshImage(sender);
}

// A canvas rect larger than the overlay's frame repaints the whole overlay. Otherwise it is mapped
// as in canvasRectInOverlay but kept in widget coordinates, which update takes. For example,
// widget rect (10.5, 20.2, 5×5) aligns outward to (10, 20, 6×6) and grows by one pixel each side
// to (9, 19, 8×8).
void SWDocument::setNeedsDisplayForGraphicsAccessory(const QRectF& canvasRect)
{
    platform::exceptionGuard([&] {
        if (!m_overlayView || !m_paintView)
            return;
        const QRectF frame = m_overlayView->rectFromWidgetRect(m_overlayView->rect());
        if (canvasRect.width() > frame.width() || canvasRect.height() > frame.height()) {
            m_overlayView->update();
            return;
        }
        const QRectF inPaintView = m_paintView->widgetRectFromCanvasRect(canvasRect);
        const QPointF topLeft = m_overlayView->mapFrom(
            m_overlayView->window(), m_paintView->mapTo(m_paintView->window(), inPaintView.topLeft()));
        m_overlayView->update(QRectF(topLeft, inPaintView.size()).toAlignedRect().adjusted(-1, -1, 1, 1));
    });
}

// The paint view's cursor updates only while the pointer is inside the overlay's tracking area.
// The resizer sees only button releases, so null events from the tracking area or a tool change
// never reach it.
void SWDocument::handleCursorUpdate(QMouseEvent* event)
{
    if (m_overlayView && m_overlayView->mouseEnteredTrackingArea() && m_paintView)
        m_paintView->cursorUpdate(event);
    if (event && m_overlayView && m_paintView && m_dataSource && m_canvasResizer &&
        event->type() == QEvent::MouseButtonRelease)
        m_canvasResizer->cursorUpdate(overlayPointFromEvent(event), canvasRectInOverlay(), m_overlayView);
}

// False on a null event or a missing view; otherwise whether the pointer's canvas point lies in
// the drawable rect.
bool SWDocument::mouseInPaintView(const QMouseEvent* event) const
{
    if (!event || !m_paintView || !m_dataSource)
        return false;
    return m_dataSource->drawableRect().contains(m_paintView->canvasPointFromEvent(event));
}

// While a created graphic or a floating pixel selection is placed, a press over the knobs counts
// as not on them.
bool SWDocument::mouseInCanvasResizerKnobs(const QMouseEvent* event) const
{
    if (!event || !m_canvasResizer || !m_overlayView || hasPlacedElement())
        return false;
    return m_canvasResizer->pointInKnobs(overlayPointFromEvent(event), canvasRectInOverlay());
}

KZGraphicTool* SWDocument::currentGraphicTool() const
{
    return dynamic_cast<KZGraphicTool*>(m_toolbox ? m_toolbox->currentTool() : nullptr);
}

// An element the tool has not finished creating counts as no selection.
std::shared_ptr<KZGraphicElement> SWDocument::selectedGraphic() const
{
    const KZGraphicTool* tool = currentGraphicTool();
    std::shared_ptr<KZGraphicElement> element = tool ? tool->element() : nullptr;
    return element && element->hasCreated() ? element : nullptr;
}

// Either a bitmap that is not null or nothing: a created graphic with an empty representation also
// gives nullopt.
std::optional<QImage> SWDocument::selectedGraphicBitmap() const
{
    const std::shared_ptr<KZGraphicElement> element = selectedGraphic();
    if (!element)
        return std::nullopt;
    QImage bitmap = element->bitmapRepresentation();
    if (bitmap.isNull())
        return std::nullopt;
    return bitmap;
}

// True for a created vector graphic, or for a pixel-selection tool holding a selected image.
bool SWDocument::hasPlacedElement() const
{
    if (selectedGraphic())
        return true;
    const auto* selection =
        dynamic_cast<const SWPixelSelectionTarget*>(m_toolbox ? m_toolbox->currentTool() : nullptr);
    return selection && selection->hasSelectedImage();
}

// scenePosition is relative to the window, so it is mapped from the window into the overlay and
// then into the overlay's own units; the origin comes back on a null event or a missing overlay.
QPointF SWDocument::overlayPointFromEvent(const QMouseEvent* event) const
{
    if (!event || !m_overlayView)
        return QPointF();
    return m_overlayView->pointFromWidget(m_overlayView->mapFrom(m_overlayView->window(), event->scenePosition()));
}

// The reverse of canvasRectInOverlay's path, from overlay units to canvas; with a view missing the
// rect comes back unchanged.
QRectF SWDocument::canvasRectFromOverlayRect(const QRectF& overlayRect) const
{
    if (!m_overlayView || !m_paintView)
        return overlayRect;
    const QRectF inOverlayWidget = m_overlayView->widgetRectFromRect(overlayRect);
    const QPointF inWindow = m_overlayView->mapTo(m_overlayView->window(), inOverlayWidget.topLeft());
    const QPointF topLeft = m_paintView->mapFrom(m_paintView->window(), inWindow);
    return m_paintView->canvasRectFromWidgetRect(QRectF(topLeft, inOverlayWidget.size()));
}

void SWDocument::didScrollViewResized()
{
    if (m_overlayView && m_clipView)
        m_overlayView->setGeometry(m_clipView->rect());
}

void SWDocument::showFontPanel()
{
    platform::FontPanel::shared().orderFront();
}

// Each controller closes its pop-up only once it has been made.
void SWDocument::dismissPopUpPanel()
{
    if (m_viewPanelController)
        m_viewPanelController->dismissPopUpPanel();
    if (m_toolboxController)
        m_toolboxController->dismissPopUpPanel();
}
