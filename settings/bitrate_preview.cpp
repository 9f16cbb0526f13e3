// Read-outs from throw-away libvorbis set-ups for stereo at 44100 Hz.
#include "settings/bitrate_preview.h"

#include <vorbis/vorbisenc.h>

#include "settings/vorbis_enc_param.h"

namespace {

constexpr int ReferenceChannels = 2;
constexpr long ReferenceRate = 44100;
constexpr int32_t FallbackNominalBitrate = 128000;

// A vorbis_info that is cleared on every way out.
class VorbisInfo {
public:
    VorbisInfo() { vorbis_info_init(&info_); }
    ~VorbisInfo() { vorbis_info_clear(&info_); }
    VorbisInfo(const VorbisInfo&) = delete;
    VorbisInfo& operator=(const VorbisInfo&) = delete;

    vorbis_info* get() { return &info_; }

private:
    vorbis_info info_;
};

// Turns 40 into 0.40, the scale libvorbis expects.
float QualityOf(int32_t hundredths)
{
    return static_cast<float>(hundredths) / 100.0f;
}

}  // namespace

int32_t GetDefaultLowpass(int32_t quality, int32_t modeBitrate)
{
    double kHz = 0.0;
    {
        VorbisInfo info;
        // The two -1 arguments leave the maximum and minimum bitrate unset, so only the nominal
        // one steers the set-up; 160 kbps is passed as 160000. A negative mode bitrate selects the
        // quality set-up instead.
        const int result = modeBitrate >= 0 ? vorbis_encode_init(info.get(), ReferenceChannels, ReferenceRate,
                                                                 -1, modeBitrate * 1000L, -1)
                                            : vorbis_encode_init_vbr(info.get(), ReferenceChannels,
                                                                     ReferenceRate, QualityOf(quality));
        // After a refused set-up the query is skipped and kHz stays 0.0, which makes the result 0.
        if (result >= 0)
            vorbis_encode_ctl(info.get(), OV_ECTL_LOWPASS_GET, &kHz);
    }
    // libvorbis reports kHz, so 19.5 becomes 19500 Hz before the upper bound is applied.
    const auto hz = static_cast<int32_t>(kHz * 1000.0);  // truncates toward zero
    return hz < MaxLpfCutOffFreq ? hz : MaxLpfCutOffFreq;
}

int32_t GetNominalBitrate(int32_t quality, int32_t modeBitrate)
{
    // Bitrate modes need no set-up, as 128 simply gives 128000.
    if (modeBitrate >= 0)
        return modeBitrate * 1000;
    VorbisInfo info;
    if (vorbis_encode_setup_vbr(info.get(), ReferenceChannels, ReferenceRate, QualityOf(quality)) < 0)
        return FallbackNominalBitrate;
    // The quality set-up has two steps, and bitrate_nominal is read only after this one completes
    // it.
    if (vorbis_encode_setup_init(info.get()) < 0)
        return FallbackNominalBitrate;
    return static_cast<int32_t>(info.get()->bitrate_nominal);
}
