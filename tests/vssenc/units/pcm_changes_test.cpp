// The PCM vssenc changes before the plug-in sees it: sample conversion,
// downmix levels, scaling and libsoxr resampling with the frame count the
// rate ratio gives, and the untouched pass-through.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

#include "host/vss_types.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/memory_streams.h"
#include "tools/vssenc/pcm/processed_source.h"

namespace vssenc {
namespace {

// The tests build short PCM signals in memory and compare what comes out with values worked out by
// hand. The first checks the sample conversion alone. The others wrap a MemorySource in a
// HostSource, hand it to ProcessedSource::Create with a set of PcmChanges, and read the result.
// Bytes and Sine make the input. Drain collects the output as interleaved floats, so it suits
// sources that deliver floats; the pass-through test at the end reads raw bytes instead.
constexpr double Pi = 3.14159265358979323846;

std::vector<uint8_t> Bytes(const std::vector<float>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 4);
    // The zero-frame resampling case gets here with an empty vector, whose data() may be null, and
    // memcpy must not be given a null pointer even for zero bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    if (!bytes.empty())
        std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Samples are interleaved and each channel carries the same tone, with phase zero at frame 0.
// Tests that compare against a computed sine rely on that same starting phase.
std::vector<float> Sine(double hz, int rate, size_t frames, int channels, double amplitude)
{
    std::vector<float> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<float>(amplitude * std::sin(2 * Pi * hz * i / rate));
    return s;
}

// Everything the source delivers, read in blocks of an odd frame count.
std::vector<float> Drain(ProcessedSource& source)
{
    std::vector<float> all;
    // Sized in whole frames through blockAlign. Totals such as 44100 frames are no multiple of
    // 1237, so reading to the end also covers a block that is only partly filled.
    std::vector<uint8_t> block(source.blockAlign() * 1237);
    for (;;) {
        uint32_t got = 0;
        EXPECT_EQ(source.Read(block.data(), static_cast<uint32_t>(block.size()), &got), 0u);
        // A successful read of zero bytes marks the end. A short block does not, so the loop goes
        // on after one.
        if (got == 0)
            return all;
        const size_t at = all.size();
        // Four bytes make one float, so got has to be a multiple of four: the resize counts whole
        // samples while the copy takes all got bytes.
        all.resize(at + got / 4);
        std::memcpy(all.data() + at, block.data(), got);
    }
}

// Integers are divided by half their range, and bytes come lowest first. 8-bit is unsigned around
// 128, so 0xC0 gives (192 - 128) / 128 = 0.5; 24-bit 00 00 C0 is -4194304 / 8388608 = -0.5. The
// divisors are powers of two and these values fit a float exactly, which allows comparing with ==.
TEST(PcmChanges, SamplesOfEveryReaderFormatBecomeFloats)
{
    struct Case {
        uint16_t tag, bits;
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
    } cases[] = {
        {WaveFormatPcm, 8, {0x00, 0x80, 0xC0}, {-1.0f, 0.0f, 0.5f}},
        {WaveFormatPcm, 16, {0x00, 0x80, 0x00, 0x40, 0xFF, 0xFF}, {-1.0f, 0.5f, -1.0f / 32768}},
        {WaveFormatPcm, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0xC0}, {-1.0f, -0.5f}},
        {WaveFormatPcm, 32, {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80}, {0.5f, -1.0f}},
        {WaveFormatFloat, 32, {0x00, 0x00, 0x40, 0x3F}, {0.75f}},
    };
    for (const Case& c : cases) {
        const WaveFormatRecord format = MemorySource::Format(c.tag, 1, 44100, c.bits);
        std::vector<float> out(c.expected.size());
        ASSERT_TRUE(SamplesToFloat(format, c.bytes.data(), out.size(), out.data())) << c.bits;
        EXPECT_EQ(out, c.expected) << c.bits << "-bit";
    }
    // 64-bit floats are refused with false. The buffer still holds the eight bytes one such sample
    // would take.
    const uint8_t none[8] = {};
    float out[1];
    EXPECT_FALSE(SamplesToFloat(MemorySource::Format(WaveFormatFloat, 1, 44100, 64), none, 1, out));
}

TEST(PcmChanges, DownmixUsesTheItuCoefficientsScaledAgainstClipping)
{
    // Output level per unit of each input channel (L, R, C, LFE, surrounds):
    // front 1, centre and surround 1/sqrt 2, LFE 0; each row divided by its sum.
    const double a = 0.70710678;
    // Dividing by the row's sum means full scale on all inputs at once just reaches 1. For 5.1 the
    // sum is 1 + 2 * 0.7071 = 2.4142, so n5 is 0.4142 and the centre arrives at 0.7071 * 0.4142 =
    // 0.2929.
    const double n5 = 1 / (1 + 2 * a), n7 = 1 / (1 + 3 * a);
    struct Case {
        int channels;
        std::vector<std::vector<double>> rows;  // per output channel, per input channel
    } cases[] = {
        {2, {{0.5, 0.5}}},
        {6, {{n5, 0, a * n5, 0, a * n5, 0}, {0, n5, a * n5, 0, 0, a * n5}}},
        {8, {{n7, 0, a * n7, 0, a * n7, 0, a * n7, 0}, {0, n7, a * n7, 0, 0, a * n7, 0, a * n7}}},
    };
    for (const Case& c : cases) {
        // With a signal on a single input, each output shows exactly one coefficient, so a swapped
        // or misplaced channel cannot hide behind the others.
        for (int only = 0; only < c.channels; ++only) {
            // 16-bit DC of 0.5 on one input channel at a time.
            std::vector<int16_t> pcm(100 * static_cast<size_t>(c.channels), 0);
            for (size_t f = 0; f < 100; ++f)
                pcm[f * c.channels + only] = 16384;
            MemorySource inner(MemorySource::Format(WaveFormatPcm, c.channels, 44100, 16), Bytes(pcm));
            PcmChanges changes;
            changes.downmix = true;
            std::string error;
            // Declared before the source made from it, so it is destroyed after it.
            const HostSource innerHost(inner);
            std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(innerHost.get(), changes, &error);
            ASSERT_TRUE(source) << error;
            const int outputs = static_cast<int>(c.rows.size());
            ASSERT_EQ(source->channels(), outputs);
            const std::vector<float> out = Drain(*source);
            ASSERT_EQ(out.size(), 100u * outputs);
            // Checks a frame in the middle of the 100. With 0.5 on the 5.1 centre both outputs
            // read 0.1464; with it on the LFE both read 0.
            for (int o = 0; o < outputs; ++o)
                EXPECT_NEAR(out[50 * outputs + o], 0.5 * c.rows[o][only], 1e-6)
                    << c.channels << " channels, input " << only << ", output " << o;
        }
    }
}

TEST(PcmChanges, DownmixRefusesUnknownLayoutsAndLeavesMonoAlone)
{
    std::string error;
    MemorySource three(MemorySource::Format(WaveFormatPcm, 3, 44100, 16), std::vector<uint8_t>(60));
    PcmChanges changes;
    changes.downmix = true;
    const HostSource threeHost(three);
    EXPECT_FALSE(ProcessedSource::Create(threeHost.get(), changes, &error));
    EXPECT_NE(error.find("3 channels"), std::string::npos) << error;

    // Cleared so that a failure of the mono case does not print the message left by the
    // three-channel refusal.
    error.clear();
    MemorySource mono(MemorySource::Format(WaveFormatPcm, 1, 44100, 16),
                      Bytes(std::vector<int16_t>{8192, -8192}));
    const HostSource monoHost(mono);
    std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(monoHost.get(), changes, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->channels(), 1);
    // The level stays as it was, 8192 / 32768 = 0.25, but the samples still come out as floats.
    EXPECT_EQ(Drain(*source), (std::vector<float>{0.25f, -0.25f}));
}

TEST(PcmChanges, ScaleMultipliesEverySampleAndRefusesNonsense)
{
    MemorySource inner(MemorySource::Format(WaveFormatPcm, 2, 44100, 16),
                       Bytes(std::vector<int16_t>{16384, -8192, 32767, -32768}));
    PcmChanges changes;
    changes.scale = 0.5;
    std::string error;
    const HostSource innerHost(inner);
    std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(innerHost.get(), changes, &error);
    ASSERT_TRUE(source) << error;
    WaveFormatRecord format{};
    ASSERT_EQ(source->GetFormat(&format), 0u);
    EXPECT_EQ(format.wFormatTag, WaveFormatFloat);
    EXPECT_EQ(format.wBitsPerSample, 32);
    // Two channels of four bytes each; the byte rate below follows as 44100 * 8 = 352800.
    EXPECT_EQ(format.nBlockAlign, 8);
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u * 8);
    // Halving a float only lowers its exponent, so exact comparison holds even for 32767 / 32768 *
    // 0.5 = 32767 / 65536.
    EXPECT_EQ(Drain(*source), (std::vector<float>{0.25f, -0.125f, 32767.0f / 65536, -0.5f}));

