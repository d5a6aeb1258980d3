#include "FontConfigWarmUp.h"

#include <dlfcn.h>

namespace platform {

namespace {
// The library's set-up: reads the configuration and the font caches, once
// per process, safe from any thread.
using InitFunction = int (*)();

InitFunction loadedInit()
{
    // Only if already in the process: loading it here would add the very
    // start-up work this saves to a toolkit that does not use it.
    void* const library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    auto* const init = reinterpret_cast<InitFunction>(dlsym(library, "FcInit"));
    // The toolkit's own reference keeps the library loaded.
    dlclose(library);
    return init;
}
} // namespace

FontConfigWarmUp::FontConfigWarmUp()
{
    if (const InitFunction init = loadedInit()) {
        try {
            m_thread = std::thread([init] { init(); });
        } catch (...) {
            // No thread to be had: the toolkit reads the configuration
            // itself, as it would without this.
        }
    }
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
