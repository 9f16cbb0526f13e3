// Import/export decoration for the host framework libraries QXLibCore and QXAFLib.
#pragma once

// QXLIBCORE_ORDINAL marks the core functions exported by number only: on
// Windows QXLibCore exports them through qxlib/core/QXLibCore.def (a dllexport
// would add a named export too).
#if defined(_WIN32)
#if defined(QXLIBCORE_BUILD)
#define QXLIBCORE_API __declspec(dllexport)
#define QXLIBCORE_ORDINAL
#else
#define QXLIBCORE_API __declspec(dllimport)
#define QXLIBCORE_ORDINAL __declspec(dllimport)
#endif
#if defined(QXAFLIB_BUILD)
#define QXAFLIB_API __declspec(dllexport)
#else
#define QXAFLIB_API __declspec(dllimport)
#endif
#else
#define QXLIBCORE_API __attribute__((visibility("default")))
#define QXLIBCORE_ORDINAL __attribute__((visibility("default")))
#define QXAFLIB_API __attribute__((visibility("default")))
#endif
