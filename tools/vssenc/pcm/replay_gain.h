// ReplayGain 2.0 while encoding: EBU R128 loudness (libebur128) of the PCM
// handed to the plug-in, against the reference of -18 LUFS, and the true
// peak (ITU-R BS.1770 oversampled peak, as a linear factor of full scale).
// Albums are measured as one programme: the tracks in their order, joined, so
// a track shorter than a gating block still counts; each measured track keeps
// only what that needs (MeasuredTrack), not its meter.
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

struct Gain {
    double gainDb;  // to bring the loudness to -18 LUFS
    double peak;    // linear, 1.0 = full scale
};

// What is kept of a track once it is measured, for its own values and the
// album's: a float for every 100 ms of audio in place of the meter (its
// filters, buffers and peak resamplers, about half a megabyte).
struct MeasuredTrack {
    std::optional<Gain> track;  // null for silence or too short a track
    double peak = 0;            // the highest true peak of any channel
    uint64_t nonFinite = 0;     // samples left out: NaN or infinite
    // The energy of each whole 100 ms step, as the loudness gating sees it:
    // the channel-weighted mean square of the K-weighted signal.
    std::vector<float> steps;
};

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

    // The track's values and the album's share of it.
    MeasuredTrack Summary() const;

private:
    LoudnessMeter(ebur128_state* state, size_t stepFrames) : state_(state), stepFrames_(stepFrames) {}
    ebur128_state* state_;
    size_t stepFrames_;    // frames of a 100 ms step, as libebur128 counts a window of 100 ms
    size_t stepFill_ = 0;  // frames of the current step so far
    std::vector<float> steps_;
    uint64_t nonFinite_ = 0;
    std::vector<float> finite_;     // a block with its non-finite samples replaced
    std::vector<float> lastFrame_;  // the last frame measured, all finite
};

std::optional<Gain> TrackGain(const LoudnessMeter& track);
// All tracks as one programme, in their order: their steps joined, gated in
// 400 ms blocks every 100 ms (blocks span the joins) with libebur128's
// histogram of 0.1 LU bins, as the meter gates a track. The peak is the
// album's highest. Null when the album is silent.
std::optional<Gain> AlbumGain(const std::vector<const MeasuredTrack*>& tracks);

// The comments as name and value: REPLAYGAIN_TRACK_GAIN "-6.02 dB" and
// REPLAYGAIN_TRACK_PEAK "0.501187" (prefix "REPLAYGAIN_TRACK" or
// "REPLAYGAIN_ALBUM"), with a decimal point in any locale.
std::vector<std::pair<std::string, std::string>> ReplayGainComments(const char* prefix, const Gain& gain);

}  // namespace vssenc
