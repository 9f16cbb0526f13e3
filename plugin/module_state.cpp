#include "plugin/module_state.h"

#include "host/qxlib_core.h"
#include "settings/settings_loader.h"

HINSTANCE ModuleInstance = nullptr;

namespace {
bool loaded = false;
}

bool FormSettingsFilePath(char (&path)[SettingsPathCapacity])
{
    CoreGetModulePath(path, SettingsPathCapacity);
    int nameAt = 0;
    CoreGetFileNameOffset(path, &nameAt, 0);
    // The settings file replaces the module's file name. A path whose
    // directory and "Encoder.cfg" do not fit stays empty: nothing is ever read
    // from or written to a truncated path.
    const unsigned needed =
        static_cast<unsigned>(nameAt) + static_cast<unsigned>(lstrlenA(SettingsFileName)) + 1;
    if (path[0] == 0 || nameAt < 0 || needed > SettingsPathCapacity) {
        path[0] = 0;
        return false;
    }
    lstrcpyA(path + nameAt, SettingsFileName);
    return true;
}

BOOL OnModuleLoad(HINSTANCE instance)
{
    // The loader serialises load notifications, so a plain flag suffices.
    if (loaded)
        return TRUE;
    loaded = true;
    ModuleInstance = instance;
    FormSettingsFilePath(SettingsFilePath);
    DisableThreadLibraryCalls(static_cast<HMODULE>(instance));
    return TRUE;
}
