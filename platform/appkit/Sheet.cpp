#include "Sheet.h"

#include "DisplayPlatform.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {
const char* const kSheetProperty = "velumoSheet";

// Keeps an open sheet over the top edge of its window: the window may be
// placed by the window manager after the sheet opened, and moved or resized
// by the user while it is open.
class SheetPlacement : public QObject {
public:
    SheetPlacement(QDialog* sheet, QWidget* window)
        : QObject(sheet), m_sheet(sheet), m_window(window)
    {
        window->installEventFilter(this);
    }
    ~SheetPlacement() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window && m_sheet && m_sheet->isVisible() &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
            m_sheet->move(Sheet::position(m_window, m_sheet->size()));
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
};

// Gives the keyboard to the dialogs the program places itself. No window
// manager gives it to them, and the toolkit's own request for the focus
// carries the last time it heard from the X server, which the window
// manager's later focus change (as it maps and focuses the dialog's new
// window) outdates, so the server ignores it. A dialog takes the keyboard
// when it maps, and whenever its window gets it while the dialog is up, with
// the server's own time.
//
// The compositor's window manager may also undo the grant a moment after
// the dialog maps, putting the keyboard back on the window it has focused,
// which is not always the dialog's own: the quit review shows the first
// picture's alert while the user's last window, another, is the focused
// one. Until the user has pressed a key or a button, the keyboard going
// back to the window it was taken from is that undoing, not the user's
// choice, and the dialog takes it again (a bounded number of times, so that
// a window manager that insists is not fought forever).
class PlacedDialogKeyboard : public QObject, public QAbstractNativeEventFilter {
public:
    static void install()
    {
        // One for the application, which it goes with.
        static QPointer<QObject> installed;
        if (!qApp || installed)
            return;
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        auto* filter = new PlacedDialogKeyboard(x11->connection());
        qApp->installNativeEventFilter(filter);
        installed = filter;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const xcb_window_t mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            if (QDialog* dialog = placedDialog(mapped, false)) {
                if (dialog->parentWidget())
                    m_owners.insert(mapped, dialog->parentWidget()->window());
                m_grant = Grant{dialog, focusedWindow()};
                giveKeyboard(dialog);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY:
            giveBackKeyboard(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
            break;
        case XCB_FOCUS_IN: {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_UNGRAB &&
                focus->detail != XCB_NOTIFY_DETAIL_POINTER) {
                if (QDialog* dialog = placedDialog(focus->event, true))
                    giveKeyboard(dialog);
                else if (grantUndone(focus->event))
                    giveKeyboard(m_grant.dialog);
            }
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_BUTTON_PRESS:
            m_grant.userPressed = true;
            break;
        case XCB_GE_GENERIC:
            if (isInputExtensionPress(reinterpret_cast<const xcb_ge_generic_event_t*>(event)))
                m_grant.userPressed = true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The last dialog given the keyboard as it mapped.
    struct Grant {
        QPointer<QDialog> dialog;
        // The window that had the keyboard before it (none when it was not
        // one of ours).
        xcb_window_t takenFrom = XCB_NONE;
        bool userPressed = false;
        int takenAgain = 0;
    };
    static constexpr int kMostTakenAgain = 20;

    explicit PlacedDialogKeyboard(xcb_connection_t* connection)
        : QObject(qApp), m_connection(connection), m_inputExtension(inputExtensionOpcode(connection))
    {
    }

    static uint8_t inputExtensionOpcode(xcb_connection_t* connection)
    {
        static const char kName[] = "XInputExtension";
        const auto reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof kName - 1, kName), nullptr);
        const uint8_t opcode = reply && reply->present ? reply->major_opcode : 0;
        free(reply);
        return opcode;
    }

    // A key, button or touch pressed as the input extension reports it (the
    // toolkit takes the pointer's events that way).
    bool isInputExtensionPress(const xcb_ge_generic_event_t* event) const
    {
        enum : uint16_t { KeyPress = 2, ButtonPress = 4, TouchBegin = 18 };
        return m_inputExtension && event->extension == m_inputExtension &&
               (event->event_type == KeyPress || event->event_type == ButtonPress || event->event_type == TouchBegin);
    }

    // Whether the keyboard went, unasked, from the last dialog that took it
    // back to the window it took it from, while the dialog is still up.
    bool grantUndone(xcb_window_t focused)
    {
        QDialog* dialog = m_grant.dialog;
        if (!dialog || !isPlacedDialog(dialog) || m_grant.userPressed || m_grant.takenFrom == XCB_NONE ||
            focused != m_grant.takenFrom || m_grant.takenAgain >= kMostTakenAgain)
            return false;
        ++m_grant.takenAgain;
        return true;
    }

    static bool isPlacedDialog(const QDialog* dialog)
    {
        return dialog->isVisible() && dialog->isModal() && dialog->windowFlags().testFlag(Qt::BypassWindowManagerHint);
    }

    // The top-level window of ours that has the keyboard, if one has.
    xcb_window_t focusedWindow() const
    {
        const auto focus = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = focus ? focus->focus : XCB_NONE;
        free(focus);
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            if (window != XCB_NONE && top->internalWinId() == WId(window))
                return window;
        }
        return XCB_NONE;
    }

