// Whole encoding passes, driven as the host drives them (format table,
// Create, ProcessData), with an arbitrary input format record, settings
// record and PCM bytes from an in-memory source that delivers arbitrary short
// reads. Any result code is fine; a crash, a leak, an out-of-bounds access or
// a hang is not. Beyond that the progress figures must count the bytes the
// source delivered, and a pass that reports success decodes to exactly the
// frames it was given, with the input's channel count and rate.
//
// Input: the 16-byte format record, then
//   byte 16: bit 0 ATBT (else AOTV), bit 1 settings record given (else the
//            pass loads the settings file's defaults), bit 2 progress
//            callback, bit 3 track information;
//   byte 17: the progress call (1-based) that asks to stop, 0 for none;
//   byte 18: the output Write (0-based) that fails, 0xFF for none;
//   bytes 19-22: read sizes, used in turn: 0xFF all that is wanted, 0xFE a
//            count beyond what was wanted (a broken source), else 13 x value;
//   bytes 23-54: the settings record (its tag and size made valid);
//   the rest: PCM.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "encoder/zuzuvezi_enc.h"
#include "host/vss_types.h"
#include "plugin/format_callbacks.h"
#include "plugin/plugin.h"
#include "tests/boundary_host/host_calls.h"
#include "tests/fixtures/memory_streams.h"
#include "tests/fixtures/ogg_check.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr size_t ControlsAt = 16;
constexpr size_t SettingsAt = 23;
constexpr size_t PcmAt = SettingsAt + sizeof(VorbisEncParam);

enum ControlFlags : uint8_t { UseRiff = 1, GiveSettings = 2, GiveProgress = 4, GiveTrackInfo = 8 };

// Plays `pcm` in reads sized by a repeating pattern, counting the whole
// frames the encoder's reader keeps (it caps a count beyond the request).
class PatternSource final : public Class_VAudioSource {
public:
    PatternSource(const WaveFormatRecord& format, const uint8_t* pcm, size_t size,
                  const uint8_t (&pattern)[4])
        : format_(format), pcm_(pcm, pcm + size)
    {
        std::memcpy(pattern_, pattern, sizeof pattern_);
    }
    ~PatternSource() = default;

    uint32_t GetFormat(WaveFormatRecord* format) override
    {
        *format = format_;
        return VSS_OK;
    }

    uint32_t Read(void* buffer, uint32_t wanted, uint32_t* got) override
    {
        const uint8_t step = pattern_[reads_++ % 4];
        const size_t left = pcm_.size() - position_;
        size_t n = step >= 0xFE ? wanted : size_t{step} * 13;
        n = std::min({n, size_t{wanted}, left});
        if (n > 0)
            std::memcpy(buffer, pcm_.data() + position_, n);
        position_ += n;
        *got = static_cast<uint32_t>(step == 0xFE && n == wanted ? n + 7 : n);
        const uint32_t frameBytes = format_.nChannels * (format_.wBitsPerSample / 8u);
        if (frameBytes > 0)
            frames += n / frameBytes;
        return VSS_OK;
    }

    uint64_t frames = 0;  // whole frames delivered so far

private:
    WaveFormatRecord format_;
    std::vector<uint8_t> pcm_;
    uint8_t pattern_[4];
    size_t position_ = 0;
    uint32_t reads_ = 0;
};

struct Progress {
    PatternSource* source;
    uint64_t frameBytes;
    uint32_t stopAtCall;
    uint32_t calls = 0;
    bool stopped = false;
};

uint32_t OnProgress(uintptr_t context, uint64_t bytes)
{
    auto* p = reinterpret_cast<Progress*>(context);
    FuzzRequire(bytes == p->source->frames * p->frameBytes, "progress counts the bytes delivered");
    ++p->calls;
    p->stopped = p->calls == p->stopAtCall;
    return p->stopped ? 1 : 0;
}

// The Ogg stream of a finished output: all of it, or the RIFF data chunk.
std::vector<uint8_t> OggStream(const std::vector<uint8_t>& out, bool riff)
{
    if (!riff)
        return out;
    FuzzRequire(out.size() >= 66 && Tag4(out, 0) == "RIFF" && Tag4(out, 58) == "data", "RIFF header");
    const uint32_t dataSize = Le32(out, 62);
    FuzzRequire(dataSize <= out.size() - 66, "data chunk inside the file");
    return std::vector<uint8_t>(out.begin() + 66, out.begin() + 66 + dataSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < PcmAt)
        return 0;
    WaveFormatRecord format;
    std::memcpy(&format, data, sizeof format);
    const uint8_t flags = data[ControlsAt];
    const uint8_t stopAtCall = data[ControlsAt + 1];
    const uint8_t failAtWrite = data[ControlsAt + 2];
    uint8_t pattern[4];
    std::memcpy(pattern, data + ControlsAt + 3, sizeof pattern);
    VorbisEncParam settings;
    std::memcpy(&settings, data + SettingsAt, sizeof settings);
    settings.FourCC = FourCC_AOTV;
    settings.Size = sizeof settings;

    const bool riff = (flags & UseRiff) != 0;
    PatternSource source(format, data + PcmAt, size - PcmAt, pattern);
    MemoryOutput output;
    output.failAtWrite = failAtWrite == 0xFF ? -1 : failAtWrite;
    const std::vector<uint8_t> track =
        MakeTrackInfo({"Artist", "Title", "Album", "2024", "3", "Genre", "Note"});
    Progress progress{&source, uint64_t{format.nChannels} * (format.wBitsPerSample / 8u), stopAtCall};

    Class_VCOM* object = nullptr;
    FuzzRequire(CreateEncoder(riff ? FourCC_ATBT : FourCC_AOTV, &object) == 0 && object != nullptr,
                "the format table makes an encoder");
    EncoderCreateInfo info{};
    info.FourCC = FourCC_VSSE;
    info.Size = sizeof info;
    info.Source = &source;
    const PassOutput outputCalls = output.Io();
    Class_VOutputStream* hostOutput = HostNewOutput(&outputCalls);
    info.Output = hostOutput;
    info.Param = (flags & GiveSettings) != 0 ? &settings : nullptr;
    info.TrackInfo =
        (flags & GiveTrackInfo) != 0 ? reinterpret_cast<const TrackInfoRecord*>(track.data()) : nullptr;
    info.ProgressProc = (flags & GiveProgress) != 0 ? &OnProgress : nullptr;
    info.ProgressContext = reinterpret_cast<uintptr_t>(&progress);
    FuzzRequire(object->Create(&info) == 0, "Create accepts a valid record");

    void* found = nullptr;
    FuzzRequire(object->QueryInterface(FourCC_VSSE, &found) == 0 && found != nullptr, "encoder interface");
    auto* encoder = static_cast<Class_VSSEncoder*>(found);
    const uint32_t result = encoder->ProcessData();
    encoder->Release();
    object->Release();
    HostDeleteOutput(hostOutput);

    if (result == 0 && !progress.stopped && output.failAtWrite < 0) {
        const DecodedStream decoded = DecodeOgg(OggStream(output.bytes, riff));
        FuzzRequire(decoded.ok, "a successful pass decodes");
        FuzzRequire(decoded.channels == format.nChannels, "the stream keeps the channel count");
        FuzzRequire(decoded.rate == static_cast<long>(format.nSamplesPerSec), "the stream keeps the rate");
        FuzzRequire(decoded.frames == static_cast<int64_t>(source.frames),
                    "every frame delivered is encoded");
    }
    return 0;
}
