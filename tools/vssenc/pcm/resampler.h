// Sample-rate conversion of interleaved float PCM with libsoxr at its very
// high quality setting (28-bit precision, linear phase, 95% passband).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <soxr.h>

namespace vssenc {

class Resampler {
public:
    // Null with *error when libsoxr refuses the rates.
    static std::unique_ptr<Resampler> Create(double inputRate, double outputRate, int channels,
                                             std::string* error);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts frames interleaved frames and appends what is ready to *out;
    // frames == 0 flushes the rest (the end of the input). False with *error.
    bool Process(const float* in, size_t frames, std::vector<float>* out, std::string* error);

private:
    Resampler(soxr_t soxr, int channels, double ratio) : soxr_(soxr), channels_(channels), ratio_(ratio) {}

    soxr_t soxr_;
    int channels_;
    double ratio_;  // output frames per input frame
};

}  // namespace vssenc
