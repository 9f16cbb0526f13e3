#include "encoder/encoder_setup.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <vorbis/vorbisenc.h>

#include "encoder/vorbis_api.h"

namespace {

// The largest hard minimum a record may ask for: 1000 kbps per channel, far
// above what libvorbis produces at its highest quality. The library meets a
// hard minimum by padding every packet, so a huge one from a damaged record
// would have it allocate and write without bound.
constexpr int64_t HardMinimumPerChannelKbps = 1000;

// kbps to the bits per second libvorbis takes, kept inside its `long`
// (32 bits on Windows) instead of wrapping.
long BitsPerSecond(int32_t kbps)
{
    const int64_t bits = static_cast<int64_t>(kbps) * 1000;
    return static_cast<long>(std::clamp<int64_t>(bits, LONG_MIN, LONG_MAX));
}

}  // namespace

int32_t NominalBitrateKbps(const VorbisEncParam* settings, int channels)
{
    const int64_t stereo = settings->Bitrate > 0 ? settings->Bitrate : DefaultBitrate;
    const int64_t nominal = stereo * channels / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(nominal, INT32_MIN, INT32_MAX));
}

bool ConfigureEncoder(vorbis_info* info, const VorbisEncParam* settings, int channels, int rate)
{
    const VorbisApi& vorbis = Vorbis();
    vorbis.info_init(info);

    const bool limited = (settings->Flags & (FlagBitrateLimit | FlagHardLimit)) != 0;
    int setup = 0;
    if (settings->Bitrate < 0) {
        const float quality = static_cast<float>(settings->Quality) / 100.0f;
        setup = vorbis.encode_setup_vbr(info, channels, rate, quality);
    } else {
        const int32_t nominal = NominalBitrateKbps(settings, channels);
        if (limited) {
            const int32_t upper = std::max(settings->MaxBitrate, nominal);
            const int32_t lower = std::min(settings->MinBitrate, nominal);
            setup = vorbis.encode_setup_managed(info, channels, rate, BitsPerSecond(upper),
                                                BitsPerSecond(nominal), BitsPerSecond(lower));
        } else {
            setup = vorbis.encode_setup_managed(info, channels, rate, -1, BitsPerSecond(nominal), -1);
        }
    }
    if (setup < 0) {
        return false;
    }

    if (settings->LpfCutOffFreq > 0) {
        double cutOffKhz = settings->LpfCutOffFreq / 1000.0;
        if (vorbis.encode_ctl(info, OV_ECTL_LOWPASS_SET, &cutOffKhz) < 0) {
            return false;
        }
    }

    if ((settings->Flags & FlagHardLimit) != 0) {
        if (settings->MinBitrate > HardMinimumPerChannelKbps * channels) {
            return false;
        }
        // The stored limits, neither scaled by the channel count nor bounded by
        // the nominal rate. The library cannot refuse these two requests.
        ovectl_ratemanage_arg manage{};
        vorbis.encode_ctl(info, OV_ECTL_RATEMANAGE_GET, &manage);
        manage.management_active = 1;
        manage.bitrate_hard_min = BitsPerSecond(settings->MinBitrate);
        manage.bitrate_hard_max = BitsPerSecond(settings->MaxBitrate);
        vorbis.encode_ctl(info, OV_ECTL_RATEMANAGE_HARD, &manage);
    }

    return vorbis.encode_setup_init(info) >= 0;
}
