// Sleeping and the millisecond clock.
#include <chrono>
#include <thread>

#include "win32compat/win32_api.h"

extern "C" {

void Sleep(DWORD milliseconds)
{
    // Sleep(0) gives up the rest of the time slice on Windows, for a host whose
    // other threads wait on the encode. Linux preempts a running thread anyway
    // when another one is due, and sched_yield() hands the core to any runnable
    // task of the machine for that task's whole slice: an encode that yields
    // once a block, as the pass does, took 16 times its processor time in wall
    // time beside one busy process on its core. So here it returns at once.
    if (milliseconds == 0)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD timeGetTime(void)
{
    // Milliseconds of a monotonic clock; wraps around every 2^32 ms like Windows.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
}