    // NaN needs its own case because every ordered comparison with it is false, so a check written
    // as "scale <= 0" would let it through.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        changes.scale = bad;
        const HostSource innerHost(inner);
        EXPECT_FALSE(ProcessedSource::Create(innerHost.get(), changes, &error)) << bad;
    }
}

TEST(PcmChanges, ResamplingGivesTheFrameCountOfTheRateRatio)
{
    // round(in * 44100 / 48000), worked out by hand.
    const struct {
        // 48001 gives 44100.92 and so 44101, 1000 gives 918.75 and so 919, 7 gives 6.43 and so 6.
        // Empty input has to stay empty.
        size_t in, out;
    } cases[] = {{48000, 44100}, {48001, 44101}, {1000, 919}, {7, 6}, {0, 0}};
    for (const auto& c : cases) {
        MemorySource inner(MemorySource::Format(WaveFormatFloat, 2, 48000, 32),
                           Bytes(Sine(1000, 48000, c.in, 2, 0.5)));
        PcmChanges changes;
        changes.resampleHz = 44100;
        std::string error;
        const HostSource innerHost(inner);
        std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(innerHost.get(), changes, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->rate(), 44100);
        uint64_t length = 0;
        // The length is asked for before anything is read, and must agree with the number of
        // frames that then arrive.
        ASSERT_EQ(source->GetLength(&length), 0u);
        EXPECT_EQ(length, c.out) << c.in;
        EXPECT_EQ(Drain(*source).size(), 2 * c.out) << c.in;
    }
}

