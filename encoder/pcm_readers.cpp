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
inline T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// One sample format: its size, Put (converts the sample at p and stores it at
// *out) and Lead (bytes before the block that Put may load, never used as
// sample data). For 8, 16 and 24 bits the integer is exact in float and the
// divisor a power of two, so the float product is bit for bit the double
// quotient rounded to float; the loops stay in single precision.
struct FormatU8 {
    static constexpr uint32_t Bytes = 1;
    static constexpr uint32_t Lead = 0;
    static void Put(float* out, const uint8_t* p) { *out = float(int32_t(p[0]) - 128) * (1.0f / 128.0f); }
};

struct FormatS16 {
    static constexpr uint32_t Bytes = 2;
    static constexpr uint32_t Lead = 0;
    static void Put(float* out, const uint8_t* p) { *out = float(Load<int16_t>(p)) * (1.0f / 32768.0f); }
};

struct FormatS24 {
    static constexpr uint32_t Bytes = 3;
    static constexpr uint32_t Lead = 1;
    static void Put(float* out, const uint8_t* p)
    {
        // One load puts the three bytes in the top of a word (the byte below
        // is the previous sample's, or the lead); shift back arithmetically.
        *out = float(Load<int32_t>(p - 1) >> 8) * (1.0f / 8388608.0f);
    }
};

// x / 2147483904 (the float one step above 2^31, 0x4F000001) in double
// precision, rounded to float. The exact quotient never lies within 2^-48
// (relative) of a float rounding boundary, so the product with the double
// reciprocal (error below 2^-52) and x87 extended precision round to the same
// float as the double division. The test
// PcmReadersTest.DISABLED_AllS32InputsMatchTheDoubleDivision checks all 2^32
// inputs (off by default: it takes about a minute).
constexpr float S32Divisor = 2147483904.0f;
static_assert(S32Divisor == 2147483904.0, "S32 divisor is exact in float");
constexpr double S32Scale = 1.0 / double(S32Divisor);

struct FormatS32 {
    static constexpr uint32_t Bytes = 4;
    static constexpr uint32_t Lead = 0;
    static float Convert(const uint8_t* p) { return float(double(Load<int32_t>(p)) * S32Scale); }
    static void Put(float* out, const uint8_t* p) { *out = Convert(p); }
};

struct FormatF32 {
    static constexpr uint32_t Bytes = 4;
    static constexpr uint32_t Lead = 0;
    // A byte copy: a float load and store through the x87 would quiet a
    // signalling NaN.
    static void Put(float* out, const uint8_t* p) { std::memcpy(out, p, 4); }
};

// One Read for `wanted` bytes; returns the whole frames delivered. A count
// above `wanted` (a broken source) is capped so nothing past the buffer is read.
inline uint32_t ReadFrames(const PassSource& source, void* buffer, uint32_t wanted, uint32_t frameSize)
{
    uint32_t got = 0;
    source.read(source.object, buffer, wanted, &got);
    if (got > wanted)
        got = wanted;
    return got / frameSize;
}

// out[i] = sample at in + i * Stride. The block and the planes never overlap,
// which __restrict tells the vectoriser.
template <typename F, size_t Stride>
void ConvertPlane(float* __restrict out, const uint8_t* __restrict in, uint32_t frames)
{
    if (frames == PcmBlockFrames) {  // the usual full block: a fixed trip count vectorises at -O2 too
        for (uint32_t i = 0; i < PcmBlockFrames; ++i)
            F::Put(out + i, in + i * Stride);
        return;
    }
    for (uint32_t i = 0; i < frames; ++i)
        F::Put(out + i, in + i * Stride);
}

template <typename F>
void ConvertPlaneAny(float* __restrict out, const uint8_t* __restrict in, uint32_t frames, size_t stride)
{
    for (uint32_t i = 0; i < frames; ++i)
        F::Put(out + i, in + i * stride);
}

template <typename F>
void ConvertStereo(float* __restrict left, float* __restrict right, const uint8_t* __restrict in,
                   uint32_t frames)
{
    if (frames == PcmBlockFrames) {
        for (uint32_t i = 0; i < PcmBlockFrames; ++i) {
            F::Put(left + i, in + i * (2 * F::Bytes));
            F::Put(right + i, in + i * (2 * F::Bytes) + F::Bytes);
        }
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        F::Put(left + i, in + i * (2 * F::Bytes));
        F::Put(right + i, in + i * (2 * F::Bytes) + F::Bytes);
    }
}

template <typename F>
int32_t ReadMono(const PassSource& source, float** planes, uint32_t, PcmReadBuffer&)
{
    constexpr uint32_t Wanted = PcmBlockFrames * F::Bytes;
    alignas(16) uint8_t storage[F::Lead + Wanted];
    if (F::Lead != 0)
        storage[0] = 0;
    uint8_t* const block = storage + F::Lead;
    const uint32_t frames = ReadFrames(source, block, Wanted, F::Bytes);
    ConvertPlane<F, F::Bytes>(planes[0], block, frames);
    return int32_t(frames);
}

