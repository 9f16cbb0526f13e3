// Fewer channels from more: stereo to mono, and 5.1 or 7.1 (in the WAV
// channel order) to stereo with the ITU-R BS.775 coefficients: front
// channels at 1, centre and surround channels at -3 dB (1/sqrt 2), LFE
// left out. Each output row is scaled so that its coefficients sum to 1, so
// full-scale input on every channel cannot clip (the convention of ffmpeg's
// and sox's downmixes).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vssenc {

class Downmix {
public:
    // The downmix of a channel count; null with *error when there is none
    // (mono, which needs none, also gives null without an error).
    static std::optional<Downmix> For(int channels, std::string* error);

    int inputChannels() const { return inputs_; }
    int outputChannels() const { return outputs_; }
    // frames interleaved frames of inputChannels() to outputChannels().
    void Apply(const float* in, size_t frames, float* out) const;

private:
    int inputs_ = 0, outputs_ = 0;
    std::vector<float> matrix_;  // outputs_ rows of inputs_ coefficients
};

}  // namespace vssenc
