#include "tools/vssenc/pcm/replay_gain.h"

#include <algorithm>
#include <array>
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

constexpr double LoudnessOffset = 0.691;  // LUFS of a mean square of 1, minus 0 dB

double EnergyOf(double lufs)
{
    return std::pow(10.0, (lufs + LoudnessOffset) / 10.0);  // 0 for -infinity (silence)
}

// libebur128's histogram (EBUR128_MODE_HISTOGRAM): 1000 bins of 0.1 LU from
// -70 LUFS, the absolute gate, up; a block is counted in its bin and stands
// for the energy of the bin's middle.
constexpr size_t Bins = 1000;
struct HistogramBins {
    std::array<double, Bins + 1> lower;  // the energy where bin i begins (lower[0]: the gate)
    std::array<double, Bins> middle;
};

const HistogramBins& Histogram()
{
    static const HistogramBins bins = [] {
        HistogramBins b{};
        for (size_t i = 0; i <= Bins; ++i)
            b.lower[i] = EnergyOf(static_cast<double>(i) / 10.0 - 70.0);
        for (size_t i = 0; i < Bins; ++i)
            b.middle[i] = EnergyOf(static_cast<double>(i) / 10.0 - 69.95);
        return b;
    }();
    return bins;
}

// The bin of an energy at or above the gate (the last one beyond +30 LUFS).
size_t BinOf(double energy)
{
    const HistogramBins& b = Histogram();
    size_t low = 0, high = Bins;
    while (high - low != 1) {
        const size_t mid = (low + high) / 2;
        (energy >= b.lower[mid] ? low : high) = mid;
    }
    return low;
}

// The mean energy of the blocks counted from bin `from` on, with their count.
std::pair<double, uint64_t> MeanFrom(const std::array<uint64_t, Bins>& counts, size_t from)
{
    double sum = 0;
    uint64_t n = 0;
    for (size_t i = from; i < Bins; ++i) {
        sum += static_cast<double>(counts[i]) * Histogram().middle[i];
        n += counts[i];
    }
    return {n > 0 ? sum / static_cast<double>(n) : 0.0, n};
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
    return std::unique_ptr<LoudnessMeter>(new LoudnessMeter(state, static_cast<size_t>(rate) * 100 / 1000));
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
    // Fed in pieces that end where a 100 ms step ends, so each step's energy
    // can be taken from the meter's window.
    for (size_t done = 0; done < frames;) {
        const size_t n = stepFrames_ > 0 ? std::min(frames - done, stepFrames_ - stepFill_) : frames - done;
        ebur128_add_frames_float(state_, block + done * channels, n);
        done += n;
        stepFill_ += n;
        if (stepFrames_ > 0 && stepFill_ == stepFrames_) {
            double lufs = 0;
            if (ebur128_loudness_window(state_, 100, &lufs) == EBUR128_SUCCESS)
                steps_.push_back(static_cast<float>(EnergyOf(lufs)));
            stepFill_ = 0;
        }
    }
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

MeasuredTrack LoudnessMeter::Summary() const
{
    return MeasuredTrack{TrackGain(*this), Peak(), nonFinite_, steps_};
}

std::optional<Gain> TrackGain(const LoudnessMeter& track)
{
    const std::optional<double> lufs = track.Loudness();
    if (!lufs)
        return std::nullopt;
    return Gain{ReplayGainReferenceLufs - *lufs, track.Peak()};
}

std::optional<Gain> AlbumGain(const std::vector<const MeasuredTrack*>& tracks)
{
    // Each block: the mean of four consecutive steps, one block a step.
    std::array<uint64_t, Bins> counts{};
    std::array<double, 4> last{};
    uint64_t steps = 0;
    double peak = 0;
    for (const MeasuredTrack* track : tracks) {
        peak = std::max(peak, track->peak);
        for (const float step : track->steps) {
            last[steps++ % last.size()] = step;
            if (steps < last.size())
                continue;
            const double energy = (last[0] + last[1] + last[2] + last[3]) / 4.0;
            if (energy >= Histogram().lower[0])
                ++counts[BinOf(energy)];
        }
    }
    // The relative gate, 10 LU below the mean of the blocks above the
    // absolute one; the blocks from the first bin whose middle reaches it.
    const auto [mean, counted] = MeanFrom(counts, 0);
    if (counted == 0)
        return std::nullopt;
    const double gate = mean / 10.0;
    size_t from = 0;
    if (gate >= Histogram().lower[0]) {
        from = BinOf(gate);
        if (gate > Histogram().middle[from])
            ++from;
    }
    const auto [gated, kept] = MeanFrom(counts, from);
    if (kept == 0 || gated <= 0)
        return std::nullopt;
    return Gain{ReplayGainReferenceLufs - (10.0 * std::log10(gated) - LoudnessOffset), peak};
}

std::vector<std::pair<std::string, std::string>> ReplayGainComments(const char* prefix, const Gain& gain)
{
    return {{std::string(prefix) + "_GAIN", Fixed(gain.gainDb, 2) + " dB"},
            {std::string(prefix) + "_PEAK", Fixed(gain.peak, 6)}};
}

}  // namespace vssenc
