#pragma once

#include <thread>

namespace platform {

// Reads the system's font configuration on a thread of its own while the
// program starts. The toolkit reads it (its rules files and the font caches
// they name) the first time a window measures text, a good part of the time
// to the first window, and on the main thread; begun first thing in main,
// the reading overlaps the toolkit's own start instead. The library
// underneath sets itself up once whichever thread comes first, so the
// toolkit finds the configuration ready or reads it as before.
//
// Only where the toolkit has already loaded the font configuration library
// (it is looked up, never loaded here); elsewhere this does nothing.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    // Waits for the reading, if it still runs.
    ~FontConfigWarmUp();

    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Whether a reading was started (the library is there).
    bool started() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};

} // namespace platform
