#pragma once

namespace platform {

// The C library's allocator gives each thread that allocates a heap of its
// own, up to eight for every processor, and each such heap reserves 64 MiB
// of address space however little of it the thread uses. The program's
// helper threads (the encoders', the undo history's, the toolkit's) come
// and go in numbers: with a gigabyte picture held three times over (the
// picture, the undo history's view of it and a save's frozen copy) their
// reservations were what a 4 GiB address-space limit (ulimit -v) ran out
// of, and more of them the busier the machine. A few heaps, shared by all
// threads, hold the same blocks: the threads allocate once per piece of
// work, not per pixel, so they hardly ever wait for one another.
//
// Only with the C library's own allocator; elsewhere (a sanitizer's, for
// one) it does nothing.
class ThreadHeaps
{
public:
    // The most heaps the allocator keeps, its main one included.
    static constexpr int Most = 4;
    // First thing in main, before any thread starts: heaps made before
    // stay.
    static void limit();
};

} // namespace platform
