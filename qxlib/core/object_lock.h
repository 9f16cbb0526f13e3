// The lock and reference count of one framework object, as C functions, so
// that Class_VCOM needs no C++ library of its own (on Windows it is built
// freestanding in Microsoft's ABI). The count starts at 1, the creator's.
#pragma once

#include <stdint.h>

extern "C" {

struct ObjectLock;

// A new lock with the count 1. Allocation failure throws where the C++
// runtime can carry it out of the framework's constructor, else ends the process.
ObjectLock* QxLockCreate(void);
void QxLockDestroy(ObjectLock* lock);

// A recursive lock: the owning thread may take it again.
void QxLockEnter(ObjectLock* lock);
// 0 when the lock was taken, else 1.
uint32_t QxLockTryEnter(ObjectLock* lock);
void QxLockLeave(ObjectLock* lock);

// Adds `delta` to the count and returns the new count.
int32_t QxLockCountAdd(ObjectLock* lock, int32_t delta);
int32_t QxLockCount(ObjectLock* lock);
}