    // The open modal dialog placed by the program that is that X window
    // (or, byOwner, whose window is).
    static QDialog* placedDialog(xcb_window_t window, bool byOwner)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !isPlacedDialog(dialog))
                continue;
            const QWidget* which = byOwner ? dialog->parentWidget() : dialog;
            if (which && which->window()->internalWinId() == WId(window))
                return dialog;
        }
        return nullptr;
    }

    void giveKeyboard(const QWidget* window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->internalWinId()),
                            XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    // A dialog that closed with the keyboard leaves it to the server's root
    // window, which no window of ours is: it goes back to the dialog's window.
    // (The dialog itself may be gone by now.)
    void giveBackKeyboard(xcb_window_t closed)
    {
        const QPointer<QWidget> window = m_owners.take(closed);
        if (!window || !window->isVisible() || !window->internalWinId())
            return;
        const auto focus = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool leftToRoot = focus && (focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
                                          focus->focus == rootOf(window));
        free(focus);
        if (leftToRoot)
            giveKeyboard(window);
    }

    xcb_window_t rootOf(const QWidget* window) const
    {
        const auto tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, xcb_window_t(window->internalWinId())), nullptr);
        const xcb_window_t root = tree ? tree->root : XCB_NONE;
        free(tree);
        return root;
    }

    xcb_connection_t* m_connection;
    uint8_t m_inputExtension;
    Grant m_grant;
    // The windows of the placed dialogs that are up, by the dialogs' own.
    QHash<xcb_window_t, QPointer<QWidget>> m_owners;
};
} // namespace

QPoint Sheet::position(QWidget* window, const QSize& sheetSize)
{
    if (!window)
        return {};
    QRect content = window->geometry();
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) {
        QWidget* central = main->centralWidget();
        content = QRect(central->mapToGlobal(QPoint(0, 0)), central->size());
    }
    const int x = content.left() + (content.width() - sheetSize.width()) / 2;
    return {x, content.top()};
}

bool Sheet::placesDialogsItself()
{
    return DisplayPlatform::isXWaylandClient();
}

void Sheet::attachToWindow(QDialog* dialog, QWidget* window)
{
    if (!dialog || !window)
        return;
    window = window->window();
    // A window of the toolkit's plain kind tells the X server of no
    // transient parent; the toolkit still keeps it modal to its window.
    Qt::WindowFlags flags = dialog->windowFlags() & ~Qt::WindowType_Mask;
    flags |= placesDialogsItself() ? (Qt::Window | Qt::BypassWindowManagerHint) : Qt::Dialog;
    if (dialog->parentWidget() != window || dialog->windowFlags() != flags)
        dialog->setParent(window, flags);
    if (placesDialogsItself())
        PlacedDialogKeyboard::install();
}

void Sheet::begin(QDialog* sheet, QWidget* window, std::function<void(int)> didEnd)
{
    sheet->setProperty(kSheetProperty, true);
    if (window) {
        attachToWindow(sheet, window);
        sheet->setWindowModality(Qt::WindowModal);
    } else {
        sheet->setWindowModality(Qt::ApplicationModal);
    }
    QPointer<QDialog> guard(sheet);
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<SheetPlacement> placement = window ? new SheetPlacement(sheet, window) : nullptr;
    *connection = QObject::connect(sheet, &QDialog::finished, sheet, [guard, connection, didEnd, placement](int result) {
        QObject::disconnect(*connection);
        delete placement.data();
        if (guard)
            guard->setProperty(kSheetProperty, false);
        if (didEnd)
            didEnd(result);
    });
    sheet->adjustSize();
    if (window)
        sheet->move(position(window, sheet->size()));
    sheet->open();
}

QList<QDialog*> Sheet::openSheets()
{
    QList<QDialog*> sheets;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && isSheet(dialog))
            sheets << dialog;
    }
    return sheets;
}

bool Sheet::isSheet(const QWidget* widget)
{
    return widget && widget->property(kSheetProperty).toBool();
}

} // namespace platform
