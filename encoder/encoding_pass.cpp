// The encoding pass: all PCM of the source through libvorbis into Ogg pages on
// the output stream, wrapped in RIFF/WAVE for the ATBT variant.
#include <cstring>
#include <memory>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "encoder/encoding_pass.h"

#include "encoder/encode_threads.h"
#include "encoder/encoder_setup.h"
#include "encoder/parallel_analysis.h"
#include "encoder/pcm_readers.h"
#include "encoder/riff_container.h"
#include "encoder/serial_numbers.h"
#include "encoder/stream_tags.h"
#include "encoder/track_info.h"
#include "encoder/vorbis_api.h"
#include "host/qxlib_core.h"
#include "settings/settings_loader.h"
#include "win32compat/win32_api.h"

namespace {

constexpr uint32_t ProgressInterval = 16;  // blocks between progress calls

// The settings in force for one pass: the host's record, or one loaded from
// the settings file and released when the pass ends.
class PassSettings {
public:
    explicit PassSettings(VorbisEncParam* given)
        : record_(given != nullptr ? given : LoadVorbisEncParam(nullptr)), owned_(given == nullptr)
    {
    }
    ~PassSettings()
    {
        if (owned_)
            CoreFree(record_);
    }
    PassSettings(const PassSettings&) = delete;
    PassSettings& operator=(const PassSettings&) = delete;

    const VorbisEncParam* get() const { return record_; }

private:
    VorbisEncParam* record_;
    bool owned_;
};

// One library structure with the call that releases it. The structure is
// released only when the call that set it up reported success, which the
// holder records itself.
template <typename T, typename Result>
class Held {
public:
    explicit Held(Result (*clear)(T*)) : clear_(clear) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (live_)
            clear_(&value_);
    }

    // Sets the structure up with `init(&structure)`, a library call (or a
    // wrapper of one) that returns 0 on success. True on success.
    template <typename Init>
    bool SetUp(Init init)
    {
        live_ = init(&value_) == 0;
        return live_;
    }

    T* get() { return &value_; }

private:
    Result (*clear_)(T*);
    T value_{};
    bool live_ = false;
};

// libvorbis and libogg state of one pass. Members are destroyed in reverse
// order, which releases stream, block, dsp state, info and comment in that
// order; a structure never set up is skipped.
struct LibraryState {
    const VorbisApi& vorbis = Vorbis();
    Held<vorbis_comment, void> comment{vorbis.comment_clear};
    Held<vorbis_info, void> info{vorbis.info_clear};
    Held<vorbis_dsp_state, void> dsp{vorbis.dsp_clear};
    Held<vorbis_block, int> block{vorbis.block_clear};
    Held<ogg_stream_state, int> stream{ogg_stream_clear};
};

bool IsSupportedFormat(const WaveFormatRecord& f)
{
    if (f.nChannels == 0)
        return false;
    switch (f.wBitsPerSample) {
    case 8:
    case 16:
    case 24:
        return f.wFormatTag == WaveFormatPcm;
    case 32:
        return f.wFormatTag == WaveFormatPcm || f.wFormatTag == WaveFormatFloat;
    default:
        return false;
    }
}

// The serial number as the signed value libogg takes, same 32 bits.
int OggSerial(uint32_t serial)
{
    int32_t value;
    std::memcpy(&value, &serial, sizeof value);
    return value;
}

// Header, then body; the first failing Write's result ends the pass.
uint32_t WritePage(const PassOutput& output, const ogg_page& page)
{
    uint32_t written = 0;
    uint32_t r = output.write(output.object, page.header, static_cast<uint32_t>(page.header_len), &written);
    if (r != 0)
        return r;
    return output.write(output.object, page.body, static_cast<uint32_t>(page.body_len), &written);
}

// An analysed block's packets through the bitrate manager into the stream,
// and the stream's full pages onto the output until the last one.
class PacketOutput final : public ParallelAnalysis::Output {
public:
    PacketOutput(LibraryState& lib, const PassOutput& output) : lib_(lib), output_(output) {}

    uint32_t Emit(vorbis_block* block) override
    {
        ogg_packet packet;
        ogg_page page;
        lib_.vorbis.bitrate_addblock(block);
        while (lib_.vorbis.bitrate_flushpacket(lib_.dsp.get(), &packet) != 0) {
            if (ogg_stream_packetin(lib_.stream.get(), &packet) != 0)
                return VSS_E_FAIL;
            while (!endSeen_ && ogg_stream_pageout(lib_.stream.get(), &page) != 0) {
                if (uint32_t r = WritePage(output_, page))
                    return r;
                endSeen_ = ogg_page_eos(&page) != 0;
            }
        }
        return VSS_OK;
    }

    // The page that ends the stream is written.
    bool endSeen() const { return endSeen_; }

private:
    LibraryState& lib_;
    const PassOutput& output_;
    bool endSeen_ = false;
};

struct PassInput {
    PassSource source;
    PassOutput output;
    const TrackInfoRecord* trackInfo;
    VssProgressProc progress;
    uintptr_t progressContext;
    int channels;
    int rate;
    int bytesPerSample;
    PcmReader reader;
    uint32_t serial;
};

