#include "tools/vssenc/module/settings_options.h"

#include <cmath>
#include <cstdio>

#include "settings/bitrate_preview.h"
#include "tools/vssenc/module/bitrate_totals.h"

namespace vssenc {
namespace {

std::string QualityText(int hundredths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", hundredths / 10.0);
    return text;
}

std::string FlagsText(uint32_t flags)
{
    std::string names;
    auto add = [&names](const char* name) {
        if (!names.empty())
            names += ", ";
        names += name;
    };
    if (flags & FlagCoupling)
        add("coupling");
    if (flags & FlagBitrateLimit)
        add("bitrate limit");
    if (flags & FlagHardLimit)
        add("hard limit");
    char text[64];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(flags));
    return names.empty() ? text : std::string(text) + " (" + names + ")";
}

}  // namespace

bool ApplySettingsOptions(const SettingsOptions& options, VorbisEncParam* record, std::string* error)
{
    if (options.quality && options.bitrate) {
        *error = "-q (quality) and -b (bitrate) exclude each other";
        return false;
    }
    if (options.quality) {
        const double q = *options.quality;
        if (!(q >= -1.0 && q <= 10.0)) {
            *error = "quality (-q) must be from -1 to 10";
            return false;
        }
        record->Bitrate = -1;
        record->Quality = static_cast<int32_t>(std::lround(q * 10.0));
        // Limits belong to the managed mode only.
        record->Flags &= ~static_cast<uint32_t>(FlagBitrateLimit | FlagHardLimit);
    }
    if (options.bitrate) {
        if (*options.bitrate <= 0) {
            *error = "bitrate (-b) must be a positive number of kbps";
            return false;
        }
        record->Bitrate = *options.bitrate;
    }
    const bool limits = options.minBitrate || options.maxBitrate || options.hardLimit;
    if (limits && record->Bitrate < 0) {
        *error = "-m, -M and --hard-limit need the managed bitrate mode: give -b KBPS";
        return false;
    }
    if (options.minBitrate) {
        if (*options.minBitrate < 0) {
            *error = "the minimum bitrate (-m) must not be negative";
            return false;
        }
        record->MinBitrate = *options.minBitrate;
    }
    if (options.maxBitrate) {
        if (*options.maxBitrate <= 0) {
            *error = "the maximum bitrate (-M) must be a positive number of kbps";
            return false;
        }
        record->MaxBitrate = *options.maxBitrate;
    }
    if (options.minBitrate || options.maxBitrate) {
        record->Flags |= FlagBitrateLimit;
        // With -b all three are totals; otherwise the check waits for each
        // file's channel count (FitRecordToChannels).
        if (options.bitrate &&
            (record->MinBitrate > record->Bitrate || record->MaxBitrate < record->Bitrate)) {
            *error = "the limits must enclose the nominal bitrate: -m " + std::to_string(record->MinBitrate) +
                     " <= -b " + std::to_string(record->Bitrate) + " <= -M " +
                     std::to_string(record->MaxBitrate);
            return false;
        }
    }
    if (options.hardLimit)
        record->Flags |= FlagHardLimit;
    if (options.lowpass) {
        if (*options.lowpass < 0 || *options.lowpass > MaxLpfCutOffFreq) {
            *error = "the cut-off (--lowpass) must be from 0 (the library's choice) to " +
                     std::to_string(MaxLpfCutOffFreq) + " Hz";
            return false;
        }
        record->LpfCutOffFreq = *options.lowpass == 0 ? -1 : *options.lowpass;
    }
    if (options.noCoupling)
        record->Flags &= ~static_cast<uint32_t>(FlagCoupling);
    return true;
}

std::string FormatKbps(int bitsPerSecond)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d.%03d kbps", bitsPerSecond / 1000, bitsPerSecond % 1000);
    return text;
}

std::string FormatHz(int hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d Hz", hz);
    return text;
}

std::string ModeSummary(const VorbisEncParam& record, int channels)
{
    if (record.Bitrate < 0)
        return "quality " + QualityText(record.Quality);
    std::string text = std::to_string(PluginNominalKbps(record, channels)) + " kbps managed";
    if (record.Flags & (FlagBitrateLimit | FlagHardLimit))
        text += ", " + std::to_string(record.MinBitrate) + "-" + std::to_string(record.MaxBitrate) + " kbps" +
                (record.Flags & FlagHardLimit ? " hard" : "");
    return text;
}

std::string DescribeSettings(const VorbisEncParam& record, const std::string& settingsFile, bool present,
                             bool bitrateIsTotal)
{
    std::string text;
    text += "Settings file:   " + settingsFile +
            (present ? ""
                     : " (not found: without -q or -b, vssenc's default quality " +
                           QualityText(DefaultQuality) + ")") +
            "\n";
    text += "Flags:           " + FlagsText(record.Flags) + "\n";
    text += "Bitrate:         " + std::to_string(record.Bitrate) + "\n";
    text += "Quality:         " + std::to_string(record.Quality) + "\n";
    text += "LpfCutOffFreq:   " + std::to_string(record.LpfCutOffFreq) + "\n";
    text += "MinBitrate:      " + std::to_string(record.MinBitrate) + "\n";
    text += "MaxBitrate:      " + std::to_string(record.MaxBitrate) + "\n";

    std::string mode;
    if (record.Bitrate < 0) {
        mode = "quality " + QualityText(record.Quality) + " (variable bitrate)";
    } else {
        mode = "managed bitrate, " + std::to_string(record.Bitrate) +
               (bitrateIsTotal ? " kbps for the whole file"
                               : " kbps for a channel pair (scaled by the channel count)");
        if (record.Flags & (FlagBitrateLimit | FlagHardLimit))
            mode += ", limits " + std::to_string(record.MinBitrate) + " to " +
                    std::to_string(record.MaxBitrate) + " kbps" +
                    (record.Flags & FlagHardLimit ? " (hard)" : "");
    }
    text += "Mode:            " + mode + "\n";
    text += "Nominal bitrate: " + FormatKbps(GetNominalBitrate(record.Quality, record.Bitrate)) +
            " (stereo, 44100 Hz)\n";
    const int library = GetDefaultLowpass(record.Quality, record.Bitrate);
    if (record.LpfCutOffFreq > 0)
        text += "Cut-off:         " + FormatHz(record.LpfCutOffFreq) + " (library default " +
                FormatHz(library) + ")\n";
    else
        text += "Cut-off:         " + FormatHz(library) + " (library default)\n";
    return text;
}

}  // namespace vssenc
