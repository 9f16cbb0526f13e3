// Functions of the host's core library QXLibCore. On Windows the numbered ones
// are exported by ordinal only (the number after each name below); plug-ins
// call them by these names through the import library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/qxlib_export.h"

class Class_VCOM;

extern "C" {

// 1: the zero-terminated full path of the module that calls it. Returns the
// length written, or 0 when the path does not fit `capacity` (buffer then "").
QXLIBCORE_ORDINAL uint32_t CoreGetModulePath(char* buffer, uint32_t capacity);
// 3: *offset receives the byte offset of the file-name part of `path` (just
// behind its last '\\' or '/'). `flags` must be 0. Returns the offset.
QXLIBCORE_ORDINAL uint32_t CoreGetFileNameOffset(const char* path, int* offset, uint32_t flags);
// 18: allocates `size` bytes; null when it cannot. Blocks the plug-in hands
// to the host come from here, so that the host can release them. `kind` 1
// asks for memory shared between modules, the only kind the plug-in uses.
QXLIBCORE_ORDINAL void* CoreAlloc(uint32_t kind, uint32_t size);
// 19: releases a block from CoreAlloc (null is ignored).
QXLIBCORE_ORDINAL void CoreFree(void* block);
// 33: registers `value` under `fourcc` for `object` (whose framework part is `vcom`).
QXLIBCORE_ORDINAL void CoreAddInterface(void* object, Class_VCOM* vcom, uint32_t fourcc, uint32_t value);
// 34: removes what CoreAddInterface registered for `object`.
QXLIBCORE_ORDINAL void CoreDeleteInterface(void* object);
// 36: the FourCC of a framework object or host stream object; 0 for anything else.
QXLIBCORE_ORDINAL uint32_t CoreGetObjectFourCC(const void* object);
// 39, 40, 65: dialog lifecycle notifications (the host's bookkeeping only).
QXLIBCORE_ORDINAL void CoreDialogReady(void* window);
QXLIBCORE_ORDINAL void CoreDialogDestroyed(void* window);
// 64: UTF-16 to UTF-8. With target null and targetBytes 0 returns the bytes
// needed including the terminating zero; otherwise writes at most targetBytes
// (zero-terminated) and returns the bytes written. length -1: zero-terminated.
// Unpaired surrogates become U+FFFD.
QXLIBCORE_ORDINAL int CoreWideToUtf8(char* target, int targetBytes, const char16_t* text, int length);
QXLIBCORE_ORDINAL void CoreDialogCreated(void* window);

// Host-side controls (exported by name; plug-ins do not call them).

// Makes CoreGetModulePath report `directory` + separator + the calling module's
// file name instead of the real location. Null or "" restores the real one.
// Call before loading a plug-in: plug-ins read the path once, at load.
QXLIBCORE_API void CoreSetModuleDirectory(const char* directory);
// Registers/unregisters a host object so CoreGetObjectFourCC reports `fourcc`.
QXLIBCORE_API void CoreRegisterObject(const void* object, uint32_t fourcc);
QXLIBCORE_API void CoreUnregisterObject(const void* object);

// Test control: after `allowed` more successful CoreAlloc calls every further
// one fails (object memory from Class_VCOM's operator new included); a negative
// value lifts the limit (the default).
QXLIBCORE_API void CoreSetAllocLimit(int32_t allowed);

// Test control: blocks from CoreAlloc not yet released, and framework objects
// (Class_VCOM) constructed and not yet destroyed, so that a host can check
// that everything it was given came back.
QXLIBCORE_API uint32_t CoreGetLiveBlocks(void);
QXLIBCORE_API uint32_t CoreGetLiveObjects(void);

// Counters of the dialog notifications, for tests of dialog hosts.
struct CoreDialogCalls {
    uint32_t created;
    uint32_t ready;
    uint32_t destroyed;
    void* lastWindow;
};
QXLIBCORE_API CoreDialogCalls CoreGetDialogCalls(void);

// Test control: `observer` (null: none) is called with `context`, the
// notification's number (65 created, 39 ready, 40 destroyed) and the dialog
// window at every dialog notification, on the notifying thread.
typedef void (*CoreDialogObserver)(void* context, uint32_t notification, void* window);
QXLIBCORE_API void CoreSetDialogObserver(CoreDialogObserver observer, void* context);
}
