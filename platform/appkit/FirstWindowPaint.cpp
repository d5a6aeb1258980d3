#include "FirstWindowPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace platform {

FirstWindowPaint::FirstWindowPaint(std::function<void()> function) : m_function(std::move(function)) {}

void FirstWindowPaint::then(std::function<void()> function)
{
    if (!function || !QCoreApplication::instance())
        return;
    // Owned by the application: gone with it should no window ever paint.
    auto* watch = new FirstWindowPaint(std::move(function));
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

bool FirstWindowPaint::eventFilter(QObject* watched, QEvent* event)
{
    // A window paints its widgets one paint event each (the window itself
    // gets none when they cover it), the flush to the screen after them,
    // all before the event loop turns again: the first such event of any
    // widget will do.
    if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType()) {
        m_painted = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> function = std::move(m_function);
            deleteLater();
            function();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
