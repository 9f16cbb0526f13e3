// Block readers: table order, conversions bit for bit, request sizes, the
// Vorbis channel order, short reads and the end of the input.
#include "encoder/pcm_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/memory_streams.h"
#include "tests/fixtures/speaker_layouts.h"

namespace {

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

enum class Sample { U8, S16, S24, S32, F32 };

struct FormatInfo {
    Sample sample;
    const char* name;
    uint16_t tag;
    uint16_t bits;
};

const FormatInfo Formats[] = {
    {Sample::U8, "U8", WaveFormatPcm, 8},      {Sample::S16, "S16", WaveFormatPcm, 16},
    {Sample::S24, "S24", WaveFormatPcm, 24},   {Sample::S32, "S32", WaveFormatPcm, 32},
    {Sample::F32, "F32", WaveFormatFloat, 32},
};

uint32_t BytesPer(const FormatInfo& f)
{
    return f.bits / 8u;
}

PcmReader ReaderFor(const FormatInfo& f, uint16_t channels)
{
    return PcmReaderTable[PcmReaderIndex(f.tag, f.bits, channels)];
}

// Little-endian bytes of one sample: the low bytes of `raw` (U8: the byte).
void AppendRaw(std::vector<uint8_t>& out, uint32_t raw, uint32_t bytes)
{
    for (uint32_t b = 0; b < bytes; ++b)
        out.push_back(uint8_t(raw >> (8 * b)));
}

// A small value v (0 .. 255) encoded in a format, and what it must become.
uint32_t RawOf(Sample s, int v)
{
    if (s == Sample::F32)
        return Bits(float(v));
    return uint32_t(v);
}
float ExpectedOf(Sample s, int v)
{
    switch (s) {
    case Sample::U8:
        return float((v - 128) / 128.0);
    case Sample::S16:
        return float(v / 32768.0);
    case Sample::S24:
        return float(v / 8388608.0);
    case Sample::S32:
        return float(v / 2147483904.0);
    case Sample::F32:
        return float(v);
    }
    return 0;
}

constexpr uint32_t Guard = 8;
const float Marker = -7777.0f;

// Channel planes with room for one block plus a guard, all set to Marker.
class Planes {
public:
    explicit Planes(uint32_t channels) : data_(channels, std::vector<float>(PcmBlockFrames + Guard, Marker))
    {
        for (auto& plane : data_)
            pointers_.push_back(plane.data());
    }
    float** get() { return pointers_.data(); }
    const std::vector<float>& operator[](size_t c) const { return data_[c]; }
    // Number of entries from `from` on, over all planes, that are not Marker.
    size_t TouchedFrom(uint32_t from) const
    {
        size_t n = 0;
        for (const auto& plane : data_)
            for (size_t i = from; i < plane.size(); ++i)
                n += Bits(plane[i]) != Bits(Marker);
        return n;
    }

private:
    std::vector<std::vector<float>> data_;
    std::vector<float*> pointers_;
};

const uint16_t ChannelCounts[] = {1, 2, 3, 6, 9};

// The progress figure of a pass is the PCM bytes delivered so far; it must
// not wrap where 32-bit frame or byte counts would.
TEST(PcmBytesTest, CountsPastThe32BitBoundaryWithoutWrapping)
{
    const struct {
        int64_t frames;
        uint64_t mono8, stereo16, octo32;  // 1, 4 and 32 bytes per frame
    } cases[] = {
        {2147483647, 2147483647u, 8589934588u, 68719476704u},
        {2147483648, 2147483648u, 8589934592u, 68719476736u},
        {4294967295, 4294967295u, 17179869180u, 137438953440u},
        {4294967296, 4294967296u, 17179869184u, 137438953472u},
        {4294967297, 4294967297u, 17179869188u, 137438953504u},
        {0, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(PcmBytes(c.frames, 1, 1), c.mono8);
        EXPECT_EQ(PcmBytes(c.frames, 2, 2), c.stereo16);
        EXPECT_EQ(PcmBytes(c.frames, 8, 4), c.octo32);
    }
}

// --- Table ----------------------------------------------------------------

TEST(PcmReaderTableTest, OrderAndIndexOfAllFifteen)
{
    struct Row {
        PcmReader reader;
        uint16_t tag, bits;
        std::vector<uint16_t> channels;
    };
    const std::vector<uint16_t> multi = {3, 4, 8, 9, 255, 65535};
    const Row rows[PcmReaderCount] = {
        {ReadU8Multi, 1, 8, multi},   {ReadU8Mono, 1, 8, {1}},   {ReadU8Stereo, 1, 8, {2}},
        {ReadS16Multi, 1, 16, multi}, {ReadS16Mono, 1, 16, {1}}, {ReadS16Stereo, 1, 16, {2}},
        {ReadS24Multi, 1, 24, multi}, {ReadS24Mono, 1, 24, {1}}, {ReadS24Stereo, 1, 24, {2}},
        {ReadS32Multi, 1, 32, multi}, {ReadS32Mono, 1, 32, {1}}, {ReadS32Stereo, 1, 32, {2}},
        {ReadF32Multi, 3, 32, multi}, {ReadF32Mono, 3, 32, {1}}, {ReadF32Stereo, 3, 32, {2}},
    };
    for (int i = 0; i < PcmReaderCount; ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        EXPECT_EQ(PcmReaderTable[i], rows[i].reader);
        for (uint16_t ch : rows[i].channels)
            EXPECT_EQ(PcmReaderIndex(rows[i].tag, rows[i].bits, ch), i) << ch;
    }
}

// --- Conversions ------------------------------------------------------------

struct ConversionCase {
    Sample sample;
    std::vector<uint32_t> raw;       // sample bits, low bytes used
    std::vector<uint32_t> expected;  // float bits
};

const ConversionCase Conversions[] = {
    {Sample::U8,
     {0, 128, 255, 1, 127},
     {Bits(-1.0f), Bits(0.0f), Bits(0.9921875f), Bits(-0.9921875f), Bits(-0.0078125f)}},
    {Sample::S16,
     {0x8000, 0x0000, 0x7FFF, 0xFFFF, 0x0001},
     {Bits(-1.0f), Bits(0.0f), Bits(32767.0f / 32768.0f), Bits(-1.0f / 32768.0f), Bits(1.0f / 32768.0f)}},
    {Sample::S24,
     {0x800000, 0xFFFFFF, 0x7FFFFF, 0x000000, 0x000001, 0x400000},
     {Bits(-1.0f), Bits(-1.0f / 8388608.0f), Bits(8388607.0f / 8388608.0f), Bits(0.0f),
      Bits(1.0f / 8388608.0f), Bits(0.5f)}},
    // -(1 - 2^-23) and +(1 - 2^-23) at the extremes; 16777217 and 16793055
    // differ from a single-precision division and from a 2^31 divisor.
    {Sample::S32,
     {0x80000000u, 0x7FFFFFFFu, 0, 0xFFFFFFFFu, 16777217, 16793055},
     {0xBF7FFFFEu, 0x3F7FFFFEu, 0, 0xAFFFFFFEu, 0x3BFFFFFFu, 0x3C001EEEu}},
    // Quiet and signalling NaN with payloads, beyond +-1, infinity, -0, denormal.
    {Sample::F32,
     {0x7FC12345u, 0x7F800001u, 0xFFC00000u, 0x40200000u, 0xC0400000u, 0x7F800000u, 0x80000000u, 0x00000001u},
     {0x7FC12345u, 0x7F800001u, 0xFFC00000u, 0x40200000u, 0xC0400000u, 0x7F800000u, 0x80000000u,
      0x00000001u}},
};

TEST(PcmReadersTest, ConversionsBitExactInEveryLayout)
{
    for (const ConversionCase& cc : Conversions) {
        const FormatInfo& f = Formats[int(cc.sample)];
        const size_t n = cc.raw.size();
        for (uint16_t channels : ChannelCounts) {
            SCOPED_TRACE(std::string(f.name) + " channels " + std::to_string(channels));
            // Frame i, source channel c holds case (i + c) mod n: every value in
            // every channel and frame position, a full block.
            std::vector<uint8_t> pcm;
            for (uint32_t i = 0; i < PcmBlockFrames; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                    AppendRaw(pcm, cc.raw[(i + c) % n], BytesPer(f));
            MemorySource source(MemorySource::Format(f.tag, channels, 44100, f.bits), pcm);
            Planes planes(channels);
            PcmReadBuffer scratch;
            ASSERT_EQ(ReaderFor(f, channels)(source.Io(), planes.get(), channels, scratch),
                      int32_t(PcmBlockFrames));
            for (uint32_t p = 0; p < channels; ++p) {
                const uint32_t c = ExpectedSourceChannel(channels, p);
                for (uint32_t i = 0; i < PcmBlockFrames; ++i)
                    ASSERT_EQ(Bits(planes[p][i]), cc.expected[(i + c) % n])
                        << "plane " << p << " frame " << i;
            }
            EXPECT_EQ(planes.TouchedFrom(PcmBlockFrames), 0u);
        }
    }
}

// Against the definition, the quotient in double rounded to float: every
// 16-bit value, and strided sweeps over the 24- and 32-bit ranges.
TEST(PcmReadersTest, IntegerSweepsMatchDoubleDivision)
{
    struct Sweep {
        Sample sample;
        uint64_t count, step;  // raw values 0, step, 2 step, ... (two's complement)
        double divisor;
    };
    const Sweep sweeps[] = {
        {Sample::S16, 1u << 16, 1, 32768.0},
        {Sample::S24, 1u << 18, 64, 8388608.0},
        {Sample::S32, 1u << 19, 8191, 2147483904.0},
    };
    for (const Sweep& w : sweeps) {
        const FormatInfo& f = Formats[int(w.sample)];
        SCOPED_TRACE(f.name);
        const uint32_t bytes = BytesPer(f);
        const uint32_t shift = 32 - 8 * bytes;
        std::vector<uint8_t> pcm;
        std::vector<uint32_t> expected;
        for (uint64_t k = 0; k < w.count; ++k) {
            const uint32_t raw = uint32_t(k * w.step) << shift >> shift;
            AppendRaw(pcm, raw, bytes);
            const int32_t x = int32_t(raw << shift) >> shift;
            expected.push_back(Bits(float(x / w.divisor)));
        }
        MemorySource source(MemorySource::Format(f.tag, 1, 44100, f.bits), pcm);
        Planes planes(1);
        PcmReadBuffer scratch;
        for (size_t at = 0; at < expected.size(); at += PcmBlockFrames) {
            ASSERT_EQ(ReaderFor(f, 1)(source.Io(), planes.get(), 1, scratch), int32_t(PcmBlockFrames));
            for (uint32_t i = 0; i < PcmBlockFrames; ++i)
                ASSERT_EQ(Bits(planes[0][i]), expected[at + i]) << "sample " << at + i;
        }
    }
}

// --- Requests ---------------------------------------------------------------

TEST(PcmReadersTest, OneReadOfExactlyOneBlockPerCall)
{
    for (const FormatInfo& f : Formats) {
        for (uint16_t channels : ChannelCounts) {
            SCOPED_TRACE(std::string(f.name) + " channels " + std::to_string(channels));
            const uint32_t block = PcmBlockFrames * channels * BytesPer(f);
            // Two and a half blocks: full, full, half, end.
            MemorySource source(MemorySource::Format(f.tag, channels, 44100, f.bits),
                                std::vector<uint8_t>(block * 5 / 2));
            Planes planes(channels);
            PcmReadBuffer scratch;
            const PcmReader reader = ReaderFor(f, channels);
            const int32_t expected[] = {1024, 1024, 512, 0};
            for (int32_t frames : expected)
                EXPECT_EQ(reader(source.Io(), planes.get(), channels, scratch), frames);
            EXPECT_EQ(source.readRequests, std::vector<uint32_t>(4, block));
        }
    }
}

TEST(PcmReadersTest, MultiChannelBufferAllocatedOnce)
{
    MemorySource source(MemorySource::Format(WaveFormatPcm, 6, 44100, 16),
                        std::vector<uint8_t>(12 * 1024 * 3));
    Planes planes(6);
    PcmReadBuffer scratch;
    ASSERT_EQ(ReadS16Multi(source.Io(), planes.get(), 6, scratch), 1024);
    const uint8_t* first = scratch.bytes.data();
    EXPECT_EQ(scratch.bytes.size(), 12u * 1024u);
    EXPECT_EQ(ReadS16Multi(source.Io(), planes.get(), 6, scratch), 1024);
    EXPECT_EQ(ReadS16Multi(source.Io(), planes.get(), 6, scratch), 1024);
    EXPECT_EQ(ReadS16Multi(source.Io(), planes.get(), 6, scratch), 0);
    EXPECT_EQ(scratch.bytes.data(), first);
}

// --- Channel order ------------------------------------------------------------

TEST(PcmReadersTest, VorbisChannelOrder)
{
    const std::vector<std::vector<uint32_t>> order = {
        {0},
        {0, 1},
        {0, 2, 1},
        {0, 1, 2, 3},
        {0, 2, 1, 3, 4},
        {0, 2, 1, 4, 5, 3},
        {0, 2, 1, 5, 6, 4, 3},
        {0, 2, 1, 6, 7, 4, 5, 3},
        {0, 1, 2, 3, 4, 5, 6, 7, 8},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    };
    for (const auto& perm : order) {
        const uint16_t channels = uint16_t(perm.size());
        for (uint32_t p = 0; p < channels; ++p)
            EXPECT_EQ(PcmSourceChannel(channels, p), perm[p]) << channels;
        // The readers: source channel c, frame i carries 16 c + i mod 16.
        for (const FormatInfo& f : Formats) {
            SCOPED_TRACE(std::string(f.name) + " channels " + std::to_string(channels));
            std::vector<uint8_t> pcm;
            for (uint32_t i = 0; i < PcmBlockFrames; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                    AppendRaw(pcm, RawOf(f.sample, int(16 * c + i % 16)), BytesPer(f));
            MemorySource source(MemorySource::Format(f.tag, channels, 44100, f.bits), pcm);
            Planes planes(channels);
            PcmReadBuffer scratch;
            ASSERT_EQ(ReaderFor(f, channels)(source.Io(), planes.get(), channels, scratch), 1024);
            for (uint32_t p = 0; p < channels; ++p)
                for (uint32_t i = 0; i < PcmBlockFrames; ++i)
                    ASSERT_EQ(Bits(planes[p][i]), Bits(ExpectedOf(f.sample, int(16 * perm[p] + i % 16))))
                        << "plane " << p << " frame " << i;
        }
    }
}

// --- Short reads and the end of the input ---------------------------------------

TEST(PcmReadersTest, ShortReadsDropTheIncompleteFrame)
{
    struct Case {
        Sample sample;
        uint16_t channels;
        uint32_t got;
        int32_t frames;
    };
    const Case cases[] = {
        {Sample::S16, 2, 4095, 1023},   {Sample::S16, 2, 4, 1},
        {Sample::S16, 2, 700 * 4, 700}, {Sample::U8, 1, 1, 1},
        {Sample::U8, 3, 5, 1},          {Sample::S24, 1, 3071, 1023},
        {Sample::S24, 2, 11, 1},        {Sample::S24, 6, 18 * 10 + 17, 10},
        {Sample::S32, 1, 4095, 1023},   {Sample::S32, 2, 15, 1},
        {Sample::F32, 1, 7, 1},         {Sample::F32, 4, 16 * 3 + 1, 3},
    };
    for (const Case& k : cases) {
        const FormatInfo& f = Formats[int(k.sample)];
        SCOPED_TRACE(std::string(f.name) + " channels " + std::to_string(k.channels) + " got " +
                     std::to_string(k.got));
        std::vector<uint8_t> pcm;
        for (uint32_t i = 0; i < 2 * PcmBlockFrames; ++i)
            for (uint32_t c = 0; c < k.channels; ++c)
                AppendRaw(pcm, RawOf(f.sample, int(c + i % 64)), BytesPer(f));
        MemorySource source(MemorySource::Format(f.tag, k.channels, 44100, f.bits), pcm);
        source.readScript = {k.got};
        Planes planes(k.channels);
        PcmReadBuffer scratch;
        const PcmReader reader = ReaderFor(f, k.channels);
        ASSERT_EQ(reader(source.Io(), planes.get(), k.channels, scratch), k.frames);
        for (uint32_t p = 0; p < k.channels; ++p) {
            const uint32_t c = ExpectedSourceChannel(k.channels, p);
            for (int32_t i = 0; i < k.frames; ++i)
                ASSERT_EQ(Bits(planes[p][i]), Bits(ExpectedOf(f.sample, int(c + i % 64)))) << p << " " << i;
        }
        // Readers with a block buffer of their own leave the rest of the planes
        // alone; the mono 32-bit readers read into plane 0 itself.
        const bool intoPlane = k.channels == 1 && f.bits == 32;
        EXPECT_EQ(planes.TouchedFrom(intoPlane ? PcmBlockFrames : uint32_t(k.frames)), 0u);

        // The dropped bytes are not kept: the next block starts at the
        // source's position, here inside a frame.
        const uint32_t frameSize = k.channels * BytesPer(f);
        Planes next(k.channels);
        ASSERT_GT(reader(source.Io(), next.get(), k.channels, scratch), 0);
        std::vector<uint8_t> one(pcm.begin() + k.got, pcm.begin() + k.got + frameSize);
        MemorySource shifted(MemorySource::Format(f.tag, k.channels, 44100, f.bits), one);
        Planes reference(k.channels);
        ASSERT_EQ(reader(shifted.Io(), reference.get(), k.channels, scratch), 1);
        for (uint32_t p = 0; p < k.channels; ++p)
            EXPECT_EQ(Bits(next[p][0]), Bits(reference[p][0])) << p;
    }
}

TEST(PcmReadersTest, LessThanOneFrameReturnsZeroAndLeavesPlanes)
{
    for (const FormatInfo& f : Formats) {
        for (uint16_t channels : ChannelCounts) {
            const uint32_t frameSize = channels * BytesPer(f);
            // 0 bytes (end of input) and one byte short of a frame.
            for (uint32_t got : {0u, frameSize - 1}) {
                SCOPED_TRACE(std::string(f.name) + " channels " + std::to_string(channels) + " got " +
                             std::to_string(got));
                MemorySource source(MemorySource::Format(f.tag, channels, 44100, f.bits),
                                    std::vector<uint8_t>(frameSize * 4, 0x11));
                source.readScript = {got};
                Planes planes(channels);
                PcmReadBuffer scratch;
                EXPECT_EQ(ReaderFor(f, channels)(source.Io(), planes.get(), channels, scratch), 0);
                EXPECT_EQ(source.readRequests.size(), 1u);
                // The mono 32-bit readers let the source write into plane 0;
                // with no whole frame nothing there counts.
                const bool intoPlane = channels == 1 && f.bits == 32 && got > 0;
                EXPECT_EQ(planes.TouchedFrom(intoPlane ? 1 : 0), 0u);
            }
        }
    }
}

// The 32-bit integer conversion for every one of the 2^32 inputs, against
// the double division rounded to float. Off by default (about a minute in an
// optimised build); run it with
//   zuzuvezi_tests --gtest_also_run_disabled_tests --gtest_filter='*AllS32Inputs*'
TEST(PcmReadersTest, DISABLED_AllS32InputsMatchTheDoubleDivision)
{
    std::vector<uint8_t> pcm(PcmBlockFrames * 4);
    Planes planes(1);
    PcmReadBuffer scratch;
    for (uint64_t start = 0; start < (uint64_t(1) << 32); start += PcmBlockFrames) {
        for (uint32_t i = 0; i < PcmBlockFrames; ++i) {
            const uint32_t v = uint32_t(start + i);
            std::memcpy(&pcm[4 * size_t(i)], &v, 4);
        }
        MemorySource source(MemorySource::Format(1, 1, 44100, 32), pcm);
        ASSERT_EQ(ReadS32Mono(source.Io(), planes.get(), 1, scratch), int32_t(PcmBlockFrames));
        for (uint32_t i = 0; i < PcmBlockFrames; ++i) {
            int32_t x;
            std::memcpy(&x, &pcm[4 * size_t(i)], 4);
            const float expected = float(double(x) / 2147483904.0);
            ASSERT_EQ(Bits(planes[0][i]), Bits(expected)) << "input " << x;
        }
    }
}

}  // namespace
