/*
 * Builds and runs the dark document window. The constructor makes a fixed-height title bar holding
 * two toolbars, then the ribbon's content view and panel, and stacks them in one column of the
 * central widget; postInit lays that out at once at the design size and records the content frame.
 * The document then fills the ribbon, adds its view and calls awakeFromNib, which reparents the
 * toolbars, lays out again while hidden, places the toolbars and orders the tab stops. Resizes of
 * the window, the content view and the title bar all go through recalculateTitileRect, and the
 * toggle button, menu validation and toggleRibbonPanel keep the panel's labels in step with its
 * state.
 */
#include "KZRibbonWindow.h"

#include "KZDescendantWalk.h"
#include "KZTexturalButton.h"

#include "platform/appkit/Document.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/WindowUpdater.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

const QColor KZRibbonWindow::kBackgroundColor = QColor::fromRgbF(0.2705882489681244f, 0.2705882489681244f,
                                                                 0.2705882489681244f, 1.0f);

namespace {
QWidget* toolbarHolder(QWidget* parent, const QString& name)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    return holder;
}
} // namespace

KZRibbonWindow::KZRibbonWindow(platform::Document* document)
    : platform::DocumentWindow(document)
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("ribbonWindowContent"));
    // The column has no margins or spacing, so the rows touch: the title bar, then the window
    // toolbar if one is set, the ribbon, and the document view.
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_titleBar = new QWidget(content);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->setFixedHeight(kTitleBarHeight);
    // The title bar gets no layout: its two toolbars are placed by hand in recalculateTitileRect,
    // which this filter reruns whenever the bar is resized.
    m_titleBar->installEventFilter(this);
    m_column->addWidget(m_titleBar);

    m_leftToolbar = toolbarHolder(m_titleBar, QStringLiteral("leftToolbar"));
    m_titleLabel = new QLabel(m_leftToolbar);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(13);
    m_titleLabel->setFont(titleFont);
    QPalette white = m_titleLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(white);
    auto* leftRow = new QHBoxLayout(m_leftToolbar);
    leftRow->setContentsMargins(8, 0, 0, 0);
    leftRow->addWidget(m_titleLabel);

    m_rightToolbar = toolbarHolder(m_titleBar, QStringLiteral("rightToolbar"));
    // State 1 is the shown panel, the state labelToggleItem gives when the panel is not hidden;
    // the button sends kToggleRibbonPanel to this window, which the constructor registers below.
    auto* toggle = new KZTexturalButton(QStringLiteral("btn_color"), KZTexturalButtonCell::OnOff, m_rightToolbar);
    toggle->setObjectName(QStringLiteral("ribbonToggle"));
    toggle->setTitle(kHideToolPanel);
    toggle->setAccessibleDescription(tr("Hides or shows the ribbon of tool groups"));
    toggle->setToolTip(kHideToolPanel);
    toggle->setState(1);
    toggle->setTarget(this);
    toggle->setAction(kToggleRibbonPanel);
    auto* rightRow = new QHBoxLayout(m_rightToolbar);
    rightRow->setContentsMargins(0, 2, 8, 2);
    // The stretch pushes the toggle to the right end of the right toolbar.
    rightRow->addStretch(1);
    rightRow->addWidget(toggle);

    m_ribbonContentView = new QWidget(content);
    m_ribbonContentView->setObjectName(QStringLiteral("ribbonContentView"));
    auto* ribbonColumn = new QVBoxLayout(m_ribbonContentView);
    ribbonColumn->setContentsMargins(0, 0, 0, 0);
    ribbonColumn->setSpacing(0);
    m_ribbonPanel = new QWidget(m_ribbonContentView);
    m_ribbonPanel->setObjectName(QStringLiteral("ribbonPanel"));
    ribbonColumn->addWidget(m_ribbonPanel);
    // Added without stretch, the ribbon keeps its hinted height; only the document view, added
    // later with stretch 1, takes the leftover height.
    m_column->addWidget(m_ribbonContentView);

    setCentralWidget(content);
    platform::Responder::addAction(kToggleRibbonPanel, [this](QObject* sender) { toggleRibbonPanel(sender); });
    // Runs last, so the layout it forces sees every row made above.
    postInit();
}

