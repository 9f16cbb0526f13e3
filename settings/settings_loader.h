// The settings file's location and the loader that fills a record from it.
#pragma once

#include "settings/vorbis_enc_param.h"

constexpr unsigned SettingsPathCapacity = 1024;

// Full path of the settings file: the directory the core library reports for
// the module, plus SettingsFileName. The module's load step fills it; empty
// when that path would not fit (or before the module is loaded).
extern char SettingsFilePath[SettingsPathCapacity];

// Reads the settings file at SettingsFilePath into a new record from
// CoreAlloc(1, 32), owned by the caller (release with CoreFree). Missing file,
// section or keys give the defaults; an empty SettingsFilePath gives the
// defaults without touching any file. *modeIndex, when given, receives the
// mode index of the loaded Bitrate. Returns null only when no block could be
// allocated.
VorbisEncParam* LoadVorbisEncParam(int* modeIndex);
