// How a plug-in module marks the functions and classes the host reaches by
// name: exported from the DLL on Windows, default visibility elsewhere. The
// exported functions use the compiler's default (cdecl) calling convention.
//
// On Windows the module's class is exported by the code compiled for
// Microsoft's C++ ABI that defines it (ZUZ_EXPORT_CLASS). C functions of that
// code are exported through the module's definition file instead: the
// MinGW-mode linker reads a C name in such an object's export directive with
// one leading underscore too many. Functions built by GCC mark themselves.
#pragma once

#if defined(_WIN32)
#if defined(_MSC_VER)
#define ZUZ_EXPORT
#define ZUZ_EXPORT_CLASS __declspec(dllexport)
#else
#define ZUZ_EXPORT __declspec(dllexport)
#define ZUZ_EXPORT_CLASS
#endif
#else
#define ZUZ_EXPORT __attribute__((visibility("default")))
#define ZUZ_EXPORT_CLASS ZUZ_EXPORT
#endif
