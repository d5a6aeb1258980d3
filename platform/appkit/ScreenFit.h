#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// Keeps a top-level window with its frame on the screen's area for windows.
// A window manager's title bar and borders are known only once it has
// framed the window: until then a window sized to the screen's available
// area is taller than the screen by its title bar. When the frame becomes
// known, the window shrinks to what fits beside it and moves inside the
// area; after that it is the user's to size.
class ScreenFit : public QObject {
    Q_OBJECT
public:
    // Watches the window until its frame is known and it has been fitted
    // once; the watcher then goes.
    static void fitWhenFramed(QWidget* window);
    // The window manager's frame around the window: known once the window
    // has been framed, zero before (and without a window manager).
    static QMargins frameMargins(const QWidget* window);
    // The largest content size whose frame fits the available area.
    static QSize availableContentSize(const QWidget* window);
    // The frame rectangle moved (and shrunk, as a last resort) to lie
    // inside the area.
    static QRect fittedFrame(const QRect& frame, const QRect& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScreenFit(QWidget* window);
    // True once the window was fitted with its frame known.
    bool fit();
    QWidget* m_window;
};

} // namespace platform
