// The audio source the plug-in reads when vssenc changes the PCM on the way:
// downmix (--downmix), scale (--scale) and sample-rate conversion
// (--resample), in that order, over another source; the result is 32-bit
// float PCM in the new format. A loudness meter, when given, sees exactly
// the frames handed to the plug-in. With no change asked for, the inner
// source's samples pass through as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_streams.h"
#include "tools/vssenc/pcm/downmix.h"
#include "tools/vssenc/pcm/resampler.h"

namespace vssenc {

class LoudnessMeter;

struct PcmChanges {
    int resampleHz = 0;  // 0: keep the rate
    bool downmix = false;
    double scale = 1.0;
    bool any() const { return resampleHz != 0 || downmix || scale != 1.0; }
};

class ProcessedSource final : public Class_VAudioSource {
public:
    // Null with *error when the inner format cannot be changed as asked.
    static std::unique_ptr<ProcessedSource> Create(Class_VAudioSource* inner, const PcmChanges& changes,
                                                   std::string* error);

    // What the changes asked for that does not apply to this input (a note,
    // not a failure); empty when all apply.
    const std::string& note() const { return note_; }

    // Frames handed out from now on go to meter too (null: none).
    void SetMeter(LoudnessMeter* meter) { meter_ = meter; }

    uint32_t GetLength(uint64_t* frames) override;
    uint32_t GetFormat(WaveFormatRecord* format) override;
    uint32_t Read(void* buffer, uint32_t wanted, uint32_t* got) override;

    int channels() const { return out_.nChannels; }
    int rate() const { return static_cast<int>(out_.nSamplesPerSec); }
    uint32_t blockAlign() const { return out_.nBlockAlign; }
    // After a failed Read: why.
    const std::string& problem() const { return problem_; }

private:
    ProcessedSource() = default;
    bool Refill();                                        // more frames into pending_
    void Observe(const uint8_t* bytes, uint32_t length);  // to the meter

    Class_VAudioSource* inner_ = nullptr;
    PcmChanges changes_;
    WaveFormatRecord in_{}, out_{};
    std::optional<Downmix> downmix_;
    std::string note_;
    std::unique_ptr<Resampler> resampler_;
    LoudnessMeter* meter_ = nullptr;

    std::vector<uint8_t> raw_;    // inner bytes, a partial frame kept at the end
    std::vector<float> floats_;   // inner frames as floats
    std::vector<float> mixed_;    // after the downmix
    std::vector<float> pending_;  // output frames not yet handed out
    size_t pendingAt_ = 0;        // samples of pending_ already handed out
    uint64_t inputFrames_ = 0;    // frames read from the inner source
    uint64_t outputFrames_ = 0;   // frames made, pending ones included
    bool ended_ = false;
    uint32_t failure_ = 0;  // the code of a failed Read
    std::string problem_;
    std::vector<float> observed_;  // pass-through frames converted for the meter
};

// interleaved samples of a WAV format (8-bit unsigned, 16/24/32-bit integer,
// 32-bit float, little-endian) to floats in [-1, 1); false for other formats.
bool SamplesToFloat(const WaveFormatRecord& format, const uint8_t* bytes, size_t samples, float* out);

}  // namespace vssenc
