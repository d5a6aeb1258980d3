// The document's window: its controller's set-up, the paint view in it
// and where it sits on screen, colour changes and reverting.
#include "SWDocument.h"

#include "KZCanvasResizer.h"
#include "KZGraphicTool.h"
#include "KZGraphicsContext.h"
#include "KZToolboxController.h"
#include "KZToolboxPanel.h"
#include "SWImageDataSource.h"
#include "SWImageTools.h"
#include "SWResizeWindowController.h"
#include "SWScalingScrollView.h"
#include "SWSizeWindowController.h"
#include "SWTool.h"
#include "SWToolbox.h"

#include "platform/appkit/ColorPanel.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"
#include "platform/appkit/ScreenFit.h"
#include "platform/foundation/NotificationCenter.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

void SWDocument::windowControllerDidLoadNib(platform::DocumentWindow* window)
{
    const double scale = window->devicePixelRatioF();
    if (scale > 0 && m_dataSource && m_dataSource->pixelPerPoint() == 0)
        m_dataSource->setPixelPerPoint(scale);

    setUpToolsAndCanvasViews(window);
    if (!m_sizeController)
        m_sizeController = std::make_unique<SWSizeWindowController>();
    if (!m_resizeController)
        m_resizeController = std::make_unique<SWResizeWindowController>();

    if (m_dataSource)
        setUpPaintViewAndCanvasResizer();
    handleCurrentToolDidChangedNotification();

    platform::NotificationCenter::defaultCenter().addObserver(
        this, SWScalingScrollView::kScaleFactorDidChanged, m_scrollView.data(),
        [this](const platform::Notification&) { handleScaleFactorDidChanged(); });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("UndoLevels"), nullptr,
        [this](const platform::Notification& n) { undoLevelChanged(n); });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, SWToolbox::kCurrentToolDidChangedNotification, m_toolbox.get(),
        [this](const platform::Notification&) { handleCurrentToolDidChangedNotification(); });
    m_toolboxController->addObserver(this, KZToolboxController::kBackgroundColor, [this](const QVariant& value) {
        const QColor color = value.value<QColor>();
        if (color.isValid() && m_dataSource)
            m_dataSource->setBackgroundColor(color);
    });
}

void SWDocument::setUpPaintViewAndCanvasResizer()
{
    if (!m_paintView)
        return;
    m_paintView->preparePaintViewWithDataSource(m_dataSource.get(), m_toolbox.get());
    if (platform::DocumentWindow* w = window()) {
        // A window that shows the whole canvas, as far as the screen allows.
        QSize content = m_paintView->calculateWindowContentSize(
            m_paintView->widgetRectFromCanvasRect(m_paintView->frame()));
        // Wide enough for every ribbon group in full, as far as the screen allows.
        const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (m_toolPanel && screen && content.width() > 0)
            content.setWidth(std::max(content.width(), std::min(m_toolPanel->preferredWidth(),
                                                                platform::ScreenFit::availableContentSize(w).width())));
        if (content.width() > 0 && content.height() > 0)
            w->resize(content);
    }
    placePaintWindowAtScreenCenterIfNeeded();
    // A window manager's frame is known only once it has framed the window:
    // the window then shrinks and moves as far as it must to show whole.
    if (platform::DocumentWindow* w = window())
        platform::ScreenFit::fitWhenFramed(w);
    if (m_scrollView && m_canvasResizer)
        m_canvasResizer->setScaleFactor(m_scrollView->actualMagnification());
}

void SWDocument::handleScaleFactorDidChanged()
{
    if (KZGraphicTool* tool = currentGraphicTool(); tool && m_scrollView)
        tool->context()->setZoomFactor(m_scrollView->actualMagnification());
    if (m_scrollView && m_canvasResizer)
        m_canvasResizer->setScaleFactor(m_scrollView->actualMagnification());
}

void SWDocument::placePaintWindowAtScreenCenterIfNeeded()
{
    platform::DocumentWindow* w = window();
    if (!w || platform::DocumentController::shared().documents().size() >= 2)
        return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

void SWDocument::paintViewFrameDidChange()
{
    if (m_paintView && m_dataSource)
        m_paintView->setFrame(QRectF(QPointF(0, 0), m_dataSource->canvasSize()));
    if (m_clipView)
        m_clipView->update();
}

void SWDocument::refreshDisplay()
{
    if (m_paintView)
        m_paintView->clearOverlayOnly();
    if (SWTool* tool = m_toolbox ? m_toolbox->currentTool() : nullptr)
        tool->draw();
    if (m_paintView)
        m_paintView->update();
    clearOverlayView();
}

void SWDocument::changeColor(QObject* sender)
{
    // The colour panel's colour goes on to the toolbox's colour group.
    auto* panel = qobject_cast<platform::ColorPanel*>(sender);
    if (m_toolboxController)
        m_toolboxController->changeColor((panel ? panel : &platform::ColorPanel::shared())->color());
}

void SWDocument::documentWillRevert()
{
    // A floating piece, an unfinished curve or a running bomb would land on
    // the picture read back: the work ends here, on the picture that goes.
    tieUpLooseEnds();
    if (m_dataSource)
        m_dataSource->clearBufferImage();
}

void SWDocument::documentDidRevert()
{
    m_originCanvasSize = m_dataSource ? m_dataSource->canvasSize() : QSizeF();
    paintViewFrameDidChange();
}
