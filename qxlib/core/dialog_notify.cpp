// Dialog lifecycle notifications. The host only counts them.
#include <mutex>

#include "host/qxlib_core.h"

namespace {
std::mutex callsMutex;
CoreDialogCalls calls{};
}  // namespace

extern "C" {

void CoreDialogCreated(void* window)
{
    std::lock_guard<std::mutex> hold(callsMutex);
    ++calls.created;
    calls.lastWindow = window;
}

void CoreDialogReady(void* window)
{
    std::lock_guard<std::mutex> hold(callsMutex);
    ++calls.ready;
    calls.lastWindow = window;
}

void CoreDialogDestroyed(void* window)
{
    std::lock_guard<std::mutex> hold(callsMutex);
    ++calls.destroyed;
    calls.lastWindow = window;
}

CoreDialogCalls CoreGetDialogCalls(void)
{
    std::lock_guard<std::mutex> hold(callsMutex);
    return calls;
}
}
