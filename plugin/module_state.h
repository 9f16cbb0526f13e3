// Module-wide values fixed once, when the module is loaded.
#pragma once

#include "win32compat/win32_api.h"

constexpr unsigned SettingsPathCapacity = 1024;

// The module's instance handle (its dialog resources are loaded through it).
extern HINSTANCE ModuleInstance;
// Full path of the settings file: the directory the core library reports for
// this module, plus "Encoder.cfg". Empty when that path would not fit.
extern char SettingsFilePath[SettingsPathCapacity];

// Fills `path` with the settings file's path beside the calling module; false
// (and "") when the directory and "Encoder.cfg" do not fit.
bool FormSettingsFilePath(char (&path)[SettingsPathCapacity]);

// The load-time work: runs once per process (later calls change nothing) and
// always reports success (TRUE).
BOOL OnModuleLoad(HINSTANCE instance);
