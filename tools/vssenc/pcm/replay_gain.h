// ReplayGain 2.0 while encoding: EBU R128 loudness (libebur128) of the PCM
// handed to the plug-in, against the reference of -18 LUFS, and the true
// peak (ITU-R BS.1770 oversampled peak, as a linear factor of full scale).
// Albums are measured as one programme from all their tracks' blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ebur128.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vssenc {

constexpr double ReplayGainReferenceLufs = -18.0;

class LoudnessMeter {
public:
    // Null with *error when libebur128 cannot measure the format.
    static std::unique_ptr<LoudnessMeter> Create(int channels, int rate, std::string* error);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // frames interleaved float frames. Samples that are no finite numbers
    // (NaN, infinity) are counted and left out of the measurement.
    void Add(const float* interleaved, size_t frames);
    // The samples Add was given that were NaN or infinite.
    uint64_t nonFinite() const { return nonFinite_; }

    // Integrated loudness in LUFS; null for silence (or too short a track:
    // under 400 ms nothing passes the gate).
    std::optional<double> Loudness() const;
    // The highest true peak of any channel.
    double Peak() const;

    ebur128_state* state() const { return state_; }

private:
    explicit LoudnessMeter(ebur128_state* state) : state_(state) {}
    ebur128_state* state_;
    uint64_t nonFinite_ = 0;
    std::vector<float> finite_;     // a block with its non-finite samples replaced
    std::vector<float> lastFrame_;  // the last frame measured, all finite
};

struct Gain {
    double gainDb;  // to bring the loudness to -18 LUFS
    double peak;    // linear, 1.0 = full scale
};

std::optional<Gain> TrackGain(const LoudnessMeter& track);
// All tracks as one programme; the peak is the album's highest. Null when
// the album is silent.
std::optional<Gain> AlbumGain(const std::vector<const LoudnessMeter*>& tracks);

// The comments as name and value: REPLAYGAIN_TRACK_GAIN "-6.02 dB" and
// REPLAYGAIN_TRACK_PEAK "0.501187" (prefix "REPLAYGAIN_TRACK" or
// "REPLAYGAIN_ALBUM"), with a decimal point in any locale.
std::vector<std::pair<std::string, std::string>> ReplayGainComments(const char* prefix, const Gain& gain);

}  // namespace vssenc