// Configures libvorbis, writes the header pages and encodes until the end of
// the input or a stop request. Returns 0, VSS_E_FAIL for a refused
// configuration or a failed library call, or a failed Write's result. *totalFrames receives the frames
// handed to the library.
uint32_t EncodeStream(const PassInput& in, const VorbisEncParam* settings, int64_t* totalFrames)
{
    LibraryState lib;
    lib.comment.SetUp([&](vorbis_comment* comment) {
        BuildStreamComments(comment, in.trackInfo);
        return 0;
    });

    // The info is initialised even when the configuration is refused.
    bool configured = false;
    lib.info.SetUp([&](vorbis_info* info) {
        configured = ConfigureEncoder(info, settings, in.channels, in.rate);
        return 0;
    });
    if (!configured)
        return VSS_E_FAIL;

    // A failure here (an allocation inside the library) ends the pass; what
    // was set up is released by the holders.
    if (!lib.dsp.SetUp([&](vorbis_dsp_state* dsp) { return lib.vorbis.analysis_init(dsp, lib.info.get()); }) ||
        !lib.block.SetUp([&](vorbis_block* block) { return lib.vorbis.block_init(lib.dsp.get(), block); }) ||
        !lib.stream.SetUp(
            [&](ogg_stream_state* stream) { return ogg_stream_init(stream, OggSerial(in.serial)); }))
        return VSS_E_FAIL;

    ogg_packet identification, comments, codebooks;
    if (lib.vorbis.analysis_headerout(lib.dsp.get(), lib.comment.get(), &identification, &comments, &codebooks) !=
        0)
        return VSS_E_FAIL;
    for (ogg_packet* header : {&identification, &comments, &codebooks}) {
        if (ogg_stream_packetin(lib.stream.get(), header) != 0)
            return VSS_E_FAIL;
    }

    ogg_page page;
    while (ogg_stream_flush(lib.stream.get(), &page) != 0) {
        if (uint32_t r = WritePage(in.output, page))
            return r;
    }

    // With more than one thread the blocks are analysed by a ring of workers
    // (released before the library state); with one, on this thread alone.
    std::unique_ptr<ParallelAnalysis> parallel;
    if (const int threads = EncodeThreadsInForce(); threads > 1 && StagedAnalysis(lib.vorbis)) {
        parallel = std::make_unique<ParallelAnalysis>(lib.vorbis, lib.dsp.get(), threads);
        if (!parallel->ok())
            return VSS_E_FAIL;
    }

    PacketOutput out(lib, in.output);
    PcmReadBuffer scratch;
    int64_t frames = 0;
    uint32_t poll = 0;
    while (!out.endSeen()) {
        if (in.progress != nullptr) {
            if (poll % ProgressInterval == 0) {
                if (in.progress(in.progressContext, PcmBytes(frames, in.channels, in.bytesPerSample)) != 0)
                    break;  // stop: what the library still holds is dropped
            }
            ++poll;
        }

        float** planes = lib.vorbis.analysis_buffer(lib.dsp.get(), static_cast<int>(PcmBlockFrames));
        const int32_t got = in.reader(in.source, planes, static_cast<uint32_t>(in.channels), scratch);
        if (got > 0)
            frames += got;
        lib.vorbis.analysis_wrote(lib.dsp.get(), got > 0 ? got : 0);
        *totalFrames = frames;

        if (parallel) {
            if (uint32_t r = parallel->BlockOut(out))
                return r;
            // At the end of the input every block goes out before the
            // loop looks at the stream's end.
            if (got <= 0) {
                if (uint32_t r = parallel->Drain(out))
                    return r;
            }
            continue;
        }
        int more = lib.vorbis.analysis_blockout(lib.dsp.get(), lib.block.get());
        while (more == 1) {
            lib.vorbis.analysis(lib.block.get(), nullptr);
            if (uint32_t r = out.Emit(lib.block.get()))
                return r;
            more = lib.vorbis.analysis_blockout(lib.dsp.get(), lib.block.get());
            Sleep(0);  // let the host's other threads run during a long encode
        }
    }
    return VSS_OK;
}

}  // namespace

uint32_t RunEncodingPass(const PassRequest* request)
{
    PassSettings settings(request->param);
    if (request->created == 0)
        return VSS_E_NOT_CREATED;
    if (settings.get() == nullptr)
        return VSS_E_FAIL;  // no record could be obtained; nothing touched

    WaveFormatRecord format{};
    if (uint32_t r = request->source.getFormat(request->source.object, &format))
        return r;
    if (!IsSupportedFormat(format))
        return VSS_E_UNSUPPORTED_INPUT;

    PassInput in{};
    in.source = request->source;
    in.output = request->output;
    in.trackInfo = request->trackInfo;
    in.progress = request->progress;
    in.progressContext = request->progressContext;
    in.channels = format.nChannels;
    in.rate = static_cast<int>(format.nSamplesPerSec);
    in.bytesPerSample = format.wBitsPerSample / 8;
    in.serial = DrawSerialNumber();
    in.reader = PcmReaderTable[PcmReaderIndex(format.wFormatTag, format.wBitsPerSample, format.nChannels)];

    const bool riff = (request->containerFlags & ContainerRiff) != 0;
    int64_t totalFrames = 0;
    uint32_t result = riff ? BeginRiffContainer(in.output) : VSS_OK;
    if (result == VSS_OK)
        result = EncodeStream(in, settings.get(), &totalFrames);
    if (riff) {
        // Finished on every way out, after the library state is released.
        const uint32_t finished =
            FinishRiffContainer(in.output, in.trackInfo, in.channels, in.rate, totalFrames);
        if (result == VSS_OK)
            result = finished;
    }
    return result;
}
