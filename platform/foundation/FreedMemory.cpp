#include "FreedMemory.h"
#include "AddressSanitizer.h"

#if defined(VELUMO_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void FreedMemory::giveBack()
{
#if defined(VELUMO_ADDRESS_SANITIZER)
    // Empties the quarantine into the free lists and returns their free
    // pages to the system.
    __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
    // Free pages from the middle of every heap too, not only from its end.
    malloc_trim(0);
#endif
}

} // namespace platform
