/*
 * Holds a top-level window's frame inside its screen's available area. fitWhenFramed attaches one
 * watcher per window as a child object, marked by a window property. The watcher's event filter
 * calls fit on every show, move or resize. fit does nothing until the window manager's frame
 * margins are nonzero; the first fit that succeeds clears the mark, and the watcher removes its
 * filter and deletes itself.
 */
#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {
// Set while a watcher is attached, so a window never gets two watchers.
const char* const kWatchedProperty = "velumoScreenFitWatched";

QRect availableArea(const QWidget* window)
{
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

ScreenFit::ScreenFit(QWidget* window)
    : QObject(window), m_window(window)
{
    window->setProperty(kWatchedProperty, true);
    window->installEventFilter(this);
}

void ScreenFit::fitWhenFramed(QWidget* window)
{
    if (!window || window->property(kWatchedProperty).toBool())
        return;
    auto* watcher = new ScreenFit(window);
    // A window already shown and framed is fitted at once, so no watcher needs to stay.
    if (window->isVisible() && watcher->fit()) {
        window->setProperty(kWatchedProperty, false);
        delete watcher;
    }
}

QMargins ScreenFit::frameMargins(const QWidget* window)
{
    if (!window || !window->isVisible())
        return {};
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

QSize ScreenFit::availableContentSize(const QWidget* window)
{
    const QRect area = availableArea(window);
    const QMargins frame = frameMargins(window);
    return QSize(std::max(0, area.width() - frame.left() - frame.right()),
                 std::max(0, area.height() - frame.top() - frame.bottom()));
}

QRect ScreenFit::fittedFrame(const QRect& frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    // Shrinking first keeps each clamp's lower bound at or below its upper bound. For example, in
    // an area 1920 wide starting at 0, a frame 2000 wide becomes 1920 wide, and its left edge is
    // clamped to [0, 0].
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}

bool ScreenFit::fit()
{
    const QMargins frame = frameMargins(m_window);
    if (frame.isNull())
        return false;
    const QRect area = availableArea(m_window);
    const QRect now = m_window->frameGeometry();
    const QRect fitted = fittedFrame(now, area);
    // resize() takes the content size, so the frame is taken off, and the result never goes below
    // the window's minimum size.
    if (fitted.size() != now.size())
        m_window->resize(fitted.size().shrunkBy(frame).expandedTo(m_window->minimumSize()));
    if (fitted.topLeft() != now.topLeft())
        m_window->move(fitted.topLeft());
    return true;
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        fit()) {
        m_window->removeEventFilter(this);
        m_window->setProperty(kWatchedProperty, false);
        deleteLater();
    }
    // Events are only observed and always passed on.
    return QObject::eventFilter(watched, event);
}

} // namespace platform
