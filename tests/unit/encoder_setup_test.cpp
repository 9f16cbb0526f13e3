/*
 * Checks how a stored settings record, a channel count and a sample rate become a libvorbis
 * encoder set-up. Tests build a record with Settings, hand it to ConfigureEncoder together with
 * the vorbis_info owned by an Info, and read the outcome from the struct's bitrate fields or
 * through the library's cut-off query. A bitrate of -1 selects quality mode; the other values used
 * select managed mode, where the nominal rate is scaled to the channels. No audio is encoded.
 */
#include "encoder/encoder_setup.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

namespace {

// A vorbis_info that is always cleared; ConfigureEncoder initialises it.
struct Info {
    vorbis_info vi;
    // Leaves vi uninitialised, so an Info must go through ConfigureEncoder or vorbis_info_init
    // before it is destroyed; otherwise the clear would work on garbage pointers.
    Info() = default;
    // A copy would share the library's set-up memory, and two destructors would free it twice.
    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;
    ~Info() { vorbis_info_clear(&vi); }

    double LowpassKhz()
    {
        double khz = 0;
        EXPECT_EQ(vorbis_encode_ctl(&vi, OV_ECTL_LOWPASS_GET, &khz), 0);
        return khz;
    }
};

// Bitrates are in kbps, the cut-off is in Hz and the quality in hundredths, so 40 means 0.40. The
// default cut-off of -1 requests none.
VorbisEncParam Settings(uint32_t flags, int32_t bitrate, int32_t quality = 40, int32_t cutOff = -1,
                        int32_t minBitrate = 48, int32_t maxBitrate = 352)
{
    return {0x56544F41u, 32, flags, bitrate, quality, cutOff, minBitrate, maxBitrate};
}

// The stored rate is meant for two channels: 160 kbps for six gives 160 * 6 / 2 = 480, and 113 for
// one gives 56.5, cut to 56. Zero and negative rates count as 160, so -1 in mono gives 80.
TEST(NominalBitrate, ScalesTheStereoRateToTheChannelCount)
{
    const struct {
        int32_t bitrate;
        int channels;
        int32_t kbps;
    } cases[] = {
        {160, 2, 160}, {160, 1, 80}, {160, 6, 480}, {113, 1, 56},
        {0, 2, 160},   {-1, 1, 80},  {96, 2, 96},   {320, 3, 480},
    };
    for (const auto& c : cases) {
        const VorbisEncParam settings = Settings(0, c.bitrate);
        EXPECT_EQ(NominalBitrateKbps(&settings, c.channels), c.kbps)
            << c.bitrate << " kbps, " << c.channels << " ch";
    }
}

// What libvorbis holds after the setup: its bitrate read-outs (the managed
// bounds, replaced by the hard limits when those were set) and its cut-off.
TEST(ConfigureEncoder, ManagedModeReachesLibvorbisWithTheWorkedValues)
{
    // Expected rates are in bit/s, and -1 means no bound. Soft limits are widened to include the
    // nominal rate: six channels at 160 have a nominal 480, so the maximum of 352 rises to 480,
    // while a minimum of 128 over a nominal 96 drops to 96. Hard limits stay as stored, even with
    // the upper one, 352000, below the nominal 480000.
    const struct {
        const char* name;
        VorbisEncParam settings;
        int channels;
        long upper, nominal, lower;
    } cases[] = {
        {"Bitrate 0, no limits", Settings(0, 0), 2, -1, 160000, -1},
        {"coupling flag alone", Settings(FlagCoupling, 160), 2, -1, 160000, -1},
        {"160 mono", Settings(0, 160), 1, -1, 80000, -1},
        {"113 mono truncates", Settings(0, 113), 1, -1, 56000, -1},
        {"limits, six channels", Settings(FlagBitrateLimit, 160, 40, -1, 48, 352), 6, 480000, 480000, 48000},
        {"limits inside nominal", Settings(FlagBitrateLimit, 96, 40, -1, 128, 352), 2, 352000, 96000, 96000},
        // The hard limits are the stored values, not the bounds of the mode setup.
        {"hard, six channels", Settings(FlagHardLimit, 160, 40, -1, 48, 352), 6, 352000, 480000, 48000},
        {"hard, stereo", Settings(FlagHardLimit | FlagCoupling, 160, 40, -1, 64, 256), 2, 256000, 160000,
         64000},
        // The largest hard minimum, 1000 kbps per channel, is met by padding.
        {"hard minimum at the ceiling, mono", Settings(FlagHardLimit, 160, 40, -1, 1000, 1000), 1, 1000000,
         80000, 1000000},
        {"hard minimum at the ceiling, six channels", Settings(FlagHardLimit, 160, 40, -1, 6000, 6000), 6,
         6000000, 480000, 6000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Info info;
        ASSERT_TRUE(ConfigureEncoder(&info.vi, &c.settings, c.channels, 44100));
        EXPECT_EQ(info.vi.channels, c.channels);
        EXPECT_EQ(info.vi.rate, 44100);
        EXPECT_EQ(info.vi.bitrate_upper, c.upper);
        EXPECT_EQ(info.vi.bitrate_nominal, c.nominal);
        EXPECT_EQ(info.vi.bitrate_lower, c.lower);
    }
}

// Quality mode: the same state as libvorbis's own VBR setup at that quality.
TEST(ConfigureEncoder, QualityModeUsesTheStoredQuality)
{
    const struct {
        int32_t quality;
        float vorbisQuality;
    } cases[] = {{40, 0.40f}, {45, 0.45f}, {-10, -0.1f}, {100, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        // The reference is built with libvorbis calls alone, so it does not depend on the function
        // under test.
        Info expected;
        vorbis_info_init(&expected.vi);
        ASSERT_EQ(vorbis_encode_setup_vbr(&expected.vi, 2, 44100, c.vorbisQuality), 0);
        ASSERT_EQ(vorbis_encode_setup_init(&expected.vi), 0);

        // The soft limit flag is set on purpose: quality mode has to ignore it.
        const VorbisEncParam settings = Settings(FlagCoupling | FlagBitrateLimit, -1, c.quality);
        Info info;
        ASSERT_TRUE(ConfigureEncoder(&info.vi, &settings, 2, 44100));
        EXPECT_EQ(info.vi.bitrate_nominal, expected.vi.bitrate_nominal);
        EXPECT_DOUBLE_EQ(info.LowpassKhz(), expected.LowpassKhz());
        // No bounds reach the library in quality mode without hard limits.
        EXPECT_EQ(info.vi.bitrate_upper, expected.vi.bitrate_upper);
        EXPECT_EQ(info.vi.bitrate_lower, expected.vi.bitrate_lower);
    }
}

TEST(ConfigureEncoder, QualityModeStillAppliesHardLimits)
{
    const VorbisEncParam settings = Settings(FlagHardLimit, -1, 40, -1, 48, 352);
    Info info;
    ASSERT_TRUE(ConfigureEncoder(&info.vi, &settings, 2, 44100));
    EXPECT_EQ(info.vi.bitrate_upper, 352000);
    EXPECT_EQ(info.vi.bitrate_lower, 48000);
}

TEST(ConfigureEncoder, CutOffIsRequestedOnlyWhenPositive)
{
    // The library's own cut-off for each mode, for the cases without a request.
    const VorbisEncParam managedDefault = Settings(0, 160);
    Info managedReference;
    ASSERT_TRUE(ConfigureEncoder(&managedReference.vi, &managedDefault, 2, 44100));
    const double managedKhz = managedReference.LowpassKhz();
    // Keeps the default clear of the 15 kHz requested below, so an ignored request cannot pass
    // unnoticed.
    ASSERT_GT(managedKhz, 16.0);

    const struct {
        int32_t bitrate;
        int32_t cutOff;
        double khz;  // 0: the library's default for 160 kbps
    } cases[] = {
        {160, 15000, 15.0}, {160, 12345, 12.345}, {-1, 15000, 15.0}, {160, 0, 0}, {160, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutOff);
        const VorbisEncParam settings = Settings(0, c.bitrate, 40, c.cutOff);
        Info info;
        ASSERT_TRUE(ConfigureEncoder(&info.vi, &settings, 2, 44100));
        EXPECT_DOUBLE_EQ(info.LowpassKhz(), c.khz > 0 ? c.khz : managedKhz);
    }
}

// The highest hard minimum is 1000 kbps per channel: 2001 fails for two channels and 6001 for six,
// while exactly 1000 in mono and 6000 for six are accepted above. The ceiling also holds in
// quality mode.
TEST(ConfigureEncoder, RefusedConfigurationsFail)
{
    const struct {
        const char* name;
        VorbisEncParam settings;
        int channels;
        int rate;
    } cases[] = {
        {"managed 160 kbps at 8000 Hz", Settings(0, 160), 2, 8000},
        {"managed 160 kbps at 192000 Hz", Settings(FlagBitrateLimit, 160), 2, 192000},
        {"quality at 384000 Hz", Settings(0, -1), 2, 384000},
        {"256 channels", Settings(0, -1), 256, 44100},
        {"managed 1000 kbps stereo", Settings(0, 1000), 2, 44100},
        // Hard minimums that libvorbis would meet by padding without bound.
        {"hard minimum above the ceiling", Settings(FlagHardLimit, 160, 40, -1, 2001, 3000), 2, 44100},
        {"hard minimum above the ceiling, six channels", Settings(FlagHardLimit, 160, 40, -1, 6001, 7000), 6,
         44100},
        {"hard minimum of a damaged record", Settings(FlagHardLimit, 128, 40, 16000, 951857760, -1), 2,
         44100},
        {"hard minimum in quality mode", Settings(FlagHardLimit, -1, 40, -1, 100000, 100000), 2, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Info info;  // initialised even on failure, and cleared here
        EXPECT_FALSE(ConfigureEncoder(&info.vi, &c.settings, c.channels, c.rate));
    }
}

}  // namespace
