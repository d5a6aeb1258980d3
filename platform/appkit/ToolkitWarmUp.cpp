#include "ToolkitWarmUp.h"

#include <dlfcn.h>

namespace platform {

namespace {
// The font library's set-up: reads the configuration and the font caches,
// once per process, safe from any thread.
using InitFunction = int (*)();

InitFunction loadedFontConfigInit()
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

ToolkitWarmUp::ToolkitWarmUp()
{
    const InitFunction fontConfigInit = loadedFontConfigInit();
    if (!fontConfigInit)
        return;
    try {
        m_thread = std::thread([fontConfigInit] { fontConfigInit(); });
    } catch (...) {
        // No thread to be had: the toolkit does it all itself, as it would
        // without this.
    }
}

ToolkitWarmUp::~ToolkitWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
