// Zoom levels, the toolbars and the grid.
#include "SWDocument.h"

#include "KZDescendantWalk.h"
#include "KZRibbonWindow.h"
#include "KZToolboxToolbar.h"
#include "KZViewPanelController.h"
#include "SWTool.h"

#include "platform/appkit/DocumentWindow.h"
#include "platform/appkit/Updatable.h"

#include <QToolBar>
#include <algorithm>

void SWDocument::zoomIn(SWTool* senderTool)
{
    if (!m_scrollView)
        return;
    const double factor = m_scrollView->scaleFactor() * 2.0;
    if (senderTool)
        m_scrollView->setScaleFactorAtPoint(factor, senderTool->savedPoint(), true);
    else
        m_scrollView->setScaleFactor(factor, true);
}

void SWDocument::zoomOut(SWTool* senderTool)
{
    if (!m_scrollView)
        return;
    const double factor = m_scrollView->scaleFactor() / 2.0;
    if (senderTool)
        m_scrollView->setScaleFactorAtPoint(factor, senderTool->savedPoint(), true);
    else
        m_scrollView->setScaleFactor(factor, true);
}

void SWDocument::actualSize()
{
    if (m_scrollView)
        m_scrollView->setScaleFactor(1.0, true);
}

void SWDocument::eggsZoom(int selectedSegment)
{
    if (selectedSegment == 1)
        zoomOut();
    else
        zoomIn();
}

void SWDocument::changeZoomLevel(bool in)
{
    if (!m_scrollView || !m_paintView)
        return;
    double scale = m_scrollView->scaleFactor();
    const QSizeF frame = m_paintView->frame().size();
    const double shown = std::min(frame.width() * scale, frame.height() * scale);
    if (in && shown < 5000)
        scale *= 1.5;
    else if (!in && shown > 32)
        scale /= 1.5;
    m_scrollView->setScaleFactor(scale, false);
}

QToolBar* SWDocument::windowToolbar()
{
    platform::DocumentWindow* window = this->window();
    if (m_windowToolbar || !window)
        return m_windowToolbar;
    m_windowToolbar = new QToolBar(tr("Toolbar"), window);
    m_windowToolbar->setObjectName(QStringLiteral("windowToolbar"));
    m_windowToolbar->setMovable(false);
    m_windowToolbar->setFloatable(false);
    // Shown and hidden only through the document, so that the view tab's
    // box and the View menu's title always tell the truth: no context menu
    // of the window's own that would hide it behind their back.
    m_windowToolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_windowToolbar->hide();
    // The ribbon window draws its own title row at the top of its content:
    // the toolbar goes below it, as a title bar's toolbar would.
    if (KZRibbonWindow* ribbon = qobject_cast<KZRibbonWindow*>(window))
        ribbon->setWindowToolbar(m_windowToolbar);
    else
        window->addToolBar(Qt::TopToolBarArea, m_windowToolbar);
    return m_windowToolbar;
}

KZToolboxToolbar* SWDocument::toolboxToolbar()
{
    if (m_toolboxToolbar || !m_toolboxController || !windowToolbar())
        return m_toolboxToolbar;
    m_toolboxToolbar = new KZToolboxToolbar(m_toolboxController.get());
    m_toolboxToolbar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_windowToolbar->addWidget(m_toolboxToolbar);
    if (KZRibbonWindow* ribbon = qobject_cast<KZRibbonWindow*>(window()))
        ribbon->orderTabStops();
    // Its controls validate as the window's update pass would have had them.
    KZDescendantWalk::enumerateDescendantsUsingBlock(m_toolboxToolbar, [](QWidget* view, int, bool*) {
        if (auto* updatable = dynamic_cast<platform::Updatable*>(view))
            updatable->performUpdate();
    });
    return m_toolboxToolbar;
}

void SWDocument::toggleToolbarShownAndValidate()
{
    if (!windowToolbar())
        return;
    if (m_windowToolbar->isHidden())
        toolboxToolbar();
    m_windowToolbar->setHidden(!m_windowToolbar->isHidden());
    if (m_viewPanelController && m_viewPanelController->showToolbarCheckBox())
        m_viewPanelController->showToolbarCheckBox()->setChecked(!m_windowToolbar->isHidden());
}

void SWDocument::toggleGridShown()
{
    if (m_paintView)
        m_paintView->toggleGrid();
    // The view tab's box follows, whoever toggled the grid.
    if (m_viewPanelController && m_viewPanelController->showGridCheckBox())
        m_viewPanelController->showGridCheckBox()->setChecked(m_paintView && m_paintView->showsGrid());
}
