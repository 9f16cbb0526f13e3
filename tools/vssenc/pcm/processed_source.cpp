/*
 * Passes PCM from an inner source on, either untouched or as 32-bit float after downmix, scaling
 * and resampling. Create checks the input format and settles the output format. Read hands out
 * frames from pending_ and calls Refill when none are left; Refill takes one block from raw_
 * through floats_ and mixed_ to pending_. Unfinished input frames in raw_ and unread output in
 * pending_ carry over between calls. A meter, when set, is fed what Read delivers.
 */
#include "tools/vssenc/pcm/processed_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/vss_types.h"
#include "tools/vssenc/pcm/replay_gain.h"

namespace vssenc {
namespace {

constexpr uint32_t BlockFrames = 4096;  // inner frames read at a time

// The three bytes go into the top of a 32-bit word so that the sign bit lands in place; dividing
// by 256 brings the value back down. FF FF FF becomes FFFFFF00, which is -256, and gives -1.
int32_t Int24(const uint8_t* p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                       static_cast<uint32_t>(p[2]) << 24;
    return static_cast<int32_t>(v) / 256;
}

}  // namespace

// samples counts single values, not frames. Integers are divided by their negative full scale, so
// 16-bit -32768 gives -1 and 32767 gives 0.99997. False means the format is not supported and out
// is untouched.
bool SamplesToFloat(const WaveFormatRecord& format, const uint8_t* bytes, size_t samples, float* out)
{
    if (format.wFormatTag != WaveFormatPcm && format.wFormatTag != WaveFormatFloat)
        return false;
    const bool floating = format.wFormatTag == WaveFormatFloat;
    switch (format.wBitsPerSample) {
    case 8:
        if (floating)
            return false;
        // 8-bit PCM is unsigned with silence at 128: 0 gives -1 and 255 gives 0.992.
        for (size_t i = 0; i < samples; ++i)
            out[i] = static_cast<float>(static_cast<int>(bytes[i]) - 128) / 128.0f;
        return true;
    case 16:
        if (floating)
            return false;
        for (size_t i = 0; i < samples; ++i) {
            int16_t v;
            std::memcpy(&v, bytes + 2 * i, 2);
            out[i] = static_cast<float>(v) / 32768.0f;
        }
        return true;
    case 24:
        if (floating)
            return false;
        for (size_t i = 0; i < samples; ++i)
            out[i] = static_cast<float>(Int24(bytes + 3 * i)) / 8388608.0f;
        return true;
    case 32:
        if (floating) {
            // Float input is copied without clipping, so values beyond 1 survive.
            std::memcpy(out, bytes, samples * 4);
        } else {
            for (size_t i = 0; i < samples; ++i) {
                int32_t v;
                std::memcpy(&v, bytes + 4 * i, 4);
                out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
            }
        }
        return true;
    default:
        return false;
    }
}

std::unique_ptr<ProcessedSource> ProcessedSource::Create(Class_VAudioSource* inner, const PcmChanges& changes,
                                                         std::string* error)
{
    std::unique_ptr<ProcessedSource> source(new ProcessedSource);
    source->inner_ = inner;
    source->changes_ = changes;
    WaveFormatRecord& in = source->in_;
    const uint32_t code = inner->GetFormat(&in);
    // Later code divides by these fields, so zeros are refused here.
    if (code != VSS_OK || in.nChannels == 0 || in.nSamplesPerSec == 0 || in.nBlockAlign == 0) {
        *error = "the input reports no usable format";
        return nullptr;
    }
    source->out_ = in;
    // Without changes the format is passed on even when SamplesToFloat could not read it.
    if (!changes.any())
        return source;

    float probe = 0;
    const uint8_t zero[4] = {};
    // Converting one zero sample asks the very function Refill will use whether it knows the
    // format. The block size must also be packed: 24-bit stereo has to be 6 bytes, not 8.
    if (!SamplesToFloat(in, zero, 1, &probe) || in.nBlockAlign != in.nChannels * in.wBitsPerSample / 8) {
        *error = "the input's sample format cannot be converted";
        return nullptr;
    }
    // Written as a negation so that NaN fails as well.
    if (!(changes.scale > 0.0) || !std::isfinite(changes.scale)) {
        *error = "--scale needs a positive factor";
        return nullptr;
    }
    int channels = in.nChannels;
    if (changes.downmix) {
        source->downmix_ = Downmix::For(channels, error);
        // For gives null both for mono and for an unsupported count, and only the message tells
        // them apart, so *error must be empty when Create is called.
        if (source->downmix_)
            channels = source->downmix_->outputChannels();
        else if (!error->empty())
            return nullptr;
        else
            source->note_ = "--downmix: the input is mono; nothing to downmix";
    }
    int rate = static_cast<int>(in.nSamplesPerSec);
    if (changes.resampleHz > 0 && changes.resampleHz != rate) {
        // The resampler is made for the channel count after the downmix, matching what Refill
        // feeds it.
        source->resampler_ = Resampler::Create(rate, changes.resampleHz, channels, error);
        if (!source->resampler_)
            return nullptr;
        rate = changes.resampleHz;
    }
    WaveFormatRecord& out = source->out_;
    out.wFormatTag = WaveFormatFloat;
    out.nChannels = static_cast<uint16_t>(channels);
    out.nSamplesPerSec = static_cast<uint32_t>(rate);
    out.wBitsPerSample = 32;
    out.nBlockAlign = static_cast<uint16_t>(4 * channels);
    out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    return source;
}

// Counted in output frames: 1000 input frames from 44100 to 48000 Hz are 1088.4, so 1088. Refill
// rounds its final count the same way, so both agree when the inner length is right.
uint32_t ProcessedSource::GetLength(uint64_t* frames)
{
    uint64_t inner = 0;
    const uint32_t code = inner_->GetLength(&inner);
    if (frames == nullptr || code != VSS_OK)
        return code;
    *frames = resampler_ ? static_cast<uint64_t>(std::llround(static_cast<double>(inner) *
                                                              out_.nSamplesPerSec / in_.nSamplesPerSec))
                         : inner;
    return VSS_OK;
}

uint32_t ProcessedSource::GetFormat(WaveFormatRecord* format)
{
    if (format == nullptr)
        return VSS_E_INVALID;
    *format = out_;
    return VSS_OK;
}

// Serves the unchanged path, where the bytes must be converted for the meter. A format that cannot
// be converted is simply not measured, and reading goes on.
void ProcessedSource::Observe(const uint8_t* bytes, uint32_t length)
{
    if (meter_ == nullptr || length == 0)
        return;
    const size_t samples = length / (out_.wBitsPerSample / 8);
    observed_.resize(samples);
    if (SamplesToFloat(out_, bytes, samples, observed_.data()))
        meter_->Add(observed_.data(), samples / out_.nChannels);
}

// Takes one step, and true does not promise new frames: the block may hold less than a frame, or
// the resampler may give nothing yet. Read therefore loops until there are frames, the end or a
// failure.
bool ProcessedSource::Refill()
{
    const uint32_t inBlock = in_.nBlockAlign;
    // Bytes of an unfinished frame from the last read stay in front, and the new ones are put
    // behind them.
    const size_t held = raw_.size();
    raw_.resize(held + static_cast<size_t>(BlockFrames) * inBlock);
    uint32_t got = 0;
    const uint32_t code = inner_->Read(raw_.data() + held, BlockFrames * inBlock, &got);
    raw_.resize(held + std::min<size_t>(got, static_cast<size_t>(BlockFrames) * inBlock));
    if (code != VSS_OK) {
        failure_ = code;
        problem_ = "reading the input failed";
        return false;
    }
    // Samples already handed out are dropped once per block rather than on each Read, which only
    // moves pendingAt_.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
    pendingAt_ = 0;
    const size_t outChannels = out_.nChannels;

    if (got == 0) {
        // The end: the resampler's tail, then exactly the frames the rate
        // ratio gives (libsoxr's own count may differ by one).
        ended_ = true;
        if (!resampler_)
            return true;
        const size_t before = pending_.size();
        // A null input of 0 frames asks the resampler for what it still holds.
        if (!resampler_->Process(nullptr, 0, &pending_, &problem_)) {
            failure_ = VSS_E_FAIL;
            return false;
        }
        outputFrames_ += (pending_.size() - before) / outChannels;
        const uint64_t target = static_cast<uint64_t>(
            std::llround(static_cast<double>(inputFrames_) * out_.nSamplesPerSec / in_.nSamplesPerSec));
        // With a target of 1088, a count of 1089 drops the last frame and 1087 adds a silent one.
        // The drop is limited to what is pending, since delivered frames cannot be taken back.
        if (outputFrames_ > target) {
            const size_t drop = static_cast<size_t>(outputFrames_ - target) * outChannels;
            pending_.resize(pending_.size() - std::min(drop, pending_.size()));
        } else {
            pending_.resize(pending_.size() + static_cast<size_t>(target - outputFrames_) * outChannels,
                            0.0f);
        }
        outputFrames_ = target;
        return true;
    }

    const size_t frames = raw_.size() / inBlock;
    if (frames == 0)
        return true;  // a partial frame so far: read on
    inputFrames_ += frames;
    const size_t samples = frames * in_.nChannels;
    floats_.resize(samples);
    // The result needs no test, as Create has already probed this format.
    SamplesToFloat(in_, raw_.data(), samples, floats_.data());
    // Only whole frames are removed: with 6-byte frames, 20 bytes leave 2 for the next round.
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(frames * inBlock));

