// Import/export decoration for the host framework libraries QXLibCore and QXAFLib.
#pragma once

#if defined(_WIN32)
#  if defined(QXLIBCORE_BUILD)
#    define QXLIBCORE_API __declspec(dllexport)
#  else
#    define QXLIBCORE_API __declspec(dllimport)
#  endif
#  if defined(QXAFLIB_BUILD)
#    define QXAFLIB_API __declspec(dllexport)
#  else
#    define QXAFLIB_API __declspec(dllimport)
#  endif
#else
#  define QXLIBCORE_API __attribute__((visibility("default")))
#  define QXAFLIB_API __attribute__((visibility("default")))
#endif