KZRibbonWindow::~KZRibbonWindow()
{
    // Each filter is removed only while its target still exists; the QPointer reads null once the
    // title bar has been deleted.
    if (m_titleBar)
        m_titleBar->removeEventFilter(this);
    if (centralWidget())
        centralWidget()->removeEventFilter(this);
}

void KZRibbonWindow::postInit()
{
    // The window is made at its design size, and its content view takes
    // that frame at once (the window's own layout would do so only when it
    // is first shown).
    resize(kDesignTimeContentSize);
    QWidget* content = centralWidget();
    if (content) {
        content->setGeometry(QRect(QPoint(0, 0), kDesignTimeContentSize));
        layOutNow(content);
    }
    // With no central widget the recorded frame is an empty rect.
    setDesignTimeContentViewFrame(content ? QRectF(content->geometry()) : QRectF());
}

void KZRibbonWindow::layOutNow(QWidget* view)
{
    if (!view)
        return;
    // Hints are dropped before anything is placed, so the placement pass works from fresh sizes
    // rather than the ones from before the document filled the window.
    forgetSizeHints(view);
    placeChildren(view);
}

void KZRibbonWindow::forgetSizeHints(QWidget* view)
{
    // A hidden window's layouts keep the hints they had before the
    // document filled them: children first, so parents ask afresh.
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Top-level windows parented here are skipped: they lay themselves out and are not part of
        // this content.
        if (!child->isWindow())
            forgetSizeHints(child);
    }
    view->updateGeometry();
    if (QLayout* layout = view->layout())
        layout->invalidate();
}

void KZRibbonWindow::placeChildren(QWidget* view)
{
    // Parents go first: a layout's setGeometry sizes its children, and only then can each child's
    // own layout fill its new contents rect.
    if (QLayout* layout = view->layout())
        layout->setGeometry(view->contentsRect());
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            placeChildren(child);
    }
}

// The toolbar is only recorded here; awakeFromNib moves it into the title bar and shows it.
void KZRibbonWindow::setLeftToolbar(QWidget* toolbar)
{
    m_leftToolbar = toolbar;
}

void KZRibbonWindow::setRightToolbar(QWidget* toolbar)
{
    m_rightToolbar = toolbar;
}

void KZRibbonWindow::setDocumentView(QWidget* view)
{
    // The old view leaves the column; removeWidget neither deletes nor hides it.
    if (m_documentView)
        m_column->removeWidget(m_documentView);
    m_documentView = view;
    // Stretch 1 gives the document view all the height that the fixed title bar, the window
    // toolbar and the ribbon leave.
    if (view)
        m_column->addWidget(view, 1);
}

void KZRibbonWindow::setWindowToolbar(QWidget* toolbar)
{
    if (!toolbar || !m_column || !m_titleBar)
        return;
    toolbar->setParent(centralWidget());
    // Inserting at the title bar's index plus one puts the toolbar directly beneath it: with the
    // title bar at 0, the toolbar goes to 1, ahead of the ribbon.
    m_column->insertWidget(m_column->indexOf(m_titleBar) + 1, toolbar);
    m_windowToolbar = toolbar;
}

