// Block readers. Each call asks the source once for exactly one block of
// 1024 frames and converts and de-interleaves it in a single pass.
#include "encoder/pcm_readers.h"

#include <cstddef>
#include <cstring>

// Samples are loaded straight from the little-endian byte stream.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the readers assume a little-endian host");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double precision");

namespace {

template <typename T>
inline T Load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// One sample format: its size and Put, which converts the sample at p and
// stores it at *out. For 8, 16 and 24 bits the integer is exact in float and the divisor is a
// power of two, so the float product is bit for bit the double quotient
// rounded to float; it keeps the loops in single precision.
struct FormatU8 {
    static constexpr uint32_t Bytes = 1;
    static void Put(float* out, const uint8_t* p) { *out = float(int32_t(p[0]) - 128) * (1.0f / 128.0f); }
};

struct FormatS16 {
    static constexpr uint32_t Bytes = 2;
    static void Put(float* out, const uint8_t* p) { *out = float(Load<int16_t>(p)) * (1.0f / 32768.0f); }
};

struct FormatS24 {
    static constexpr uint32_t Bytes = 3;
    static void Put(float* out, const uint8_t* p) {
        // The three bytes in the top of a word, shifted back arithmetically.
        const uint32_t top = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
        *out = float(int32_t(top) >> 8) * (1.0f / 8388608.0f);
    }
};

// 2147483904 is the float one step above 2^31 (0x4F000001); the quotient is
// formed in double precision and then rounded to float. The exact quotient
// never lies within 2^-53 (relative) of a float rounding boundary, so x87
// extended precision yields the same float.
constexpr float S32Divisor = 2147483904.0f;
static_assert(S32Divisor == 2147483904.0, "S32 divisor is exact in float");

struct FormatS32 {
    static constexpr uint32_t Bytes = 4;
    static float Convert(const uint8_t* p) { return float(double(Load<int32_t>(p)) / double(S32Divisor)); }
    static void Put(float* out, const uint8_t* p) { *out = Convert(p); }
};

struct FormatF32 {
    static constexpr uint32_t Bytes = 4;
    // A byte copy: a float load and store through the x87 would quiet a
    // signalling NaN.
    static void Put(float* out, const uint8_t* p) { std::memcpy(out, p, 4); }
};

// One Read for `wanted` bytes; returns the whole frames delivered. A count
// above `wanted` (a broken source) is capped so nothing past the buffer is read.
inline uint32_t ReadFrames(Class_VAudioSource* source, void* buffer, uint32_t wanted, uint32_t frameSize) {
    uint32_t got = 0;
    source->Read(buffer, wanted, &got);
    if (got > wanted) got = wanted;
    return got / frameSize;
}

template <typename F>
int32_t ReadMono(Class_VAudioSource* source, float** planes, uint32_t, PcmReadBuffer&) {
    alignas(16) uint8_t block[PcmBlockFrames * F::Bytes];
    const uint32_t frames = ReadFrames(source, block, sizeof block, F::Bytes);
    float* const out = planes[0];
    for (uint32_t i = 0; i < frames; ++i) F::Put(out + i, block + i * F::Bytes);
    return int32_t(frames);
}

// 32-bit integer mono: 1024 samples fill plane 0 exactly; convert there in place.
template <>
int32_t ReadMono<FormatS32>(Class_VAudioSource* source, float** planes, uint32_t, PcmReadBuffer&) {
    float* const out = planes[0];
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(out);
    const uint32_t frames = ReadFrames(source, out, PcmBlockFrames * 4, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const float value = FormatS32::Convert(bytes + i * 4);
        std::memcpy(bytes + i * 4, &value, 4);
    }
    return int32_t(frames);
}

// Float mono: the source's bytes are already the plane.
template <>
int32_t ReadMono<FormatF32>(Class_VAudioSource* source, float** planes, uint32_t, PcmReadBuffer&) {
    return int32_t(ReadFrames(source, planes[0], PcmBlockFrames * 4, 4));
}

template <typename F>
int32_t ReadStereo(Class_VAudioSource* source, float** planes, uint32_t, PcmReadBuffer&) {
    constexpr uint32_t FrameSize = 2 * F::Bytes;
    alignas(16) uint8_t block[PcmBlockFrames * FrameSize];
    const uint32_t frames = ReadFrames(source, block, sizeof block, FrameSize);
    float* const left = planes[0];
    float* const right = planes[1];
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* frame = block + i * FrameSize;
        F::Put(left + i, frame);
        F::Put(right + i, frame + F::Bytes);
    }
    return int32_t(frames);
}

// Source channel (WAVE default order) for each Vorbis plane, 3 to 8 channels.
constexpr uint8_t VorbisOrder[9][8] = {
    {}, {}, {},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 4, 5, 3},
    {0, 2, 1, 5, 6, 4, 3},
    {0, 2, 1, 6, 7, 4, 5, 3},
};

