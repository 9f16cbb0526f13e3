// ReplayGain 2.0 figures against EBU R128 reference signals (EBU Tech 3341:
// a 1 kHz stereo sine at -23 dBFS reads -23 LUFS) and the album as one
// programme; the comments are the same in any locale.
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <cstring>

#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/memory_streams.h"
#include "tools/vssenc/pcm/processed_source.h"
#include "tools/vssenc/pcm/replay_gain.h"

namespace vssenc {
namespace {

constexpr double Pi = 3.14159265358979323846;

std::vector<float> StereoSine(double dbfs, double seconds, int rate = 48000)
{
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> s(2 * frames);
    for (size_t i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<float>(amplitude * std::sin(2 * Pi * 1000 * i / rate));
    return s;
}

std::unique_ptr<LoudnessMeter> Measured(const std::vector<float>& stereo, int rate = 48000)
{
    std::string error;
    std::unique_ptr<LoudnessMeter> meter = LoudnessMeter::Create(2, rate, &error);
    EXPECT_TRUE(meter) << error;
    if (meter)
        meter->Add(stereo.data(), stereo.size() / 2);
    return meter;
}

TEST(ReplayGain, TrackGainBringsTheReferenceSignalToMinus18Lufs)
{
    // -23 dBFS reads -23 LUFS, so the gain is +5 dB; the true peak of a
    // sine is its amplitude.
    const struct {
        double dbfs;
        int rate;
        double gain;
    } cases[] = {{-23, 48000, 5.0}, {-23, 44100, 5.0}, {-13, 48000, -5.0}};
    for (const auto& c : cases) {
        std::unique_ptr<LoudnessMeter> meter = Measured(StereoSine(c.dbfs, 10, c.rate), c.rate);
        ASSERT_TRUE(meter);
        const std::optional<Gain> gain = TrackGain(*meter);
        ASSERT_TRUE(gain);
        EXPECT_NEAR(gain->gainDb, c.gain, 0.1) << c.dbfs << " dBFS at " << c.rate;
        EXPECT_NEAR(20 * std::log10(gain->peak), c.dbfs, 0.05);
    }
}

TEST(ReplayGain, AlbumGainMeasuresAllTracksAsOneProgramme)
{
    // Equal lengths at -23 and -26 LUFS: the mean power is
    // 10 log10((10^-2.3 + 10^-2.6) / 2) = -24.25 LUFS, so +6.25 dB; the peak
    // is the louder track's.
    std::unique_ptr<LoudnessMeter> loud = Measured(StereoSine(-23, 8));
    std::unique_ptr<LoudnessMeter> quiet = Measured(StereoSine(-26, 8));
    ASSERT_TRUE(loud && quiet);
    const MeasuredTrack tracks[] = {loud->Summary(), quiet->Summary()};
    const std::optional<Gain> album = AlbumGain({&tracks[0], &tracks[1]});
    ASSERT_TRUE(album);
    EXPECT_NEAR(album->gainDb, 6.25, 0.1);
    EXPECT_NEAR(20 * std::log10(album->peak), -23, 0.05);
    // The tracks keep their own figures.
    EXPECT_NEAR(TrackGain(*quiet)->gainDb, 8.0, 0.1);
}

// The album from the tracks' summaries against libebur128 measuring the same
// tracks whole, each in a state of its own, as one programme
// (ebur128_loudness_global_multiple): within 0.01 dB for tracks of songs'
// lengths, at two rates and in mixed levels. (The joins add three blocks
// each that libebur128's tracks do not have: a tenth of a dB apart in short
// tracks of very different levels.)
TEST(ReplayGain, AlbumFromSummariesAgreesWithLibebur128OverWholeTracks)
{
    const struct {
        int rate;
        std::vector<std::pair<double, double>> tracks;  // dBFS, seconds
    } albums[] = {
        {48000, {{-23, 60}, {-26, 90}, {-14, 45}}},
        {44100, {{-30, 120}, {-20, 30}, {-60, 60}, {-18, 75}}},
    };
    for (const auto& album : albums) {
        std::vector<MeasuredTrack> summaries;
        std::vector<ebur128_state*> states;
        for (const auto& [dbfs, seconds] : album.tracks) {
            const std::vector<float> audio = StereoSine(dbfs, seconds, album.rate);
            summaries.push_back(Measured(audio, album.rate)->Summary());
            ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(album.rate),
                                                EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
            ebur128_add_frames_float(state, audio.data(), audio.size() / 2);
            states.push_back(state);
        }
        double lufs = 0;
        ASSERT_EQ(ebur128_loudness_global_multiple(states.data(), states.size(), &lufs), EBUR128_SUCCESS);
        for (ebur128_state*& state : states)
            ebur128_destroy(&state);
        std::vector<const MeasuredTrack*> tracks;
        for (const MeasuredTrack& summary : summaries)
            tracks.push_back(&summary);
        const std::optional<Gain> gain = AlbumGain(tracks);
        ASSERT_TRUE(gain);
        EXPECT_NEAR(gain->gainDb, -18.0 - lufs, 0.01) << album.rate << " Hz";
    }
}

// Tracks shorter than one 400 ms block have no loudness of their own, but
// the album joins them: twenty tracks of 0.2 s of the -23 dBFS reference
// sine (-23 LUFS) make an album of 4 s at -23 LUFS, +5 dB.
TEST(ReplayGain, TracksShorterThanABlockStillMakeTheAlbum)
{
    std::vector<MeasuredTrack> summaries;
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<LoudnessMeter> meter = Measured(StereoSine(-23, 0.2));
        ASSERT_TRUE(meter);
        EXPECT_FALSE(TrackGain(*meter));
        summaries.push_back(meter->Summary());
        EXPECT_EQ(summaries.back().steps.size(), 2u);
    }
    std::vector<const MeasuredTrack*> tracks;
    for (const MeasuredTrack& summary : summaries)
        tracks.push_back(&summary);
    const std::optional<Gain> album = AlbumGain(tracks);
    ASSERT_TRUE(album);
    EXPECT_NEAR(album->gainDb, 5.0, 0.1);
}

TEST(ReplayGain, SilenceHasNoGain)
{
    std::unique_ptr<LoudnessMeter> silent = Measured(std::vector<float>(2 * 48000 * 3, 0.0f));
    ASSERT_TRUE(silent);
    EXPECT_FALSE(TrackGain(*silent));
    const MeasuredTrack track = silent->Summary();
    EXPECT_FALSE(AlbumGain({&track}));
}

TEST(ReplayGain, CommentsUseAPointInEveryLocale)
{
    // A locale with a decimal comma, when the system has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            break;
    const struct {
        Gain gain;
        const char* text[2];
    } cases[] = {
        {{-6.0234, 0.5}, {"REPLAYGAIN_TRACK_GAIN=-6.02 dB", "REPLAYGAIN_TRACK_PEAK=0.500000"}},
        {{12.345, 1.2345678}, {"REPLAYGAIN_TRACK_GAIN=12.35 dB", "REPLAYGAIN_TRACK_PEAK=1.234568"}},
        {{-0.001, 0.0}, {"REPLAYGAIN_TRACK_GAIN=0.00 dB", "REPLAYGAIN_TRACK_PEAK=0.000000"}},
    };
    auto texts = [](const char* prefix, const Gain& gain) {
        std::vector<std::string> out;
        for (const auto& [name, value] : ReplayGainComments(prefix, gain))
            out.push_back(name + "=" + value);
        return out;
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts("REPLAYGAIN_TRACK", c.gain), (std::vector<std::string>{c.text[0], c.text[1]}));
    EXPECT_EQ(texts("REPLAYGAIN_ALBUM", {1, 1})[0], "REPLAYGAIN_ALBUM_GAIN=1.00 dB");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ReplayGain, TheMeterSeesExactlyTheFramesHandedOn)
{
    // Scaled by 0.1 (-20 dB) on the way: a -3 dBFS input is measured at -23.
    const std::vector<float> loud = StereoSine(-3, 6);
    std::vector<uint8_t> bytes(loud.size() * 4);
    std::memcpy(bytes.data(), loud.data(), bytes.size());
    MemorySource inner(MemorySource::Format(WaveFormatFloat, 2, 48000, 32), bytes);
    PcmChanges changes;
    changes.scale = 0.1;
    std::string error;
    const HostSource innerHost(inner);
    std::unique_ptr<ProcessedSource> source = ProcessedSource::Create(innerHost.get(), changes, &error);
    std::unique_ptr<LoudnessMeter> meter = LoudnessMeter::Create(2, 48000, &error);
    ASSERT_TRUE(source && meter) << error;
    source->SetMeter(meter.get());
    std::vector<uint8_t> block(8 * 1000);
    uint32_t got = 0;
    do
        ASSERT_EQ(source->Read(block.data(), static_cast<uint32_t>(block.size()), &got), 0u);
    while (got > 0);
    EXPECT_NEAR(TrackGain(*meter)->gainDb, 5.0, 0.1);

    // Passed through untouched, the meter still hears the input itself.
    MemorySource plain(MemorySource::Format(WaveFormatFloat, 2, 48000, 32), bytes);
    const HostSource plainHost(plain);
    std::unique_ptr<ProcessedSource> through = ProcessedSource::Create(plainHost.get(), PcmChanges{}, &error);
    std::unique_ptr<LoudnessMeter> direct = LoudnessMeter::Create(2, 48000, &error);
    ASSERT_TRUE(through && direct) << error;
    through->SetMeter(direct.get());
    do
        ASSERT_EQ(through->Read(block.data(), static_cast<uint32_t>(block.size()), &got), 0u);
    while (got > 0);
    EXPECT_NEAR(TrackGain(*direct)->gainDb, -15.0, 0.1);
}

}  // namespace
}  // namespace vssenc