    const float* mixed = floats_.data();
    if (downmix_) {
        mixed_.resize(frames * outChannels);
        downmix_->Apply(floats_.data(), frames, mixed_.data());
        mixed = mixed_.data();
    }
    const size_t start = pending_.size();
    if (resampler_) {
        if (changes_.scale != 1.0) {
            // Scaled in place before the resampler (a linear filter either way).
            float* scaled = downmix_ ? mixed_.data() : floats_.data();
            // outChannels is right on this side of the resampler too, which changes the rate but
            // not the channels.
            for (size_t i = 0; i < frames * outChannels; ++i)
                scaled[i] = static_cast<float>(scaled[i] * changes_.scale);
        }
        if (!resampler_->Process(mixed, frames, &pending_, &problem_)) {
            failure_ = VSS_E_FAIL;
            return false;
        }
    } else {
        pending_.insert(pending_.end(), mixed, mixed + frames * outChannels);
        // Starts at start because earlier samples are already scaled. Nothing is clipped: 0.8 at a
        // scale of 2 becomes 1.6.
        for (size_t i = start; i < pending_.size(); ++i)
            pending_[i] = static_cast<float>(pending_[i] * changes_.scale);
    }
    outputFrames_ += (pending_.size() - start) / outChannels;
    return true;
}

