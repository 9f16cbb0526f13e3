// The dialog's read-outs: nominal bitrate and libvorbis's own cut-off for a
// mode, computed for stereo at 44100 Hz.
#include <gtest/gtest.h>

#include "settings/bitrate_preview.h"
#include "settings/encoding_modes.h"
#include "settings/vorbis_enc_param.h"

namespace {

TEST(BitratePreview, NominalBitrateOfABitrateModeIgnoresTheQuality)
{
    for (int i = 1; i < ModeCount; ++i) {
        EXPECT_EQ(GetNominalBitrate(40, ModeBitrates[i]), ModeBitrates[i] * 1000);
        EXPECT_EQ(GetNominalBitrate(-1000, ModeBitrates[i]), ModeBitrates[i] * 1000);
    }
}

TEST(BitratePreview, NominalBitrateOfQualityModeComesFromLibvorbis)
{
    // libvorbis's approximate rates for stereo 44.1 kHz (q0.4 is exactly the fallback, 128000).
    EXPECT_EQ(GetNominalBitrate(-10, -1), 45000);
    EXPECT_EQ(GetNominalBitrate(0, -1), 64000);
    EXPECT_EQ(GetNominalBitrate(10, -1), 80000);
    EXPECT_EQ(GetNominalBitrate(40, -1), 128000);
    EXPECT_GT(GetNominalBitrate(100, -1), 400000);
    // Quality below the lowest template is refused: the fallback.
    EXPECT_EQ(GetNominalBitrate(-20, -1), 128000);
    EXPECT_EQ(GetNominalBitrate(-1000, -1), 128000);
}

TEST(BitratePreview, DefaultLowpassIsLibvorbisCutOffInWholeHz)
{
    const struct {
        int32_t quality;
        int32_t bitrate;
        int32_t hz;
    } cases[] = {
        {40, 160, 20100},    {0, 48, 14089},  // 14.09 kHz, truncated
        {-1000, 128, 18900},                  // quality does not matter in a bitrate mode
        {40, -1, 18900},     {0, -1, 15100}, {-10, -1, 13900},
        {40, 352, 48000},                   // libvorbis reports 999 kHz (none): capped
        {100, -1, 48000},    {-20, -1, 0},  // refused set-ups
        {-1000, -1, 0},      {40, 1000, 0},  {40, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDefaultLowpass(c.quality, c.bitrate), c.hz)
            << "quality " << c.quality << ", " << c.bitrate << " kbps";
}

}  // namespace
