/*
 * Converts between whole-file kbps and the per-channel-pair Bitrate of a settings record, using
 * the same truncating formula in both directions. The fitting step searches for a record value
 * first, then checks the resulting nominal bitrate against the limits, and it changes the record
 * only once a usable value is found.
 */
#include "tools/vssenc/module/bitrate_totals.h"

#include <cstdint>
#include <cstdlib>

namespace vssenc {
namespace {

constexpr int PluginDefaultKbps = 160;  // what the plug-in takes for a Bitrate of 0 or less

bool LimitsInForce(const VorbisEncParam& record)
{
    return (record.Flags & (FlagBitrateLimit | FlagHardLimit)) != 0;
}

// 64-bit arithmetic keeps the product from overflowing for large candidates. Truncation shows with
// odd counts: 67 for 3 channels gives 201 / 2 = 100.
int64_t NominalOf(int64_t bitrate, int channels)
{
    return bitrate * channels / 2;
}

}  // namespace

std::string ChannelsText(int channels)
{
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

int PluginNominalKbps(const VorbisEncParam& record, int channels)
{
    const int64_t bitrate = record.Bitrate > 0 ? record.Bitrate : PluginDefaultKbps;
    return static_cast<int>(NominalOf(bitrate, channels));
}

bool FitRecordToChannels(const BitrateTotals& totals, int channels, VorbisEncParam* record,
                         std::string* error, std::string* note)
{
    // A negative Bitrate marks quality mode, which has no nominal to fit. The channel test also
    // guards the division below.
    if (record->Bitrate < 0 || channels <= 0)
        return true;
    const bool limits = LimitsInForce(*record);
    const int64_t lower = limits ? record->MinBitrate : 0;
    const int64_t upper = limits ? record->MaxBitrate : INT32_MAX;
    if (totals.nominal) {
        const int64_t wanted = *totals.nominal;
        // The two records whose nominal bitrates lie nearest below and at or above the wanted one.
        const int64_t above = (2 * wanted + channels - 1) / channels;
        // The rounded-up quotient is the smallest record value that reaches the wanted nominal, so
        // only it and the one below can be nearest. For 100 kbps and 6 channels they are 34 (102
        // kbps) and 33 (99 kbps), and 33 wins. On a tie the higher one stays, because it is tried
        // first and the comparison is strict.
        int64_t best = -1;
        for (const int64_t candidate : {above, above - 1}) {
            if (candidate < 1 || candidate > INT32_MAX)
                continue;
            const int64_t nominal = NominalOf(candidate, channels);
            if (nominal < lower || nominal > upper)
                continue;
            if (best < 0 || std::llabs(nominal - wanted) < std::llabs(NominalOf(best, channels) - wanted))
                best = candidate;
        }
        if (best < 0) {
            *error = "no nominal bitrate near " + std::to_string(wanted) + " kbps for " +
                     ChannelsText(channels) + " lies within the limits " + std::to_string(lower) + " to " +
                     std::to_string(upper) + " kbps";
            return false;
        }
        record->Bitrate = static_cast<int32_t>(best);
        const int64_t reached = NominalOf(best, channels);
        if (reached != wanted)
            *note = "nominal bitrate " + std::to_string(reached) + " kbps, the nearest to " +
                    std::to_string(wanted) + " kbps the plug-in's record allows for " +
                    ChannelsText(channels);
    }
    // After a successful fit this passes, so it matters when only -m or -M was given and the
    // nominal comes from the record. A Bitrate of 160 means 480 kbps for 6 channels, which a
    // maximum of 320 would not enclose.
    if (totals.any() && limits) {
        const int nominal = PluginNominalKbps(*record, channels);
        if (nominal < lower || nominal > upper) {
            *error = "the limits " + std::to_string(lower) + " to " + std::to_string(upper) +
                     " kbps do not enclose the nominal bitrate of " + std::to_string(nominal) + " kbps for " +
                     ChannelsText(channels) + " (the settings file's " + std::to_string(record->Bitrate) +
                     " kbps per channel pair); give -b, -m and -M for the whole file";
            return false;
        }
    }
    return true;
}

}  // namespace vssenc
