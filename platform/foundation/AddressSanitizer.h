#pragma once

// VELUMO_ADDRESS_SANITIZER is defined where the code is built with the
// address sanitizer, whichever compiler built it: gcc announces the
// sanitizer with a macro of its own, clang (before 18) only through
// __has_feature. Its allocator, quarantine and shadows stand in for the C
// library's heap, so code that tunes the heap, or measures it, asks here.
#if defined(__SANITIZE_ADDRESS__)
#define VELUMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELUMO_ADDRESS_SANITIZER 1
#endif
#endif
