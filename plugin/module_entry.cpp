// The module's load notification: on Windows the DLL entry point, elsewhere a
// load-time constructor that does the same work once.
#include "plugin/module_state.h"

#if defined(_WIN32)

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/)
{
    // Every kind of notification reports success; only the first does work.
    return OnModuleLoad(instance);
}

#else

#include <dlfcn.h>

namespace {

__attribute__((constructor)) void ModuleLoaded()
{
    // The module's base address stands in for its instance handle.
    Dl_info info{};
    HINSTANCE instance = nullptr;
    if (dladdr(reinterpret_cast<void*>(&ModuleLoaded), &info) != 0)
        instance = info.dli_fbase;
    OnModuleLoad(instance);
}

}  // namespace

#endif
