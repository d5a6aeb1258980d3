#pragma once

namespace platform {

// Memory the program has freed stays with the allocator for a while before
// the system gets it back: the C library keeps freed blocks in the middle
// of its heaps, and the address sanitizer's allocator holds freed blocks
// back (its quarantine) and returns free pages to the system only now and
// then. Until then the system counts them as used, and a reading of how
// much memory the process may still get comes out short by that much.
class FreedMemory {
public:
    // Gives what is freed back to the system now, so that a reading made
    // next sees the room it left. Costs a walk over the allocator's free
    // lists: for a moment when a judgement depends on it, not for every
    // reading.
    static void giveBack();
};

} // namespace platform
