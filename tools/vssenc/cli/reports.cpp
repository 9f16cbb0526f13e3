/*
 * Gathers version and settings reports into one string and prints it to standard output in a
 * single write. PrintVersion and ShowSettings print for themselves, while LibraryInUse hands its
 * text back to the caller. ShowSettings asks the plug-in about a fixed stereo 44100 Hz case, so
 * its answer says nothing about other channel counts or rates.
 */
#include "tools/vssenc/cli/reports.h"

#include <cstdio>
#include <sndfile.h>
#include <vorbis/codec.h>

#include "host/vss_types.h"
#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/loaded_libraries.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/module/configuration_probe.h"
#include "tools/vssenc/module/managed_limits.h"
#include "tools/vssenc/module/settings_options.h"

namespace vssenc {
namespace {

// What was asked for goes to standard output.
void PrintOut(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// With no library file found, the text is the version line alone.
std::string LibraryInUse()
{
    std::string text = std::string("encoder library: ") + vorbis_version_string();
    for (const std::string& library : LoadedLibraries("libvorbis"))
        text += "\n  " + library;
    return text;
}

void PrintVersion(const std::string& pluginPath)
{
    std::string text = std::string("vssenc ") + VSSENC_VERSION + " (" + sf_version_string() + ")\n";
    std::string error;
    // A plug-in that fails to load still leaves a report: the versions known so far, then the
    // loader's error in place of the plug-in's details. On success the plug-in stays loaded until
    // the function returns, so it is still in place when the libraries are listed.
    std::unique_ptr<Plugin> plugin = Plugin::Load(pluginPath, &error);
    if (!plugin) {
        PrintOut(text + "plug-in: " + error + "\n");
        return;
    }
    const PluginInfo& info = plugin->info();
    // The module's own release, from a module that reports one.
    std::string release;
    if (const char* version = plugin->ModuleVersion())
        release = ", module " + std::string(version);
    text += std::string("plug-in: ") + (info.Description ? info.Description : "?") + release + ", version " +
              HexCode(info.Version) + ", by " + (info.Author ? info.Author : "?") + " (" + plugin->path() +
              ")\n";
    for (const OutputFormat& format : plugin->formats())
        text += "  -f " + format.extension + ": " + format.name + "\n";
    for (const std::string& library : LoadedLibraries("libvorbis"))
        text += "library: " + library + "\n";
    PrintOut(text);
}

bool ShowSettings(const Plugin& plugin, const OutputFormat& format, const VorbisEncParam& loaded,
                 const BitrateTotals& totals, const std::string& settingsFile, bool present)
{
    constexpr int Channels = 2;
    constexpr int Rate = 44100;
    // Fitting changes the record, so it works on a copy and the caller's stays as loaded. It comes
    // before the description and the probe, so both see the same fitted values.
    VorbisEncParam record = loaded;
    std::string error, note;
    if (!FitRecordToChannels(totals, Channels, &record, &error, &note)) {
        PrintError(error);
        return false;
    }
    std::string text = DescribeSettings(record, settingsFile, present, totals.nominal.has_value());
    const uint32_t code = ProbeConfiguration(plugin, format.fourcc, record, Channels, Rate);
    if (code == VSS_OK)
        text += "Library:         accepts this configuration (stereo, 44100 Hz)\n";
    else if (code == VSS_E_FAIL && record.Bitrate >= 0)
        text += "Library:         refuses this configuration (stereo, 44100 Hz): " +
                ExplainManagedRefusal(Channels, Rate, PluginNominalKbps(record, Channels)) + "\n";
    else
        text += "Library:         refuses this configuration (stereo, 44100 Hz): " + ResultText(code) + "\n";
    PrintOut(text);
    // A refusal returns false even though the settings were printed in full.
    return code == VSS_OK;
}

}  // namespace vssenc
