#pragma once

#include <thread>

namespace platform {

// Reads the system's font configuration (its rules files and the font
// caches they name) on a thread of its own, while the main thread makes the
// application object and the first window; the toolkit reads it the first
// time a window measures text, and it is a good part of the time to the
// first window. The font library keeps one configuration per process: the
// main thread finds it read, or, if it asks while the read is still under
// way, reads it again itself (the library keeps the first that finishes),
// which costs what it did without this. Only where the toolkit has loaded
// the library (it is looked up, never loaded here).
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
