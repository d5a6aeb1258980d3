#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Runs a function once, just after the first window of the program has
// painted (from the event loop, once that paint is over), for work that
// start-up holds back until then.
class FirstWindowPaint final : public QObject {
public:
    // Needs the application object; the function runs on the main thread.
    static void then(std::function<void()> function);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstWindowPaint(std::function<void()> function);

    std::function<void()> m_function;
    bool m_painted = false;
};

} // namespace platform