TEST(PcmChanges, ResampledToneKeepsItsFrequencyLevelAndTiming)
{
    // A 1 kHz tone at 48 kHz; after conversion each sample must match the
    // same tone computed at 44.1 kHz: a shifted frequency, a delay or a level
    // error would all show. The ends (filter run-in) are left out.
    MemorySource inner(MemorySource::Format(WaveFormatPcm, 1, 48000, 16), Bytes([] {
                           std::vector<int16_t> s(48000);
                           for (size_t i = 0; i < s.size(); ++i)
                               s[i] = static_cast<int16_t>(
                                   std::lround(16384 * std::sin(2 * Pi * 1000 * i / 48000.0)));
                           return s;
                       }()));
    PcmChanges changes;
    changes.resampleHz = 44100;
    std::string error;
    const HostSource innerHost(inner);
    std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(innerHost.get(), changes, &error);
    ASSERT_TRUE(source) << error;
    const std::vector<float> out = Drain(*source);
    ASSERT_EQ(out.size(), 44100u);
    double worst = 0;
    for (size_t i = 2000; i < 42000; ++i)
        worst = std::max(worst, std::fabs(out[i] - 0.5 * std::sin(2 * Pi * 1000 * i / 44100.0)));
    // The tone climbs by up to 0.071 per output sample, so a delay of even 1/300 of a sample would
    // exceed this limit. Rounding the input to 16 bits adds only about 0.000015.
    EXPECT_LT(worst, 2e-4);
}

TEST(PcmChanges, DownmixScaleAndResampleTogether)
{
    // 5.1 at 48 kHz with a 500 Hz tone on the centre only, to stereo 44.1 kHz
    // at half the level: each side carries 0.5 * 0.292893 * 0.5.
    const size_t frames = 9600;
    std::vector<float> pcm(frames * 6, 0.0f);
    // Index 2 is the centre in the order L, R, C, LFE, surrounds.
    for (size_t i = 0; i < frames; ++i)
        pcm[i * 6 + 2] = static_cast<float>(0.5 * std::sin(2 * Pi * 500 * i / 48000.0));
    MemorySource inner(MemorySource::Format(WaveFormatFloat, 6, 48000, 32), Bytes(pcm));
    PcmChanges changes;
    changes.downmix = true;
    changes.scale = 0.5;
    changes.resampleHz = 44100;
    std::string error;
    const HostSource innerHost(inner);
    std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(innerHost.get(), changes, &error);
    ASSERT_TRUE(source) << error;
    WaveFormatRecord format{};
    ASSERT_EQ(source->GetFormat(&format), 0u);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    const std::vector<float> out = Drain(*source);
    // 9600 * 44100 / 48000 = 8820 frames, two samples each.
    ASSERT_EQ(out.size(), 2u * 8820);
    const double level = 0.5 * 0.2928932 * 0.5;
    // Skips the filter run-in at both ends. Both sides must match the same sine, about 0.0732 at
    // its peak.
    for (size_t i = 1000; i < 8000; ++i) {
        const double expected = level * std::sin(2 * Pi * 500 * i / 44100.0);
        ASSERT_NEAR(out[2 * i], expected, 1e-4) << i;
        ASSERT_NEAR(out[2 * i + 1], expected, 1e-4) << i;
    }
}

TEST(PcmChanges, NoChangePassesTheInnerSamplesThroughAsTheyAre)
{
    std::vector<uint8_t> pcm(3 * 2 * 500);
    // The values wrap at 256, and as 7 is odd all 256 byte values occur before the pattern
    // repeats, so altered or shifted bytes would show.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(i * 7);
    const WaveFormatRecord format = MemorySource::Format(WaveFormatPcm, 2, 96000, 24);
    MemorySource inner(format, pcm);
    std::string error;
    const HostSource innerHost(inner);
    std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(innerHost.get(), PcmChanges{}, &error);
    ASSERT_TRUE(source) << error;
    WaveFormatRecord out{};
    ASSERT_EQ(source->GetFormat(&out), 0u);
    EXPECT_EQ(std::memcmp(&out, &format, sizeof format), 0);
    // Room for ten frames more than the 3000 bytes there are. The single read below must deliver
    // everything and report the true count, since the comparison takes its size from got.
    std::vector<uint8_t> read(pcm.size() + 60);
    uint32_t got = 0;
    ASSERT_EQ(source->Read(read.data(), static_cast<uint32_t>(read.size()), &got), 0u);
    read.resize(got);
    EXPECT_EQ(read, pcm);
}

}  // namespace
}  // namespace vssenc