// 32-bit integer mono: 1024 samples fill plane 0 exactly; convert there in place.
template <>
int32_t ReadMono<FormatS32>(const PassSource& source, float** planes, uint32_t, PcmReadBuffer&)
{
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
int32_t ReadMono<FormatF32>(const PassSource& source, float** planes, uint32_t, PcmReadBuffer&)
{
    return int32_t(ReadFrames(source, planes[0], PcmBlockFrames * 4, 4));
}

template <typename F>
int32_t ReadStereo(const PassSource& source, float** planes, uint32_t, PcmReadBuffer&)
{
    constexpr uint32_t FrameSize = 2 * F::Bytes;
    constexpr uint32_t Wanted = PcmBlockFrames * FrameSize;
    alignas(16) uint8_t storage[F::Lead + Wanted];
    if (F::Lead != 0)
        storage[0] = 0;
    uint8_t* const block = storage + F::Lead;
    const uint32_t frames = ReadFrames(source, block, Wanted, FrameSize);
    ConvertStereo<F>(planes[0], planes[1], block, frames);
    return int32_t(frames);
}

// Source channel (WAVE default order) for each Vorbis plane, 3 to 8 channels.
constexpr uint8_t VorbisOrder[9][8] = {
    {},
    {},
    {},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 4, 5, 3},
    {0, 2, 1, 5, 6, 4, 3},
    {0, 2, 1, 6, 7, 4, 5, 3},
};

// Plane by plane with a constant stride: each sample is still read once, and
// the block (at most 32 KiB) stays in the first-level cache. The counts with a
// Vorbis order get a fixed stride each.
template <typename F, uint32_t Channels>
void Deinterleave(const uint8_t* block, uint32_t frames, float** planes)
{
    for (uint32_t c = 0; c < Channels; ++c)
        ConvertPlane<F, Channels * F::Bytes>(planes[c], block + VorbisOrder[Channels][c] * F::Bytes, frames);
}

// Nine or more channels: order kept.
template <typename F>
void DeinterleaveAny(const uint8_t* block, uint32_t frames, float** planes, uint32_t channels)
{
    for (uint32_t c = 0; c < channels; ++c)
        ConvertPlaneAny<F>(planes[c], block + size_t(c) * F::Bytes, frames, size_t(channels) * F::Bytes);
}

template <typename F>
int32_t ReadMulti(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch)
{
    if (channels == 0)
        return 0;
    const uint32_t frameSize = channels * F::Bytes;
    const uint32_t wanted = PcmBlockFrames * frameSize;
    if (scratch.bytes.size() < F::Lead + wanted)
        scratch.bytes.resize(F::Lead + wanted);
    uint8_t* const block = scratch.bytes.data() + F::Lead;
    const uint32_t frames = ReadFrames(source, block, wanted, frameSize);
    if (frames == 0)
        return 0;
    switch (channels) {
    case 3:
        Deinterleave<F, 3>(block, frames, planes);
        break;
    case 4:
        Deinterleave<F, 4>(block, frames, planes);
        break;
    case 5:
        Deinterleave<F, 5>(block, frames, planes);
        break;
    case 6:
        Deinterleave<F, 6>(block, frames, planes);
        break;
    case 7:
        Deinterleave<F, 7>(block, frames, planes);
        break;
    case 8:
        Deinterleave<F, 8>(block, frames, planes);
        break;
    default:
        DeinterleaveAny<F>(block, frames, planes, channels);
        break;
    }
    return int32_t(frames);
}

}  // namespace

int32_t ReadU8Multi(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMulti<FormatU8>(s, p, c, b);
}
int32_t ReadU8Mono(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMono<FormatU8>(s, p, c, b);
}
int32_t ReadU8Stereo(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadStereo<FormatU8>(s, p, c, b);
}
int32_t ReadS16Multi(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMulti<FormatS16>(s, p, c, b);
}
int32_t ReadS16Mono(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMono<FormatS16>(s, p, c, b);
}
int32_t ReadS16Stereo(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadStereo<FormatS16>(s, p, c, b);
}
int32_t ReadS24Multi(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMulti<FormatS24>(s, p, c, b);
}
int32_t ReadS24Mono(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMono<FormatS24>(s, p, c, b);
}
int32_t ReadS24Stereo(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadStereo<FormatS24>(s, p, c, b);
}
int32_t ReadS32Multi(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMulti<FormatS32>(s, p, c, b);
}
int32_t ReadS32Mono(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMono<FormatS32>(s, p, c, b);
}
int32_t ReadS32Stereo(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadStereo<FormatS32>(s, p, c, b);
}
int32_t ReadF32Multi(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMulti<FormatF32>(s, p, c, b);
}
int32_t ReadF32Mono(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadMono<FormatF32>(s, p, c, b);
}
int32_t ReadF32Stereo(const PassSource& s, float** p, uint32_t c, PcmReadBuffer& b)
{
    return ReadStereo<FormatF32>(s, p, c, b);
}

const PcmReader PcmReaderTable[PcmReaderCount] = {
    ReadU8Multi,   ReadU8Mono,    ReadU8Stereo, ReadS16Multi,  ReadS16Mono,
    ReadS16Stereo, ReadS24Multi,  ReadS24Mono,  ReadS24Stereo, ReadS32Multi,
    ReadS32Mono,   ReadS32Stereo, ReadF32Multi, ReadF32Mono,   ReadF32Stereo,
};

int PcmReaderIndex(uint16_t formatTag, uint16_t bitsPerSample, uint16_t channels)
{
    const int isFloat = formatTag == WaveFormatFloat ? 1 : 0;
    const int layout = channels == 1 ? 1 : channels == 2 ? 2 : 0;
    return 3 * (bitsPerSample / 8 - 1 + isFloat) + layout;
}

uint32_t PcmSourceChannel(uint32_t channels, uint32_t plane)
{
    if (channels >= 3 && channels <= 8 && plane < channels)
        return VorbisOrder[channels][plane];
    return plane;
}
