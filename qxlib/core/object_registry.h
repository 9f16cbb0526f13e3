// The framework's table of known objects: which address is which kind of
// object, and the interfaces registered for framework objects.
#pragma once

#include <cstdint>

namespace qxcore {

// Records `object` as a `fourcc` object on behalf of `owner`; a later entry for
// the same address replaces the earlier one.
void RegisterObject(const void* object, uint32_t fourcc, const void* owner);
// Drops every entry `owner` made.
void UnregisterOwner(const void* owner);
// The FourCC recorded for `object`, 0 when unknown.
uint32_t LookupObject(const void* object);

void AddInterface(const void* object, uint32_t fourcc, uint32_t value);
void DeleteInterfaces(const void* object);

}  // namespace qxcore
