#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// Runs the event loop until the condition holds or a generous deadline
// passes (a sanitizer build on two cores is slow), and says whether it holds.
// The thread sleeps in the event loop between checks: a condition that
// another thread makes true is seen within a few milliseconds, and the
// wait takes no processor from the work it waits for.
inline bool processEventsUntil(const std::function<bool()>& condition, int deadlineMs = 60000)
{
    const QDeadlineTimer deadline(deadlineMs);
    // Wakes the wait even when nothing is posted to this thread.
    QTimer tick;
    tick.setInterval(5);
    tick.start();
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return condition();
}
