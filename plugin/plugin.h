// The plug-in's face to the host: the information record, the format table
// with its callback slots, and the one function the host calls by name.
#pragma once

#include <cstdint>

#include "host/vcom.h"
#include "host/plugin_export.h"
#include "settings/vorbis_enc_param.h"
#include "win32compat/win32_api.h"

struct EncoderTable;

struct PluginInfo {
    uint32_t Version;  // 0x2500
    const char* Description;
    const char* Author;
    const char* AuthorUrl;
    const char* ShortName;
    uint32_t Reserved1;
    uint32_t (*GetEncoderTable)(EncoderTable* table);
    uint32_t Reserved2;
};

struct EncoderTable {
    uint32_t Count;  // 2
    const uint32_t* FourCCs;
    const char* const* Names;
    const char* const* Extensions;  // without a dot
    uint32_t (*CreateEncoder)(uint32_t fourcc, Class_VCOM** out);
    HWND (*OpenSettingsDialog)(uint32_t fourcc, uint32_t unused, HWND parent, intptr_t initParam);
    uint32_t (*FreeEncoderParam)(VorbisEncParam* param);
    int32_t (*LoadEncoderParam)(uint32_t fourcc, VorbisEncParam** out);
    int32_t (*CopyEncoderParam)(uint32_t fourcc, VorbisEncParam** out, const VorbisEncParam* source);
};

#if !defined(_WIN64) && (defined(_WIN32) || UINTPTR_MAX == 0xFFFFFFFFu)
static_assert(sizeof(PluginInfo) == 32, "PluginInfo is 32 bytes on 32-bit hosts");
static_assert(sizeof(EncoderTable) == 36, "EncoderTable is 36 bytes on 32-bit hosts");
#endif

extern "C" {
// Copies the plug-in information into *info; 0, or VSS_E_INVALID for null.
ZUZ_EXPORT uint32_t VSSGetPluginInfo(PluginInfo* info);
// The module's own release ("1.0.0"), the number its version resource and
// its packages carry; PluginInfo.Version is the interface's, not the module's.
ZUZ_EXPORT const char* ZuZuveziModuleVersion(void);
// How many threads each encode of this module that starts later may use.
// 1..64 puts that count in force and returns the count it replaces; 0 returns
// the count in force and changes nothing; any other value returns -1 and
// changes nothing. The count is 1 until a host sets it, so a host that never
// calls this gets encodes that run wholly on the thread that calls
// ProcessData.
ZUZ_EXPORT int32_t ZuZuveziSetEncodeThreads(int32_t threads);
}
