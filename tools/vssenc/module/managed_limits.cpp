/*
 * Finds out what libvorbis's managed mode takes by trial setups on a throwaway vorbis_info; no
 * audio is encoded. ManagedRange scans bitrates for one channel count and rate, ManagedRates scans
 * rates for one bitrate, and ExplainManagedRefusal turns their answers into a message. Bitrates
 * are whole-file kbps here and are multiplied by 1000 for the library.
 */
#include "tools/vssenc/module/managed_limits.h"

#include <vorbis/vorbisenc.h>

#include "tools/vssenc/module/bitrate_totals.h"

namespace vssenc {
namespace {

constexpr int UsualRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                              44100, 48000, 88200, 96000, 176400, 192000};
// Bounds the scan, so a reported upper end is never above this value.
constexpr int HighestProbedKbps = 4000;

// Whether the managed mode has a setup for a nominal `kbps` (no limits).
bool Accepts(int channels, int rate, int kbps)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // The -1 arguments are the maximum and the minimum, left open so that only the nominal bitrate
    // is judged: 128 kbps is passed as -1, 128000, -1.
    const bool ok = vorbis_encode_setup_managed(&info, channels, rate, -1, kbps * 1000L, -1) == 0 &&
                    vorbis_encode_setup_init(&info) == 0;
    vorbis_info_clear(&info);
    return ok;
}

// Whether the library knows the mode at all here (cheap: the mode setup only).
bool HasSetup(int channels, int rate, int kbps)
{
    vorbis_info info;
    vorbis_info_init(&info);
    const bool ok = vorbis_encode_setup_managed(&info, channels, rate, -1, kbps * 1000L, -1) == 0;
    vorbis_info_clear(&info);
    return ok;
}

// Expects at least one rate: {44100, 48000} gives "44100, 48000 Hz", but an empty list would give
// a bare " Hz".
std::string RateList(const std::vector<int>& rates)
{
    std::string text;
    for (int r : rates)
        text += (text.empty() ? "" : ", ") + std::to_string(r);
    return text + " Hz";
}

}  // namespace

std::optional<KbpsRange> ManagedRange(int channels, int rate)
{
    std::optional<KbpsRange> range;
    // Runs to the end without stopping at a refusal: low is the first bitrate accepted and high
    // the last, so a gap between them would not show.
    for (int kbps = 1; kbps <= HighestProbedKbps; ++kbps) {
        if (!HasSetup(channels, rate, kbps))
            continue;
        if (!range)
            range = KbpsRange{kbps, kbps};
        range->high = kbps;
    }
    // The mode setup is coarse at the edges; the full setup has the last word.
    while (range && range->low <= range->high && !Accepts(channels, rate, range->low))
        ++range->low;
    // If the loop above has moved low past high, this one does not run and the range is dropped: a
    // lone 40 kbps that the full setup refuses leaves low 41 and high 40, hence nullopt.
    while (range && range->high >= range->low && !Accepts(channels, rate, range->high))
        --range->high;
    if (range && range->low > range->high)
        range.reset();
    return range;
}

std::vector<int> ManagedRates(int channels, int kbps)
{
    std::vector<int> rates;
    for (int rate : UsualRates)
        if (Accepts(channels, rate, kbps))
            rates.push_back(rate);
    return rates;
}

std::string RateAdvice(int rate)
{
    if (rate <= VorbisMaxRateHz)
        return {};
    return "libvorbis encodes at most " + std::to_string(VorbisMaxRateHz) + " Hz, not " +
           std::to_string(rate) +
           " Hz; --resample 96000 (or 48000, 44100) converts the input to a rate it encodes";
}

// Goes from the most general cause to the narrowest. Too high a rate comes first, since no bitrate
// would help there. With a range of 40 to 240, 300 kbps is told the range, while 128 lies inside
// it, so the limits or the cut-off are named instead.
std::string ExplainManagedRefusal(int channels, int rate, int kbps)
{
    if (const std::string advice = RateAdvice(rate); !advice.empty())
        return "the Vorbis library has no mode for " + ChannelsText(channels) + " at " +
               std::to_string(rate) + " Hz: " + advice;
    const std::string where = ChannelsText(channels) + " at " + std::to_string(rate) + " Hz";
    const std::string instead = "use quality mode instead (-q 3, for example)";
    if (const std::optional<KbpsRange> range = ManagedRange(channels, rate)) {
        if (kbps < range->low || kbps > range->high)
            return "the Vorbis library's managed mode accepts " + std::to_string(range->low) + " to " +
                   std::to_string(range->high) + " kbps for " + where + ", not " + std::to_string(kbps) +
                   " kbps; choose -b in that range, or quality mode (-q 3, for example)";
        return "the Vorbis library refused the limits or the cut-off for " + where +
               " (its managed mode accepts " + std::to_string(range->low) + " to " +
               std::to_string(range->high) + " kbps there); or use quality mode (-q 3, for example)";
    }
    // With no managed setup at this rate, the same bitrate is tried at the usual rates; if none
    // takes it, the message offers quality mode alone.
    const std::vector<int> rates = ManagedRates(channels, kbps);
    std::string text = "the Vorbis library has no managed-bitrate mode for " + where;
    if (!rates.empty())
        text += " (for " + std::to_string(kbps) + " kbps it has one at " + RateList(rates) + ")";
    return text + "; " + instead;
}

}  // namespace vssenc
