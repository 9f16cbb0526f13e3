/*
 * Wraps one libsoxr stream per object: Create opens it for interleaved floats in and out, Process
 * feeds it blocks in order, and the destructor releases it. The stream keeps filter state between
 * calls, so output lags behind input until a final call with zero frames drains it.
 */
#include "tools/vssenc/pcm/resampler.h"

#include <cmath>

namespace vssenc {

std::unique_ptr<Resampler> Resampler::Create(double inputRate, double outputRate, int channels,
                                             std::string* error)
{
    soxr_error_t failure = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_t soxr =
        soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &failure, &io, &quality, nullptr);
    if (soxr == nullptr || failure != nullptr) {
        if (soxr != nullptr)
            soxr_delete(soxr);
        *error = std::string("the resampler refused ") + std::to_string(std::lround(inputRate)) + " Hz to " +
                 std::to_string(std::lround(outputRate)) + " Hz: " + (failure != nullptr ? failure : "?");
        return nullptr;
    }
    return std::unique_ptr<Resampler>(new Resampler(soxr, channels, outputRate / inputRate));
}

Resampler::~Resampler()
{
    soxr_delete(soxr_);
}

bool Resampler::Process(const float* in, size_t frames, std::vector<float>* out, std::string* error)
{
    // For 4096 frames from 44100 to 48000 Hz, room is 4459 + 1024 = 5483 frames; a flush has just
    // the 1024.
    const size_t channels = static_cast<size_t>(channels_);
    // Room for this block's output; a flush returns the filter's tail in turns.
    const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 1024;
    size_t consumed = 0;
    for (;;) {
        // Grows *out by the full room, then cuts it back to the frames made, so samples already
        // there stay in front of the new ones.
        const size_t start = out->size();
        out->resize(start + room * channels);
        size_t used = 0, made = 0;
        const soxr_error_t failure =
            frames > 0 ? soxr_process(soxr_, in + consumed * channels, frames - consumed, &used,
                                      out->data() + start, room, &made)
                       : soxr_process(soxr_, nullptr, 0, nullptr, out->data() + start, room, &made);
        out->resize(start + made * channels);
        if (failure != nullptr) {
            *error = std::string("resampling failed: ") + failure;
            return false;
        }
        // A flush that makes exactly 1024 frames runs again, as more may be waiting.
        consumed += used;
        // Input left over, or a flush that filled the room: go on.
        if (frames > 0 ? consumed >= frames : made < room)
            return true;
    }
}

}  // namespace vssenc
