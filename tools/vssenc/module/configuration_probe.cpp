#include "tools/vssenc/module/configuration_probe.h"

#include "encoder/zuzuvezi_enc.h"
#include "host/host_streams.h"
#include "host/vss_types.h"

namespace vssenc {
namespace {

// An input of the given shape that ends at once.
class EmptySource final : public Class_VAudioSource {
public:
    EmptySource(int channels, int rate) : channels_(channels), rate_(rate) {}
    uint32_t GetLength(uint64_t* frames) override
    {
        if (frames == nullptr)
            return VSS_E_INVALID;
        *frames = 0;
        return VSS_OK;
    }
    uint32_t GetFormat(WaveFormatRecord* format) override
    {
        if (format == nullptr)
            return VSS_E_INVALID;
        format->wFormatTag = WaveFormatPcm;
        format->nChannels = static_cast<uint16_t>(channels_);
        format->nSamplesPerSec = static_cast<uint32_t>(rate_);
        format->nBlockAlign = static_cast<uint16_t>(2 * channels_);
        format->nAvgBytesPerSec = static_cast<uint32_t>(2 * channels_ * rate_);
        format->wBitsPerSample = 16;
        return VSS_OK;
    }
    uint32_t Read(void* /*buffer*/, uint32_t /*wanted*/, uint32_t* got) override
    {
        if (got == nullptr)
            return VSS_E_INVALID;
        *got = 0;
        // Success with zero bytes delivered is how the end of the input is told; an error code
        // here would fail the probe for a reason unrelated to the record.
        return VSS_OK;
    }

private:
    int channels_, rate_;
};

// An output that counts what it is given and keeps nothing.
class NullOutput final : public Class_VOutputStream {
public:
    uint32_t Write(const void* /*data*/, uint32_t length, uint32_t* written) override
    {
        position_ += length;
        // The size is the furthest position written, so going back to rewrite a header does not
        // shrink it: 100 bytes, a seek to 0 and 10 more leave position 10 and size 100.
        if (position_ > size_)
            size_ = position_;
        if (written != nullptr)
            *written = length;
        return VSS_OK;
    }
    uint32_t Seek(int32_t distance, uint32_t origin, uint32_t /*reserved*/) override
    {
        // Any origin other than start or current counts from the end. A target before the start is
        // refused and leaves the position as it was.
        const int64_t base = origin == SeekFromStart     ? 0
                             : origin == SeekFromCurrent ? static_cast<int64_t>(position_)
                                                         : static_cast<int64_t>(size_);
        if (base + distance < 0)
            return VSS_E_INVALID;
        position_ = static_cast<uint64_t>(base + distance);
        return VSS_OK;
    }
    uint32_t GetPosition(uint64_t* position, uint32_t /*reserved*/) override
    {
        if (position == nullptr)
            return VSS_E_INVALID;
        *position = position_;
        return VSS_OK;
    }

private:
    uint64_t position_ = 0, size_ = 0;
};

}  // namespace

uint32_t ProbeConfiguration(const Plugin& plugin, uint32_t fourcc, const VorbisEncParam& record, int channels,
                            int rate)
{
    int32_t copied = 0;
    ParamRecord param = plugin.CopyParam(fourcc, record, &copied);
    // A null record with a zero code must still come back as a failure, since zero would read as
    // acceptance.
    if (!param)
        return copied != 0 ? static_cast<uint32_t>(copied) : static_cast<uint32_t>(VSS_E_FAIL);
    // The streams and the copied record are declared before the encoder object, so they are
    // destroyed after it and the pointers passed in the create info stay valid throughout its
    // life.
    EmptySource source(channels, rate);
    NullOutput output;
    uint32_t code = 0;
    EncoderObject object = plugin.CreateEncoder(fourcc, &code);
    Class_VSSEncoder* encoder = object.encoder();
    if (encoder == nullptr)
        return code != 0 ? code : VSS_E_FAIL;
    EncoderCreateInfo info{};
    info.FourCC = FourCC_VSSE;
    info.Size = sizeof info;
    info.Source = &source;
    info.Output = &output;
    info.Param = param.get();
    code = encoder->Create(&info);
    if (code != VSS_OK)
        return code;
    return encoder->ProcessData();
}

}  // namespace vssenc
