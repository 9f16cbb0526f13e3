// Sleeping and the millisecond clock.
#include <chrono>
#include <thread>

#include "win32compat/win32_api.h"

extern "C" {

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();  // give up the rest of the time slice
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD timeGetTime(void)
{
    // Milliseconds of a monotonic clock; wraps around every 2^32 ms like Windows.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
}
