/*
 * Prepares once what the encodes of a run share, in an order the steps depend on. The settings
 * folder is handed to the core first, then the module is loaded, the format picked from its table,
 * the settings file examined, the record loaded and the command line's options laid over it. A
 * step that fails prints its reason and ends the preparation with an empty result. The failure
 * kind starts as Usage and is changed to Failed where the module or its settings file is at fault.
 */
#include "tools/vssenc/module/encoding_setup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/qxlib_core.h"
#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/common/paths.h"
#include "tools/vssenc/module/settings_file_check.h"
#include "win32compat/profile_file.h"

namespace vssenc {
namespace {

// Takes the text after the last dot, without the dot, but only from the file name itself:
// "a/b.ogg" gives "ogg", while "out.d/track" gives nothing because its last dot lies before the
// last slash.
std::string Extension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

// -f, else the extension of -o when the table knows it, else plain Ogg Vorbis.
// An -o whose extension names another format of the table gets a warning.
const OutputFormat* ChooseFormat(const Plugin& plugin, const SetupRequest& request,
                                 const std::string& outputName)
{
    // "-" stands for standard output, so there is no extension to go by.
    const bool named = !outputName.empty() && outputName != "-";
    if (!request.formatName.empty()) {
        const OutputFormat* format = plugin.FindByExtension(request.formatName);
        if (format == nullptr) {
            PrintError("unknown output format '" + request.formatName +
                       "' (the plug-in offers: " + plugin.Extensions(", ") + ")");
            return nullptr;
        }
        if (named) {
            const OutputFormat* byName = plugin.FindByExtension(Extension(outputName));
            // Both pointers come from FindByExtension and lead into the same list, so comparing
            // addresses compares formats. An extension the table lacks gives null here and no
            // warning.
            if (byName != nullptr && byName != format)
                PrintError(QuotedName(outputName) + ": warning: -f " + request.formatName + " writes " +
                           format->name + ", not the " + byName->name + " its extension names");
        }
        return format;
    }
    // An extension the table does not know is no error: it falls through to plain Ogg Vorbis
    // below.
    if (named)
        if (const OutputFormat* format = plugin.FindByExtension(Extension(outputName)))
            return format;
    for (const OutputFormat& format : plugin.formats())
        if (format.fourcc == FourCC_AOTV)
            return &format;
    PrintError(plugin.path() + ": the plug-in offers no plain Ogg Vorbis format");
    return nullptr;
}

// The user's configuration folder, as the XDG Base Directory rules name it.
std::string UserConfigurationFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset. The password database is asked next, and it may have no entry
    // for the user either; the result is then empty and SettingsFolderFor falls back to the
    // module's own folder.
    if (home == nullptr || home[0] == 0) {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr && home[0] != 0 ? std::string(home) + "/.config" : std::string();
}

}  // namespace

std::string SettingsFolderFor(const std::string& pluginPath)
{
    const std::string module = RealFolderOf(pluginPath);
    const std::string installed = "/" VSSENC_INSTALL_DIR;
    // The leading slash makes the match start at a whole folder name: with lib/vssenc as the
    // install directory, /usr/lib/vssenc matches and /opt/mylib/vssenc does not. The size test
    // also guards the subtraction in compare from wrapping below zero.
    const bool isInstalled =
        module.size() > installed.size() &&
        module.compare(module.size() - installed.size(), installed.size(), installed) == 0;
    const std::string user = isInstalled ? UserConfigurationFolder() : std::string();
    return user.empty() ? std::string() : user + "/vssenc";
}

std::optional<EncodingSetup> PrepareEncoding(const SetupRequest& request, const std::string& outputName,
                                             bool quiet, SetupFailure* failure)
{
    *failure = SetupFailure::Usage;
    // The plug-in reads its settings path once, at load. The user's folder
    // need not exist: without it the defaults apply.
    const std::string userFolder = request.configDir.empty() ? SettingsFolderFor(request.pluginPath) : "";
    if (!userFolder.empty())
        CoreSetModuleDirectory(userFolder.c_str());
    // Unlike the user's folder, one named by --config-dir has to exist. userFolder is empty in
    // this case, so the core is given at most one folder.
    if (!request.configDir.empty()) {
        struct stat st {};
        const bool found = ::stat(request.configDir.c_str(), &st) == 0;
        if (!found || !S_ISDIR(st.st_mode)) {
            PrintError("--config-dir " + QuotedName(request.configDir) + ": " +
                       (found ? "not a folder" : std::strerror(errno)));
            return std::nullopt;
        }
        CoreSetModuleDirectory(request.configDir.c_str());
    }
    // The record is freed by a function inside the module. EncodingSetup declares plugin before
    // param, so param is destroyed first, while the module is still loaded; keep that order.
    EncodingSetup setup;
    std::string error;
    setup.plugin = Plugin::Load(request.pluginPath, &error);
    if (!setup.plugin) {
        PrintError(error);
        *failure = SetupFailure::Failed;
        return std::nullopt;
    }
    setup.format = ChooseFormat(*setup.plugin, request, outputName);
    if (setup.format == nullptr)
        return std::nullopt;

    // Follows the same precedence as the CoreSetModuleDirectory calls above, so the file examined
    // here lies in the folder the plug-in was pointed at. The two must change together.
    const std::string folder = !request.configDir.empty() ? request.configDir
                               : !userFolder.empty()      ? userFolder
                                                          : RealFolderOf(setup.plugin->path());
    setup.settingsFile = InFolder(folder, SettingsFileName);
    // Tests existence only: a file that is there but cannot be read still counts as present, and
    // vssenc's own defaults are then not applied.
    setup.settingsPresent = ::access(setup.settingsFile.c_str(), F_OK) == 0;
    // The plug-in would take its defaults for a settings file it must not
    // read (a device, a FIFO, a huge file): vssenc stops instead, as the
    // settings asked for would not apply.
    if (setup.settingsPresent) {
        const std::string problem = ProfileFileProblem(setup.settingsFile.c_str());
        if (!problem.empty()) {
            PrintError(QuotedName(setup.settingsFile) + ": the settings file is " + problem + "; not read");
            *failure = SetupFailure::Failed;
            return std::nullopt;
        }
    }

    int32_t loadResult = 0;
    setup.param = setup.plugin->LoadParam(setup.format->fourcc, &loadResult);
    if (!setup.param) {
        PrintError(setup.plugin->path() + ": the plug-in could not load its settings (" +
                   HexCode(static_cast<uint32_t>(loadResult)) + ")");
        *failure = SetupFailure::Failed;
        return std::nullopt;
    }
    // Compared with the record as loaded, so this has to come before the defaults and options
    // below change it. The warnings do not stop the run, and quiet does not hide them.
    if (setup.settingsPresent)
        for (const std::string& line : CheckSettingsFile(setup.settingsFile, *setup.param))
            PrintError(QuotedName(setup.settingsFile) + ": warning: " + line);
    if (!setup.settingsPresent && !request.configDir.empty() && !quiet)
        PrintError("note: " + QuotedName(request.configDir) + " holds no " + SettingsFileName +
                   "; the options and vssenc's defaults apply");
    // Without a settings file vssenc's own default is oggenc's quality 3, not the record's managed mode.
    const SettingsOptions& options = request.options;
    // Either -q or -b already chooses a mode, so the default steps in only when both are missing.
    // The limit flags are cleared before the options are applied, so that limits from the loaded
    // record do not carry over into the quality default.
    if (!setup.settingsPresent && !options.quality && !options.bitrate) {
        setup.param->Bitrate = -1;
        setup.param->Quality = DefaultQualityTenths;
        setup.param->Flags &= ~static_cast<uint32_t>(FlagBitrateLimit | FlagHardLimit);
    }
    // A refusal here leaves *failure at Usage, as set on entry.
    if (!ApplySettingsOptions(options, setup.param.get(), &setup.totals, &error)) {
        PrintError(error);
        return std::nullopt;
    }
    return setup;
}

}  // namespace vssenc
