// Shared libraries get no per-thread notifications here, so there is nothing to switch off.
#include "win32compat/win32_api.h"

extern "C" BOOL DisableThreadLibraryCalls(HMODULE /*module*/)
{
    return TRUE;
}