// A fixed channel count lets the compiler unroll the channel loop and use
// constant strides; the counts with a Vorbis order get one each.
template <typename F, uint32_t Channels>
void Deinterleave(const uint8_t* block, uint32_t frames, float** planes) {
    constexpr uint32_t FrameSize = Channels * F::Bytes;
    float* out[Channels];
    const uint8_t* in[Channels];
    for (uint32_t c = 0; c < Channels; ++c) {
        out[c] = planes[c];
        in[c] = block + VorbisOrder[Channels][c] * F::Bytes;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const size_t at = size_t(i) * FrameSize;
        for (uint32_t c = 0; c < Channels; ++c) F::Put(out[c] + i, in[c] + at);
    }
}

// Nine or more channels: order kept.
template <typename F>
void DeinterleaveAny(const uint8_t* block, uint32_t frames, float** planes, uint32_t channels) {
    const size_t frameSize = size_t(channels) * F::Bytes;
    for (uint32_t c = 0; c < channels; ++c) {
        float* const out = planes[c];
        const uint8_t* in = block + size_t(c) * F::Bytes;
        for (uint32_t i = 0; i < frames; ++i, in += frameSize) F::Put(out + i, in);
    }
}

template <typename F>
int32_t ReadMulti(Class_VAudioSource* source, float** planes, uint32_t channels, PcmReadBuffer& scratch) {
    if (channels == 0) return 0;
    const uint32_t frameSize = channels * F::Bytes;
    const uint32_t wanted = PcmBlockFrames * frameSize;
    if (scratch.bytes.size() < wanted) scratch.bytes.resize(wanted);
    uint8_t* const block = scratch.bytes.data();
    const uint32_t frames = ReadFrames(source, block, wanted, frameSize);
    if (frames == 0) return 0;
    switch (channels) {
    case 3: Deinterleave<F, 3>(block, frames, planes); break;
    case 4: Deinterleave<F, 4>(block, frames, planes); break;
    case 5: Deinterleave<F, 5>(block, frames, planes); break;
    case 6: Deinterleave<F, 6>(block, frames, planes); break;
    case 7: Deinterleave<F, 7>(block, frames, planes); break;
    case 8: Deinterleave<F, 8>(block, frames, planes); break;
    default: DeinterleaveAny<F>(block, frames, planes, channels); break;
    }
    return int32_t(frames);
}

}  // namespace

int32_t ReadU8Multi(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMulti<FormatU8>(s, p, c, b); }
int32_t ReadU8Mono(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMono<FormatU8>(s, p, c, b); }
int32_t ReadU8Stereo(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadStereo<FormatU8>(s, p, c, b); }
int32_t ReadS16Multi(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMulti<FormatS16>(s, p, c, b); }
int32_t ReadS16Mono(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMono<FormatS16>(s, p, c, b); }
int32_t ReadS16Stereo(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadStereo<FormatS16>(s, p, c, b); }
int32_t ReadS24Multi(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMulti<FormatS24>(s, p, c, b); }
int32_t ReadS24Mono(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMono<FormatS24>(s, p, c, b); }
int32_t ReadS24Stereo(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadStereo<FormatS24>(s, p, c, b); }
int32_t ReadS32Multi(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMulti<FormatS32>(s, p, c, b); }
int32_t ReadS32Mono(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMono<FormatS32>(s, p, c, b); }
int32_t ReadS32Stereo(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadStereo<FormatS32>(s, p, c, b); }
int32_t ReadF32Multi(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMulti<FormatF32>(s, p, c, b); }
int32_t ReadF32Mono(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadMono<FormatF32>(s, p, c, b); }
int32_t ReadF32Stereo(Class_VAudioSource* s, float** p, uint32_t c, PcmReadBuffer& b) { return ReadStereo<FormatF32>(s, p, c, b); }

const PcmReader PcmReaderTable[PcmReaderCount] = {
    ReadU8Multi,  ReadU8Mono,  ReadU8Stereo,
    ReadS16Multi, ReadS16Mono, ReadS16Stereo,
    ReadS24Multi, ReadS24Mono, ReadS24Stereo,
    ReadS32Multi, ReadS32Mono, ReadS32Stereo,
    ReadF32Multi, ReadF32Mono, ReadF32Stereo,
};

int PcmReaderIndex(uint16_t formatTag, uint16_t bitsPerSample, uint16_t channels) {
    const int isFloat = formatTag == WaveFormatFloat ? 1 : 0;
    const int layout = channels == 1 ? 1 : channels == 2 ? 2 : 0;
    return 3 * (bitsPerSample / 8 - 1 + isFloat) + layout;
}

uint32_t PcmSourceChannel(uint32_t channels, uint32_t plane) {
    if (channels >= 3 && channels <= 8 && plane < channels) return VorbisOrder[channels][plane];
    return plane;
}
