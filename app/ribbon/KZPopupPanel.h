#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class KZTexturalView;
class QWindow;

// A borderless floating panel that shows a view below the control that
// raised it, kept inside the visible part of that control's screen. It
// belongs to the control's window: it floats above that window only, that
// window stays the main one (its shortcuts and update pass go on), and it
// closes on Escape, on a click outside it, when it stops being the key
// window (another window, its own included, takes the focus), when the
// program is deactivated, when its window moves, and when its window hides,
// closes or is unmapped. Menus and windows that its own controls open count
// as the panel's: it stays up while they are in use.
class KZPopupPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 2;

    explicit KZPopupPanel(QWidget* parent = nullptr);

    KZTexturalView* contentView() const { return m_contentView; }

    // Shows the view in the panel, hanging from the control's bottom-left
    // corner, and brings the panel up.
    void raise(QWidget* view, QWidget* control);
    // Clears the hover and pressed looks of the skinned buttons inside,
    // then closes the panel.
    void dismisses(QObject* sender);

    // The panel's frame (top-left screen coordinates) for a view of that
    // size below a control occupying controlRect, on a screen whose visible
    // area is visibleFrame: pushed left and up to stay inside it; when the
    // panel is wider or higher than the area, its right and top edges win.
    static QRect panelFrame(const QSize& viewSize, const QRect& controlRect, const QRect& visibleFrame);

    // The window the panel belongs to (the raising control's), or null.
    QWidget* ownerWindow() const { return m_owner; }

    // Whether the window is the panel's own or was opened from it (a menu
    // of one of its controls, and what that opens in turn).
    bool isOwnWindow(const QWindow* window) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the program is a Wayland client itself, no client places a
    // window, but the compositor places a pop-up surface at the spot asked
    // for within its parent window: the panel is one of its window's.
    static bool isPopupSurface();
    void becomePopupSurface();
    void hangFromOwner();
    void belongTo(QWidget* window);
    void focusWindowChanged(QWindow* focus);
    bool isOwnWidget(const QWidget* widget) const;
    // A menu of the panel's own controls is up.
    bool ownPopupIsUp() const;
    // Where the window system keeps the keyboard on the window (under
    // XWayland, which the panel does not activate), the panel is the
    // toolkit's active window all the same and the window passes its plain
    // keys on to the panel's focus widget: Tab, the arrows, Space and Return
    // work in the panel as in one the window system activated.
    void takeKeysFromOwner(bool takes);
    static void setToolkitActiveWindow(QWidget* window);
    // Passes on a key event that came to the owner's widgets; true when it
    // was the panel's.
    bool passOwnerKey(QObject* watched, QEvent* event);

    KZTexturalView* m_contentView;
    QPointer<QWidget> m_owner;
    QPointer<QWindow> m_ownerHandle;
    // Where the window was when the panel came up below its control.
    QPoint m_ownerPosition;
    // The panel (or a window of its own) has had the focus since it showed:
    // from then on its window taking the focus back closes it.
    bool m_wasKey = false;
    bool m_takesOwnerKeys = false;
};
