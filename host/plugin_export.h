// How a plug-in module marks the functions and classes the host reaches by
// name: exported from the DLL on Windows, default visibility elsewhere. The
// exported functions use the compiler's default (cdecl) calling convention.
#pragma once

#if defined(_WIN32)
#define ZUZ_EXPORT __declspec(dllexport)
#if defined(_MSC_VER)
// Code compiled for Microsoft's ABI exports its C functions through the
// module's definition file instead: the MinGW-mode linker reads a C name in
// such an object's export directive with one leading underscore too many.
#define ZUZ_EXPORT_C
#else
#define ZUZ_EXPORT_C __declspec(dllexport)
#endif
#else
#define ZUZ_EXPORT __attribute__((visibility("default")))
#define ZUZ_EXPORT_C ZUZ_EXPORT
#endif
