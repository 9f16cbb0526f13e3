// A host's side of the plug-in boundary, for tests and benchmarks: host
// stream objects that forward to plain C calls, and the calls a host makes on
// an encoder object through its virtual tables. On Windows host_calls.cpp is
// compiled for Microsoft's C++ ABI, as the player is, so code built with GCC
// reaches the module's classes only through these C functions; natively it is
// compiled like everything else. Every function is cdecl with a C name.
#pragma once

#include <stdint.h>

#include "encoder/pass_streams.h"
#include "host/host_streams.h"
#include "host/vcom.h"

extern "C" {

// Host stream objects whose operations call `calls` (copied); the source
// reports `frames` as its length. Their memory comes from CoreAlloc, so it
// counts among the blocks a test sees live; null when it cannot be had.
Class_VAudioSource* HostNewSource(const PassSource* calls, uint64_t frames);
void HostDeleteSource(Class_VAudioSource* source);
Class_VOutputStream* HostNewOutput(const PassOutput* calls);
void HostDeleteOutput(Class_VOutputStream* output);

// The framework table of an object (its Class_VCOM part).
uint32_t HostCreate(Class_VCOM* object, const void* info);
uint32_t HostResetData(Class_VCOM* object);
uint32_t HostQueryInterface(Class_VCOM* object, uint32_t id, void** out);
int32_t HostAddRef(Class_VCOM* object);
int32_t HostRelease(Class_VCOM* object);
int32_t HostGetRefCount(Class_VCOM* object);
uint32_t HostGetFourCC(Class_VCOM* object);
int HostIsCreated(Class_VCOM* object);
// Deletes the object through its virtual destructor, whatever its count.
void HostDelete(Class_VCOM* object);

// The encoder table: asks the object for its encoder part (FourCC_VSSE) and
// calls ProcessData there; VSS_E_INVALID when the object has no such part.
uint32_t HostProcessData(Class_VCOM* object);

// The seven members Create stored, read from the encoder part (FourCC_VSSE)
// as a host that knows the framework's class sees them. 0, or VSS_E_INVALID
// when the object has no encoder part.
struct HostEncoderMembers {
    uintptr_t hostValue;
    const void* source;
    const void* output;
    const void* param;
    const void* trackInfo;
    uintptr_t progressContext;
};
uint32_t HostGetEncoderMembers(Class_VCOM* object, HostEncoderMembers* members);

// ContainerFlags of the encoder object the query for FourCC_AOTV gives;
// 0xFFFFFFFF when the object gives none.
uint32_t HostContainerFlags(Class_VCOM* object);
}
