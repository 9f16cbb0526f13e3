// Module-wide values fixed once, when the module is loaded.
#pragma once

#include "settings/settings_loader.h"
#include "win32compat/win32_api.h"

// The module's instance handle (its dialog resources are loaded through it).
extern HINSTANCE ModuleInstance;
// Fills `path` with the settings file's path beside the calling module; false
// (and "") when the directory and "Encoder.cfg" do not fit.
bool FormSettingsFilePath(char (&path)[SettingsPathCapacity]);

// The load-time work: records the instance and fills SettingsFilePath. Runs
// once per process (later calls change nothing) and always reports success
// (TRUE).
BOOL OnModuleLoad(HINSTANCE instance);
