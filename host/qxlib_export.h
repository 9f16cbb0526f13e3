// Import/export decoration for the host framework libraries QXLibCore and QXAFLib.
//
// On Windows the framework's classes live in Microsoft's C++ ABI: only code
// compiled for that ABI (clang for the msvc target, cmake/MicrosoftAbi.cmake)
// exports or imports them (QXLIBCORE_CLASS, QXAFLIB_CLASS). Code built by GCC
// sees them undecorated and must not call their members: a call would name
// a GCC-mangled symbol no framework library has, and fail to link.
#pragma once

// QXLIBCORE_ORDINAL marks the core functions exported by number only: on
// Windows QXLibCore exports them through qxlib/core/QXLibCore.def (a dllexport
// would add a named export too). QXLIBCORE_API marks its functions exported
// by name.
#if defined(_WIN32)
#if defined(QXLIBCORE_BUILD)
#define QXLIBCORE_API __declspec(dllexport)
#define QXLIBCORE_ORDINAL
#else
#define QXLIBCORE_API __declspec(dllimport)
#define QXLIBCORE_ORDINAL __declspec(dllimport)
#endif
#if defined(_MSC_VER)
#define QXLIBCORE_CLASS QXLIBCORE_API
#if defined(QXAFLIB_BUILD)
#define QXAFLIB_CLASS __declspec(dllexport)
#else
#define QXAFLIB_CLASS __declspec(dllimport)
#endif
#else
#define QXLIBCORE_CLASS
#define QXAFLIB_CLASS
#endif
#else
#define QXLIBCORE_API __attribute__((visibility("default")))
#define QXLIBCORE_ORDINAL __attribute__((visibility("default")))
#define QXLIBCORE_CLASS QXLIBCORE_API
#define QXAFLIB_CLASS __attribute__((visibility("default")))
#endif
