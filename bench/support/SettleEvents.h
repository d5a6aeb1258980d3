#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <chrono>

// Handles events until none is left to handle (every repaint and every
// piece of work the event queued is done); the time then.
inline std::chrono::steady_clock::time_point settleEvents()
{
    auto* dispatcher = QAbstractEventDispatcher::instance();
    for (;;) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            return std::chrono::steady_clock::now();
    }
}
