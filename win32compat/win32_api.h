// The Windows functions the plug-in calls. On Windows this is the system's own
// <windows.h>; elsewhere it declares the small stand-ins in win32compat/, which
// follow the Windows semantics the plug-in relies on.
#pragma once

#if defined(_WIN32)

#include <windows.h>
#include <mmsystem.h>

#else

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using HINSTANCE = void*;
using HMODULE = void*;
using HWND = void*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

extern "C" {

// Private-profile (INI file) access. Section and key names match without regard
// to case; values are returned cut to the buffer (always zero-terminated). A
// null section or key reads the default (the Windows listing forms are not
// provided). The Int form reads an optional sign and the leading digits.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
// Creates the file, section and key as needed, keeping everything else in the
// file (other sections, keys, comments). A null value deletes the key.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

LPSTR lstrcpyA(LPSTR target, LPCSTR source);
int lstrlenA(LPCSTR text);
int lstrcmpiA(LPCSTR a, LPCSTR b);

// CP_ACP is the narrow locale's character set (nl_langinfo(CODESET)); CP_UTF8
// is UTF-8. Returns UTF-16 units (with the terminator when sourceLength is -1),
// 0 on failure; with wideCapacity 0 only the size is returned.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR wide,
                        int wideCapacity);

void Sleep(DWORD milliseconds);
DWORD timeGetTime(void);
BOOL DisableThreadLibraryCalls(HMODULE module);
}

#endif
