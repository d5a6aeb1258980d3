#pragma once

#include <thread>

namespace platform {

// Does two pieces of the toolkit's start on a thread of its own, while the
// main thread makes the application object and the first window:
// - loads the X display plug-in (and the libraries it needs), which the
//   application object loads as it connects to the display;
// - reads the system's font configuration (its rules files and the font
//   caches they name), which the toolkit reads the first time a window
//   measures text.
// Both are a good part of the time to the first window. The system's
// loader and the font library each do their work once per process,
// whichever thread comes first, so the main thread finds them done, waits
// for them to finish, or does them itself as before.
//
// The plug-in only where the toolkit will take it: on an X display, where
// neither the user nor the program asked for another platform or plug-in
// folder. The font configuration only where the toolkit has loaded the
// library (it is looked up, never loaded here).
class ToolkitWarmUp {
public:
    // After the display platform is chosen, before the application object.
    ToolkitWarmUp();
    // Waits for the work, if it still runs.
    ~ToolkitWarmUp();

    ToolkitWarmUp(const ToolkitWarmUp&) = delete;
    ToolkitWarmUp& operator=(const ToolkitWarmUp&) = delete;

    // Whether there was anything to do (and a thread to do it).
    bool started() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};

} // namespace platform