void KZRibbonWindow::orderTabStops()
{
    // Every stop, in the window's present order.
    QList<QWidget*> stops;
    // The walk starts after the window and stops when the chain comes back round to it, so each
    // widget in the chain is seen once.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // A widget with a focus proxy hands its focus to that proxy, so only the proxy counts as a
        // stop.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops << w;
    }
    // The rows as they show from the top; within each, and below them,
    // the order they have.
    QList<QWidget*> ordered;
    // The three areas are tried in their top-to-bottom order; a missing one (no window toolbar
    // yet) is skipped, and contains() keeps a stop from being listed twice.
    for (const QWidget* area : {static_cast<QWidget*>(m_titleBar), static_cast<QWidget*>(m_windowToolbar),
                                static_cast<QWidget*>(m_ribbonContentView)}) {
        if (!area)
            continue;
        for (QWidget* stop : stops) {
            if (area->isAncestorOf(stop) && !ordered.contains(stop))
                ordered << stop;
        }
    }
    // Stops outside all three areas, the document view's among them, follow in their chain order.
    for (QWidget* stop : stops) {
        if (!ordered.contains(stop))
            ordered << stop;
    }
    // Chaining each neighbouring pair makes the list the Tab order; with fewer than two stops
    // nothing changes.
    for (qsizetype i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

void KZRibbonWindow::awakeFromNib()
{
    // From here on, resizes of the content view reach eventFilter.
    if (QWidget* content = centralWidget())
        content->installEventFilter(this);
    // The window paints its own background in kBackgroundColor through its Window palette role.
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, kBackgroundColor);
    setPalette(dark);
    // The content shows the window's own fill through it: filling it again
    // in the same colour cost the first paint a whole window's worth.
    if (QWidget* content = centralWidget())
        content->setPalette(dark);
    for (QWidget* toolbar : {m_leftToolbar.data(), m_rightToolbar.data()}) {
        if (toolbar) {
            // Toolbars given through setLeftToolbar or setRightToolbar may have lived anywhere
            // until now; reparenting hides a widget in Qt, hence the show().
            toolbar->setParent(m_titleBar);
            toolbar->show();
        }
    }
    // What the document placed in the ribbon and below it takes its design
    // frame in the content view's design frame, so that its views can
    // record where they were laid out.
    if (QWidget* content = centralWidget(); content && !isVisible()) {
        // Skipped once the window is showing, where Qt's own layout already holds the real frame.
        content->setGeometry(designTimeContentViewFrame().toRect());
        layOutNow(content);
    }
    // The toolbars are placed only after the layout pass, so recalculateTitileRect reads the title
    // bar's final height.
    recalculateTitileRect();
    // Done last, so every control the document has added is already in the focus chain.
    orderTabStops();
}

QRectF KZRibbonWindow::designTimeContentViewFrame() const
{
    // The reader and the writer take the same mutex, so a reader never sees a rect half written.
    const std::lock_guard lock(m_frameMutex);
    return m_designTimeContentViewFrame;
}

void KZRibbonWindow::setDesignTimeContentViewFrame(const QRectF& frame)
{
    const std::lock_guard lock(m_frameMutex);
    m_designTimeContentViewFrame = frame;
}

void KZRibbonWindow::setTitle(const QString& title)
{
    // The row follows through changeEvent.
    setWindowTitle(title);
}

void KZRibbonWindow::recalculateTitileRect()
{
    // This fallback height is used only when there is no title bar.
    const int height = m_leftToolbar ? m_leftToolbar->height() : 0;
    // A window narrower than the allowance leaves the toolbar empty, not negative.
    const int width = std::max(0, this->width() - kTitleLabelAllowance);
    // A 1000-wide window gives the left toolbar 700, and with a 1000-wide title bar the right one
    // gets the remaining 300; a 250-wide window gives the left toolbar 0 and the right one the
    // whole bar.
    if (m_leftToolbar) {
        m_leftToolbar->setGeometry(0, 0, width, m_titleBar ? m_titleBar->height() : height);
    }
    if (m_rightToolbar && m_titleBar) {
        const int rightWidth = std::max(0, m_titleBar->width() - width);
        m_rightToolbar->setGeometry(width, 0, rightWidth, m_titleBar->height());
    }
}

bool KZRibbonWindow::isRibbonPanelHidden() const
{
    // No panel counts as hidden, so the labels then offer to show it.
    return !m_ribbonPanel || m_ribbonPanel->isHidden();
}

void KZRibbonWindow::toggleRibbonPanel(QObject*)
{
    if (!m_ribbonPanel)
        return;
    // Only the right toolbar's buttons are relabeled right away; menu items and other bound items
    // get the new title when they are next validated.
    m_ribbonPanel->setHidden(!m_ribbonPanel->isHidden());
    // The buttons that toggle it show the new state at once.
    KZDescendantWalk::enumerateDescendantsUsingBlock(m_rightToolbar, [this](QWidget* view, int, bool*) {
        if (auto* button = qobject_cast<KZTexturalButton*>(view);
            button && button->targetAction().action() == kToggleRibbonPanel)
            labelToggleItem(button);
    });
}

