#include "tools/vssenc/pcm/replay_gain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ebur128.h>

namespace vssenc {
namespace {

// Channel weights by the WAV order; libebur128's own default leaves the
// surround pair of 7.1 (channels 7 and 8) unmeasured.
void SetChannelMap(ebur128_state* state, int channels)
{
    if (channels == 7) {  // 6.1: L R C LFE Cs Ls Rs
        const int map[] = {EBUR128_LEFT,  EBUR128_RIGHT,         EBUR128_CENTER,        EBUR128_UNUSED,
                           EBUR128_Mp180, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned i = 0; i < 7; ++i)
            ebur128_set_channel(state, i, map[i]);
    } else if (channels == 8) {  // 7.1: L R C LFE Lb Rb Ls Rs
        const int map[] = {EBUR128_LEFT,          EBUR128_RIGHT,         EBUR128_CENTER,
                           EBUR128_UNUSED,        EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND,
                           EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned i = 0; i < 8; ++i)
            ebur128_set_channel(state, i, map[i]);
    }
}

std::string Fixed(double value, int decimals)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string s(text, result.ptr);
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-')
        s.erase(0, 1);  // "-0.00" reads as "0.00"
    return s;
}

}  // namespace

std::unique_ptr<LoudnessMeter> LoudnessMeter::Create(int channels, int rate, std::string* error)
{
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
    if (state == nullptr) {
        *error = "the loudness meter cannot measure " + std::to_string(channels) + " channels at " +
                 std::to_string(rate) + " Hz";
        return nullptr;
    }
    SetChannelMap(state, channels);
    return std::unique_ptr<LoudnessMeter>(new LoudnessMeter(state));
}

LoudnessMeter::~LoudnessMeter()
{
    ebur128_destroy(&state_);
}

void LoudnessMeter::Add(const float* interleaved, size_t frames)
{
    // One NaN would make the whole measurement NaN (read as silence), and an
    // infinity the peak: such a sample takes the value of its channel's last
    // finite one (0 at the start), so the loudness and the peak are those of
    // the finite samples, without the edge a gap of silence would add. A
    // block without any passes as it is.
    const size_t channels = state_->channels;
    const size_t samples = frames * channels;
    if (samples == 0)
        return;
    lastFrame_.resize(channels, 0.0f);
    const float* block = interleaved;
    const size_t bad = static_cast<size_t>(
        std::count_if(interleaved, interleaved + samples, [](float s) { return !std::isfinite(s); }));
    if (bad != 0) {
        nonFinite_ += bad;
        finite_.assign(interleaved, interleaved + samples);
        for (size_t i = 0; i < samples; ++i)
            if (!std::isfinite(finite_[i]))
                finite_[i] = i >= channels ? finite_[i - channels] : lastFrame_[i];
        block = finite_.data();
    }
    ebur128_add_frames_float(state_, block, frames);
    std::copy(block + samples - channels, block + samples, lastFrame_.begin());
}

std::optional<double> LoudnessMeter::Loudness() const
{
    double lufs = 0;
    if (ebur128_loudness_global(state_, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

double LoudnessMeter::Peak() const
{
    double peak = 0;
    for (unsigned c = 0; c < state_->channels; ++c) {
        double p = 0;
        if (ebur128_true_peak(state_, c, &p) == EBUR128_SUCCESS)
            peak = std::max(peak, p);
    }
    return peak;
}

std::optional<Gain> TrackGain(const LoudnessMeter& track)
{
    const std::optional<double> lufs = track.Loudness();
    if (!lufs)
        return std::nullopt;
    return Gain{ReplayGainReferenceLufs - *lufs, track.Peak()};
}

std::optional<Gain> AlbumGain(const std::vector<const LoudnessMeter*>& tracks)
{
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const LoudnessMeter* track : tracks) {
        states.push_back(track->state());
        peak = std::max(peak, track->Peak());
    }
    double lufs = 0;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs))
        return std::nullopt;
    return Gain{ReplayGainReferenceLufs - lufs, peak};
}

std::vector<std::pair<std::string, std::string>> ReplayGainComments(const char* prefix, const Gain& gain)
{
    return {{std::string(prefix) + "_GAIN", Fixed(gain.gainDb, 2) + " dB"},
            {std::string(prefix) + "_PEAK", Fixed(gain.peak, 6)}};
}

}  // namespace vssenc
