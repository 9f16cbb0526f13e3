// What libvorbis's managed-bitrate mode accepts, found by asking the library
// (its templates cover about 8 to 50 kHz and a bitrate band per channel), for
// messages that tell the user what would work instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vssenc {

// The highest sample rate libvorbis encodes at, in either mode.
inline constexpr int VorbisMaxRateHz = 200000;

// For a rate above VorbisMaxRateHz, the whole reason and what to do: resample
// with --resample. Empty for the rates libvorbis may take.
std::string RateAdvice(int rate);

struct KbpsRange {
    int low, high;  // total kbps, both accepted
};

// The managed bitrates (whole-file kbps) libvorbis accepts for this channel
// count and rate; nullopt when it has no managed setup there at all.
std::optional<KbpsRange> ManagedRange(int channels, int rate);

// The usual sample rates at which libvorbis accepts `kbps` managed for `channels`.
std::vector<int> ManagedRates(int channels, int kbps);

// Why a managed configuration of `kbps` nominal for this channel count and rate
// fails, and what to do instead: the accepted bitrates or rates, and -q.
std::string ExplainManagedRefusal(int channels, int rate, int kbps);

}  // namespace vssenc
