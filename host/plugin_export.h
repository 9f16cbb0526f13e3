// How a plug-in module marks the functions and classes the host reaches by
// name: exported from the DLL on Windows, default visibility elsewhere. The
// exported functions use the compiler's default (cdecl) calling convention.
#pragma once

#if defined(_WIN32)
#define ZUZ_EXPORT __declspec(dllexport)
#else
#define ZUZ_EXPORT __attribute__((visibility("default")))
#endif