void KZRibbonWindow::labelToggleItem(QObject* item) const
{
    const bool hidden = isRibbonPanelHidden();
    const QString text = hidden ? kShowToolPanel : kHideToolPanel;
    if (auto* button = qobject_cast<KZTexturalButton*>(item)) {
        // 0 means hidden and 1 means shown, the state the constructor gives the toggle.
        button->setState(hidden ? 0 : 1);
        // An image-only button keeps no title, so only its state changes.
        if (button->imagePosition() != platform::ButtonCell::ImageOnly) {
            button->setTitle(text);
            button->setToolTip(text);
        }
        return;
    }
    if (auto* action = qobject_cast<QAction*>(item)) {
        // A menu item keeps its mnemonic under the new title.
        action->setText(hidden ? QStringLiteral("Show Tool &Panel") : QStringLiteral("Hide Tool &Panel"));
        return;
    }
    // Any other object with a text property gets the plain title; a null item, or one without that
    // property, is left alone.
    if (item && item->metaObject()->indexOfProperty("text") >= 0)
        item->setProperty("text", text);
}

bool KZRibbonWindow::validateMenuItem(platform::MenuItem* item)
{
    // The item is relabeled first; whether it is enabled is still the Responder's verdict.
    if (item && item->actionName() == kToggleRibbonPanel)
        labelToggleItem(item);
    return platform::Responder::validateMenuItem(item);
}

std::optional<bool> KZRibbonWindow::validateUserInterfaceItem(QObject* item, const QString& action, int tag)
{
    // Validation is where items other than the right toolbar's buttons get relabeled; the result
    // is the base class's.
    if (action == kToggleRibbonPanel)
        labelToggleItem(item);
    return platform::Responder::validateUserInterfaceItem(item, action, tag);
}

void KZRibbonWindow::performUpdate()
{
    // Only the window that the updater names as main runs the pass; any other returns at once in
    // updateAsMain.
    updateAsMain(platform::WindowUpdater::mainWindow() == this);
}

void KZRibbonWindow::updateAsMain(bool isMain)
{
    if (!isMain)
        return;
    // The document's part runs before any toolbar control refreshes.
    if (m_documentUpdate)
        m_documentUpdate();
    for (QWidget* toolbar : {m_leftToolbar.data(), m_rightToolbar.data()}) {
        KZDescendantWalk::enumerateDescendantsUsingBlock(toolbar, [](QWidget* view, int, bool*) {
            // Each descendant of either toolbar that implements Updatable is found by dynamic_cast
            // and refreshed.
            if (auto* updatable = dynamic_cast<platform::Updatable*>(view))
                updatable->performUpdate();
        });
    }
}

void KZRibbonWindow::resizeEvent(QResizeEvent* event)
{
    platform::DocumentWindow::resizeEvent(event);
    // Once the base class has handled the new size, the title-bar toolbars are placed for the new
    // width.
    recalculateTitileRect();
}

void KZRibbonWindow::changeEvent(QEvent* event)
{
    // Only title and modified-state changes are acted on. A title of "Untitled[*]" shows as
    // "Untitled*" when modified and as "Untitled" otherwise; windowTitle() returns a copy, so
    // replace() leaves the window's own title as it is.
    platform::DocumentWindow::changeEvent(event);
    // The row shows the title as the window manager's title bar does, the
    // mark of unsaved changes included, so the two never disagree.
    if ((event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange) && m_titleLabel)
        m_titleLabel->setText(
            windowTitle().replace(QStringLiteral("[*]"), isWindowModified() ? QStringLiteral("*") : QString()));
}

bool KZRibbonWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the content view's own frame changes count (and the title bar's,
    // which moves with it).
    if (event->type() == QEvent::Resize && (watched == centralWidget() || watched == m_titleBar.data()))
        recalculateTitileRect();
    // Every event goes on to the base class, the resizes included, so this filter never swallows
    // one.
    return platform::DocumentWindow::eventFilter(watched, event);
}
