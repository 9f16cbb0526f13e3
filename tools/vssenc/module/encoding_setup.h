// What every encode of a run shares from the plug-in: the loaded module, the
// format it writes and its settings record with the command line's options
// applied, prepared once before the batch starts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/vssenc/module/bitrate_totals.h"
#include "tools/vssenc/module/plugin_loader.h"
#include "tools/vssenc/module/settings_options.h"

namespace vssenc {

struct SetupRequest {
    std::string pluginPath;
    std::string configDir;   // empty: the settings folder of SettingsFolderFor
    std::string formatName;  // -f; empty: from the output's extension, else plain Ogg Vorbis
    SettingsOptions options;
};

struct EncodingSetup {
    std::unique_ptr<Plugin> plugin;
    const OutputFormat* format = nullptr;
    ParamRecord param;     // the settings file's record (or vssenc's default) with the options
    BitrateTotals totals;  // whole-file bitrates in force
    std::string settingsFile;
    bool settingsPresent = false;
};

// Usage: the request cannot be met as given (exit status 2); Failed: the
// plug-in could not be loaded or give its record (exit status 1).
enum class SetupFailure { Usage, Failed };

// The folder of the settings file when no --config-dir names one: beside a
// module in a build tree, as the player keeps it; for a module installed in
// <prefix>/lib/vssenc, where the user cannot write, the user's configuration
// folder, $XDG_CONFIG_HOME/vssenc (~/.config/vssenc when that is not set or not
// absolute). Empty: beside the module.
std::string SettingsFolderFor(const std::string& pluginPath);

// Points the plug-in at the settings folder, loads it, chooses the format
// (outputName: -o, for its extension; empty or "-": none) and prepares the
// record; on failure prints why and sets *failure. quiet leaves out notes.
std::optional<EncodingSetup> PrepareEncoding(const SetupRequest& request, const std::string& outputName,
                                             bool quiet, SetupFailure* failure);

}  // namespace vssenc
