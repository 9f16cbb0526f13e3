// Dialog lifecycle notifications. The host counts them and tells a test's
// observer, if one is set.
#include <mutex>

#include "host/qxlib_core.h"

namespace {

// The ordinals the notifications are exported under name them for observers.
constexpr uint32_t NotifyCreated = 65;
constexpr uint32_t NotifyReady = 39;
constexpr uint32_t NotifyDestroyed = 40;

std::mutex callsMutex;
CoreDialogCalls calls{};
CoreDialogObserver observer = nullptr;
void* observerContext = nullptr;

void Notify(uint32_t CoreDialogCalls::*counter, uint32_t notification, void* window)
{
    CoreDialogObserver tell = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(callsMutex);
        ++(calls.*counter);
        calls.lastWindow = window;
        tell = observer;
        context = observerContext;
    }
    // Outside the lock: the observer may look at the window, which sends messages.
    if (tell != nullptr)
        tell(context, notification, window);
}

}  // namespace

extern "C" {

void CoreDialogCreated(void* window)
{
    Notify(&CoreDialogCalls::created, NotifyCreated, window);
}

void CoreDialogReady(void* window)
{
    Notify(&CoreDialogCalls::ready, NotifyReady, window);
}

void CoreDialogDestroyed(void* window)
{
    Notify(&CoreDialogCalls::destroyed, NotifyDestroyed, window);
}

CoreDialogCalls CoreGetDialogCalls(void)
{
    std::lock_guard<std::mutex> hold(callsMutex);
    return calls;
}

void CoreSetDialogObserver(CoreDialogObserver newObserver, void* context)
{
    std::lock_guard<std::mutex> hold(callsMutex);
    observer = newObserver;
    observerContext = context;
}
}
