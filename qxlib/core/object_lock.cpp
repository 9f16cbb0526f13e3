/*
 * Pairs a recursive mutex with an atomic reference count behind an opaque pointer, and tallies the
 * existing locks so that CoreGetLiveObjects can report how many framework objects are alive.
 */
#include "qxlib/core/object_lock.h"

#include <atomic>
#include <mutex>

#include "host/qxlib_core.h"

struct ObjectLock {
    std::recursive_mutex mutex;
    std::atomic<int32_t> count{1};
};

namespace {
// Framework objects alive now: every one holds exactly one lock.
std::atomic<uint32_t> liveObjects{0};
}  // namespace

extern "C" {

ObjectLock* QxLockCreate(void)
{
    auto* lock = new ObjectLock;
    ++liveObjects;
    return lock;
}

void QxLockDestroy(ObjectLock* lock)
{
    if (lock == nullptr)
        return;
    delete lock;
    --liveObjects;
}

void QxLockEnter(ObjectLock* lock)
{
    lock->mutex.lock();
}

uint32_t QxLockTryEnter(ObjectLock* lock)
{
    return lock->mutex.try_lock() ? 0u : 1u;
}

void QxLockLeave(ObjectLock* lock)
{
    lock->mutex.unlock();
}

int32_t QxLockCountAdd(ObjectLock* lock, int32_t delta)
{
    // The count changes without the mutex, and zero frees nothing here: the caller acts on the
    // returned value.
    return lock->count += delta;
}

int32_t QxLockCount(ObjectLock* lock)
{
    return lock->count.load();
}

uint32_t CoreGetLiveObjects(void)
{
    return liveObjects.load();
}
}
