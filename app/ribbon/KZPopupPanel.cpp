#include "KZPopupPanel.h"

#include "KZTexturalButton.h"
#include "KZTexturalView.h"

#include "platform/appkit/DisplayPlatform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QScreen>

#include <algorithm>

KZPopupPanel::KZPopupPanel(QWidget* parent)
    // A tool window rather than a Qt pop-up: the accessibility bridge leaves
    // pop-up windows out of the application's tree, and the controls shown
    // here must be found by name like any other. The closing on a click
    // outside is ours (eventFilter). A tool window with a parent floats
    // above that window alone, and the window keeps its shortcuts.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // A Wayland compositor's window manager places the windows it manages
    // itself (a tiling one centres them on the screen): there the panel is
    // not its to place, and hangs from its control.
    if (platform::DisplayPlatform::isXWaylandClient())
        setWindowFlag(Qt::BypassWindowManagerHint, true);
    if (isPopupSurface())
        becomePopupSurface();
    setAttribute(Qt::WA_TranslucentBackground, true);
    m_contentView = new KZTexturalView(QStringLiteral("%1_popup_tab_tabview").arg(quint64(quintptr(this))), this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &KZPopupPanel::focusWindowChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible() && !ownPopupIsUp())
            dismisses(this);
    });
}

void KZPopupPanel::belongTo(QWidget* window)
{
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (m_ownerHandle != handle) {
        if (m_ownerHandle)
            m_ownerHandle->removeEventFilter(this);
        m_ownerHandle = handle;
        // The window system's side of the window: unmapped by another
        // program or a window manager, it stops being exposed without any
        // hide of the widget.
        if (handle)
            handle->installEventFilter(this);
    }
    if (m_owner == window)
        return;
    if (m_owner)
        m_owner->removeEventFilter(this);
    m_owner = window;
    if (!window)
        return;
    window->installEventFilter(this);
    // A panel made without a parent (a group's) becomes the window's own.
    if (!parentWidget() || parentWidget()->window() != window)
        setParent(window, windowFlags());
    // A view raised here looks as it does in that window: a panel is a
    // window of its own and would give what it shows the toolkit's light
    // colours, which show between the cells of a gallery that fills its
    // background.
    m_contentView->setPalette(window->palette());
}

bool KZPopupPanel::isOwnWidget(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

bool KZPopupPanel::isOwnWindow(const QWindow* window) const
{
    const QWindow* mine = windowHandle();
    if (!window || !mine)
        return false;
    for (const QWindow* w = window; w; w = w->transientParent()) {
        if (w == mine)
            return true;
    }
    // A menu knows where it came from by its parent widget even when the
    // window system was told nothing of it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window)
            return isOwnWidget(top);
    }
    return false;
}

bool KZPopupPanel::ownPopupIsUp() const
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup && isOwnWidget(popup);
}

void KZPopupPanel::focusWindowChanged(QWindow* focus)
{
    if (!isVisible())
        return;
    if (isOwnWindow(focus)) {
        m_wasKey = true;
        return;
    }
    // The panel's menu is in use; the focus comes back when it closes.
    if (ownPopupIsUp())
        return;
    // Until the panel has been the key window, its own window may still
    // hold the focus (the raise is settling); after that, the focus going
    // anywhere else, that window included, means the panel resigned key.
    if (!m_wasKey && focus && m_owner && focus == m_owner->windowHandle())
        return;
    // Where the panel takes its window's keys (see raise), the window holding
    // the focus is the usual state, even after the panel held it a moment
    // (a compositor may hand the keyboard to the panel as it maps, and give
    // it back to the window it manages). The toolkit has made the window its
    // active one again: the panel's focus widget is to be the one that shows.
    if (m_takesOwnerKeys && focus && m_owner && focus == m_owner->windowHandle()) {
        setToolkitActiveWindow(this);
        return;
    }
    dismisses(this);
}

QRect KZPopupPanel::panelFrame(const QSize& viewSize, const QRect& controlRect, const QRect& visibleFrame)
{
    const int width = viewSize.width() + 2 * kInset;
    const int height = viewSize.height() + 2 * kInset;
    const int minX = visibleFrame.left();
    const int maxX = visibleFrame.left() + visibleFrame.width();
    const int top = visibleFrame.top();
    const int bottom = visibleFrame.top() + visibleFrame.height();
    const int controlBottom = controlRect.top() + controlRect.height();
    const int x = std::min(maxX - width, std::max(minX, controlRect.left()));
    const int y = std::max(top, std::min(bottom - height, controlBottom));
    return QRect(x, y, width, height);
}

void KZPopupPanel::raise(QWidget* view, QWidget* control)
{
    if (!view)
        return;
    QRect controlRect;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (control && control->window()) {
        controlRect = QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
        // The control's own screen, which need not be the first one.
        if (control->screen())
            screen = control->screen();
    }
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    belongTo(control && control->window() != this ? control->window() : nullptr);
    view->setParent(m_contentView);
    view->setGeometry(kInset, kInset, view->width(), view->height());
    view->show();
    const QRect frame = panelFrame(view->size(), controlRect, visible);
    m_contentView->setGeometry(0, 0, frame.width(), frame.height());
    setGeometry(frame);
    if (!isVisible())
        m_wasKey = false;
    // Minimised together with its window, the panel keeps that state when
    // it hides; shown again with it, the window manager would minimise the
    // panel and the window with it.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (m_owner)
        m_ownerPosition = m_owner->pos();
    if (isPopupSurface())
        hangFromOwner();
    show();
    // There too the keyboard is the compositor's to give: taken by the panel,
    // it may come back to the window at once, which would close the panel.
    // The window keeps it then, and the panel closes on a click outside,
    // Escape, or the focus going to another window or program.
    if (!platform::DisplayPlatform::isXWaylandClient() && !isPopupSurface())
        activateWindow();
    else
        takeKeysFromOwner(true);
    QWidget::raise();
}

