/*
 * Caps the C library allocator's heap count at Most through mallopt; with any other allocator,
 * limit() does nothing.
 */
#include "ThreadHeaps.h"
#include "AddressSanitizer.h"

#if defined(__GLIBC__) && !defined(VELUMO_ADDRESS_SANITIZER)
#include <malloc.h>
#endif

namespace platform {

void ThreadHeaps::limit()
{
#if defined(__GLIBC__) && !defined(VELUMO_ADDRESS_SANITIZER)
    mallopt(M_ARENA_MAX, Most);
#endif
}

} // namespace platform
