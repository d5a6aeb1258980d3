#pragma once

namespace platform {

// Work the user does not watch (a save's encoding) runs on threads that
// give way to the window's thread: when both want a processor, the
// window's gets it at once and nearly whole, so it goes on answering the
// user and the window manager while the work keeps every other moment of
// the processors. The work is no slower when nothing else wants them.
class BackgroundPriority {
public:
    BackgroundPriority() = delete;

    // How many steps below the thread that started it such work runs, on
    // the scale of nice values: beside a busy thread of the usual priority
    // it gets about a quarter of a processor. Ten steps (a tenth) gave the
    // window no quicker answers, and when other programs of the session
    // kept the same processors busy the save took ten times as long.
    static constexpr int Steps = 5;

    // Lowers the calling thread's priority by Steps, as far as the lowest
    // there is. Threads it starts afterwards inherit the lower priority.
    // A thread cannot take it back (raising a priority takes privileges):
    // call it on a thread that ends with the work.
    static void lowerThisThread();
};

} // namespace platform
