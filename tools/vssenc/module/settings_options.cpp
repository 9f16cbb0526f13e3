#include "tools/vssenc/module/settings_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/bitrate_preview.h"
#include "tools/vssenc/module/bitrate_totals.h"

namespace vssenc {
namespace {

// Gives the hexadecimal value, followed by the names of the known flags in parentheses if at least
// one is set. Other bits show up in the number alone.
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

// A false return can come after some fields of the record and totals have already been changed, so
// neither should be used then.
bool ApplySettingsOptions(const SettingsOptions& options, VorbisEncParam* record, BitrateTotals* totals,
                          std::string* error)
{
    // The ranges of the values and which options exclude each other are
    // checked by the command line's rows; the three checks left here are no
    // rows because each depends on the record the settings file gave, which
    // is loaded after the parse.
    totals->nominal = options.bitrate;
    totals->min = options.minBitrate;
    totals->max = options.maxBitrate;
    // Comes before the managed-mode branch below, so that --managed or a limit given along with a
    // quality derives its nominal bitrate from the new quality. For example, 4.5 is stored as 45.
    if (options.quality) {
        record->Bitrate = -1;
        record->Quality = static_cast<int32_t>(std::lround(*options.quality * 10.0));
        // Limits belong to the managed mode only.
        record->Flags &= ~static_cast<uint32_t>(FlagBitrateLimit | FlagHardLimit);
    }
    const bool limits = options.minBitrate || options.maxBitrate;
    if (options.bitrate) {
        // A record that is already managed keeps its own Bitrate when only limits are given; the
        // branch below is for records in quality mode.
        record->Bitrate = *options.bitrate;
    } else if (record->Bitrate < 0 && (limits || options.managed)) {
        // Managed mode without a nominal bitrate, as oggenc asks libvorbis for
        // it: halfway between the limits, 7/8 of the upper one, the lower one,
        // or (--managed alone) the quality's own nominal bitrate.
        int nominal = 0;
        // Limits of 96 and 160 give 128, an upper limit of 160 alone gives 140, and a lower limit
        // of 96 alone gives 96. GetNominalBitrate answers in bits per second, hence the division
        // by 1000.
        if (options.minBitrate && options.maxBitrate)
            nominal = (*options.minBitrate + *options.maxBitrate) / 2;
        else if (options.maxBitrate)
            nominal = static_cast<int>(std::lround(*options.maxBitrate * 0.875));
        else if (options.minBitrate)
            nominal = *options.minBitrate;
        else
            nominal = static_cast<int>(std::lround(GetNominalBitrate(record->Quality, -1) / 1000.0));
        // -m 0 is a lower limit like another beside a record in managed mode.
        if (nominal <= 0) {
            *error = "-m 0 gives managed mode no bitrate: give -b KBPS or a lower limit above 0";
            return false;
        }
        // The derived value is a whole-file total like one from -b, so it is noted in totals as
        // well as in the record.
        totals->nominal = nominal;
        record->Bitrate = nominal;
        // The limit not given stays open where the record can say so (no
        // lower limit), else it is the record's, widened to the nominal.
        if (!options.minBitrate)
            record->MinBitrate = 0;
        // With a nominal of 128, a stored maximum of 112 is raised to 128, while one of 192 stays.
        if (!options.maxBitrate)
            record->MaxBitrate = std::max(record->MaxBitrate, nominal);
    }
    // --hard-limit alone is enough beside a settings file in managed mode.
    if (options.hardLimit && record->Bitrate < 0) {
        *error = "--hard-limit needs the managed bitrate mode: give -b, -m, -M or --managed";
        return false;
    }
    if (options.minBitrate)
        record->MinBitrate = *options.minBitrate;
    if (options.maxBitrate)
        record->MaxBitrate = *options.maxBitrate;
    // The comparison uses the record's limits, so one that was not given on the command line still
    // counts: -b 128 -m 96 fails if the settings file holds a maximum of 112. Limits equal to the
    // nominal bitrate pass.
    if (limits) {
        record->Flags |= FlagBitrateLimit;
        // With -b all three are totals; otherwise the check waits for each
        // file's channel count (FitRecordToChannels). A limit not given is
        // the record's.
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
    // The record marks the library's own cut-off with -1, whereas the option uses 0 for it.
    if (options.lowpass)
        record->LpfCutOffFreq = *options.lowpass == 0 ? -1 : *options.lowpass;
    if (options.noCoupling)
        record->Flags &= ~static_cast<uint32_t>(FlagCoupling);
    return true;
}

// The remainder is padded to three digits, so 96005 gives "96.005 kbps" and not "96.5 kbps".
std::string FormatKbps(int bitsPerSecond)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d.%03d kbps", bitsPerSecond / 1000, bitsPerSecond % 1000);
    return text;
}

std::string FormatQualityTenths(int32_t qualityTenths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", qualityTenths / 10.0);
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
        return "quality " + FormatQualityTenths(record.Quality);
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
                           FormatQualityTenths(DefaultQualityTenths) + ")") +
            "\n";
    text += "Flags:           " + FlagsText(record.Flags) + "\n";
    text += "Bitrate:         " + std::to_string(record.Bitrate) + "\n";
    text += "Quality:         " + std::to_string(record.Quality) + "\n";
    text += "LpfCutOffFreq:   " + std::to_string(record.LpfCutOffFreq) + "\n";
    text += "MinBitrate:      " + std::to_string(record.MinBitrate) + "\n";
    text += "MaxBitrate:      " + std::to_string(record.MaxBitrate) + "\n";

    std::string mode;
    if (record.Bitrate < 0) {
        mode = "quality " + FormatQualityTenths(record.Quality) + " (variable bitrate)";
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
    // libvorbis's cut-off for the mode; one at or above the Nyquist
    // frequency (the high qualities') cuts nothing.
    constexpr int Nyquist = 44100 / 2;
    const int library = GetDefaultLowpass(record.Quality, record.Bitrate);
    const std::string libraryText =
        library >= Nyquist ? FormatHz(Nyquist) + ", the Nyquist frequency: none" : FormatHz(library);
    if (record.LpfCutOffFreq > 0)
        text +=
            "Cut-off:         " + FormatHz(record.LpfCutOffFreq) + " (library default " + libraryText + ")\n";
    else
        text += "Cut-off:         " + libraryText + " (library default)\n";
    return text;
}

}  // namespace vssenc
