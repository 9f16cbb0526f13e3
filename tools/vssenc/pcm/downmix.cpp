/*
 * Mixes interleaved float frames down through a small matrix. For picks the row set of a channel
 * count and stores it normalised, one output row after another; Apply multiplies each frame by
 * those rows. Nothing carries over between calls of Apply, so a stream may be cut into blocks of
 * any size.
 */
#include "tools/vssenc/pcm/downmix.h"

#include <cmath>

namespace vssenc {
namespace {

constexpr float Minus3dB = 0.70710678f;

// Rows of unnormalised coefficients, by input channel:
// stereo: L R; 5.1: L R C LFE Ls Rs; 7.1: L R C LFE Lb Rb Ls Rs.
struct Layout {
    int channels;
    int outputs;
    // Indexed by output, then input; entries not listed are zero.
    float rows[2][8];
};

constexpr Layout Layouts[] = {
    {2, 1, {{1, 1}, {}}},
    {6, 2, {{1, 0, Minus3dB, 0, Minus3dB, 0}, {0, 1, Minus3dB, 0, 0, Minus3dB}}},
    {8, 2, {{1, 0, Minus3dB, 0, Minus3dB, 0, Minus3dB, 0}, {0, 1, Minus3dB, 0, 0, Minus3dB, 0, Minus3dB}}},
};

}  // namespace

std::optional<Downmix> Downmix::For(int channels, std::string* error)
{
    for (const Layout& layout : Layouts) {
        if (layout.channels != channels)
            continue;
        Downmix mix;
        mix.inputs_ = channels;
        mix.outputs_ = layout.outputs;
        for (int o = 0; o < layout.outputs; ++o) {
            // For 5.1 a row sums to 1 + 0.7071 + 0.7071 = 2.4142, so the front channel gets 0.4142
            // and centre and surround 0.2929 each.
            float sum = 0;
            for (int i = 0; i < channels; ++i)
                sum += layout.rows[o][i];
            for (int i = 0; i < channels; ++i)
                mix.matrix_.push_back(layout.rows[o][i] / sum);
        }
        return mix;
    }
    if (channels != 1)
        *error = "--downmix takes stereo, 5.1 or 7.1 input, not " + std::to_string(channels) + " channels";
    return std::nullopt;
}

// out needs room for frames times outputs_ values.
void Downmix::Apply(const float* in, size_t frames, float* out) const
{
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = in + f * static_cast<size_t>(inputs_);
        for (int o = 0; o < outputs_; ++o) {
            const float* row = &matrix_[static_cast<size_t>(o) * static_cast<size_t>(inputs_)];
            float sum = 0;
            for (int i = 0; i < inputs_; ++i)
                sum += row[i] * frame[i];
            out[f * static_cast<size_t>(outputs_) + static_cast<size_t>(o)] = sum;
        }
    }
}

}  // namespace vssenc
