// The framework's table of known objects: which address is which kind of
// object, and the interfaces registered for framework objects. C functions:
// the framework's classes call them from code built in Microsoft's ABI on
// Windows.
#pragma once

#include <stdint.h>

extern "C" {

// Records `object` as a `fourcc` object on behalf of `owner`; a later entry for
// the same address replaces the earlier one.
void QxRegisterObject(const void* object, uint32_t fourcc, const void* owner);
// Drops every entry `owner` made.
void QxUnregisterOwner(const void* owner);
}