// wanted is in bytes and is rounded down to whole output frames: 100 bytes of stereo float give at
// most 96. Fewer frames than that come only at the end of the input.
uint32_t ProcessedSource::Read(void* buffer, uint32_t wanted, uint32_t* got)
{
    if (got == nullptr || buffer == nullptr)
        return VSS_E_INVALID;
    *got = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (!changes_.any()) {
        const uint32_t code = inner_->Read(buffer, wanted, got);
        if (code == VSS_OK)
            Observe(bytes, *got);
        return code;
    }
    const size_t channels = out_.nChannels;
    const size_t frameBytes = out_.nBlockAlign;
    const size_t wantedFrames = wanted / frameBytes;
    size_t done = 0;
    while (done < wantedFrames) {
        const size_t available = (pending_.size() - pendingAt_) / channels;
        if (available == 0) {
            if (ended_)
                break;
            // A failure leaves *got at 0, even when this call has already copied frames.
            if (!Refill())
                return failure_;
            continue;
        }
        const size_t n = std::min(available, wantedFrames - done);
        const float* from = pending_.data() + pendingAt_;
        // Measured as the frames leave, so the meter sees the downmixed, scaled and resampled
        // signal.
        if (meter_ != nullptr)
            meter_->Add(from, n);
        std::memcpy(bytes + done * frameBytes, from, n * frameBytes);
        // pendingAt_ counts samples, not frames.
        pendingAt_ += n * channels;
        done += n;
    }
    *got = static_cast<uint32_t>(done * frameBytes);
    return VSS_OK;
}

}  // namespace vssenc
