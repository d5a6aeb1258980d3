#include "BackgroundPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void BackgroundPriority::lowerThisThread()
{
    // On Linux a priority belongs to a thread, named by its own id here
    // (the process's id would name the main thread only).
    const auto thread = id_t(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0)
        return;
    // The kernel keeps a value past the lowest at the lowest. Should it
    // refuse, the work runs as it always did.
    setpriority(PRIO_PROCESS, thread, now + Steps);
}

} // namespace platform