void KZPopupPanel::setToolkitActiveWindow(QWidget* window)
{
    // The toolkit's own record of the active window, which the window
    // system is not asked to change: the focus widget inside shows its ring
    // and is what a screen reader hears, and the owner's shortcuts stay on,
    // as for any tool window of it.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

void KZPopupPanel::takeKeysFromOwner(bool takes)
{
    if (m_takesOwnerKeys == takes)
        return;
    m_takesOwnerKeys = takes;
    if (!takes)
        return;
    setToolkitActiveWindow(this);
    // The keys start at the first stop, as in a window the window system
    // activated.
    if (!focusWidget() || !focusWidget()->isVisibleTo(this))
        focusNextPrevChild(true);
}

bool KZPopupPanel::passOwnerKey(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!m_takesOwnerKeys || !widget || !m_owner || widget->window() != m_owner)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape stays the window's (it closes the panel, see eventFilter); keys
    // with Ctrl or Alt are the window's shortcuts and menus.
    if (key->key() == Qt::Key_Escape || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // The key is the panel's: no shortcut of the window's takes it.
        event->accept();
        return true;
    }
    // A key that moves about in the panel shows where it is, as the keyboard
    // focus does in a window the window system activated.
    if (type == QEvent::KeyPress && !testAttribute(Qt::WA_KeyboardFocusChange)) {
        setAttribute(Qt::WA_KeyboardFocusChange, true);
        if (focusWidget())
            focusWidget()->update();
    }
    QWidget* target = focusWidget() ? focusWidget() : this;
    QKeyEvent passed(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                     key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(target, &passed);
    return true;
}

bool KZPopupPanel::isPopupSurface()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void KZPopupPanel::becomePopupSurface()
{
    // The toolkit makes a pop-up surface of a tool tip's kind of window: one
    // that takes no grab, so the window keeps the keyboard as it does under
    // XWayland, and that the accessibility bridge keeps in the tree (it
    // leaves the grabbing kind out).
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
}

void KZPopupPanel::hangFromOwner()
{
    if (!m_owner)
        return;
    // A pop-up surface is placed relative to the parent it has when it is
    // made, which is when it shows.
    create();
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(m_owner->windowHandle());
}

void KZPopupPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void KZPopupPanel::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    m_wasKey = false;
    QWindow* focus = QGuiApplication::focusWindow();
    const bool keysWereOurs = !focus || isOwnWindow(focus);
    const bool ownerKeysWereOurs = m_takesOwnerKeys;
    takeKeysFromOwner(false);
    QWidget::hideEvent(event);
    // The keys the window passed on are its own again, at its focus widget
    // (the control that raised the panel).
    if (ownerKeysWereOurs && m_owner && m_ownerHandle && focus == m_ownerHandle.data())
        setToolkitActiveWindow(m_owner);
    // Keys go to the window again at once, its shortcuts among them.
    if (keysWereOurs && m_owner && m_owner->isVisible() && m_ownerHandle && m_ownerHandle->isExposed())
        m_owner->activateWindow();
}

void KZPopupPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismisses(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KZPopupPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The window the panel belongs to hid, closed, was iconified or was
    // unmapped (no longer exposed, with no hide of the widget).
    if (watched && isVisible()) {
        bool gone = false;
        if (watched == m_ownerHandle.data())
            gone = (event->type() == QEvent::Expose && !m_ownerHandle->isExposed()) || event->type() == QEvent::Hide
                   || event->type() == QEvent::Close;
        else if (watched == m_owner.data())
            gone = event->type() == QEvent::Hide || event->type() == QEvent::Close
                   || (event->type() == QEvent::WindowStateChange && m_owner->isMinimized())
                   // Moved away from under the panel, by the user or the
                   // window manager: it would hang in the air.
                   || (event->type() == QEvent::Move && m_owner->pos() != m_ownerPosition);
        if (gone) {
            dismisses(this);
            return QWidget::eventFilter(watched, event);
        }
    }
    if (!isVisible())
        return QWidget::eventFilter(watched, event);
    if (passOwnerKey(watched, event))
        return true;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape typed in the panel closes it; elsewhere it is the other
        // window's key. A menu of the panel's closes itself first.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            dismisses(this);
            return true;
        }
        if (widget && m_owner && widget->window() == m_owner)
            dismisses(this);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWindow* window = widget ? widget->window()->windowHandle() : qobject_cast<QWindow*>(watched);
        if (window && !isOwnWindow(window))
            hide();
    }
    return QWidget::eventFilter(watched, event);
}

void KZPopupPanel::dismisses(QObject*)
{
    for (KZTexturalButton* button : m_contentView->findChildren<KZTexturalButton*>())
        button->mouseExited(nullptr);
    hide();
}
