// The whole encoding pass against a bare libvorbis loop over the same PCM:
// the difference is what the plug-in adds on top of the library. The pass
// again with its blocks analysed on 1, 2, 4 and 8 threads, in wall time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "encoder/encode_threads.h"
#include "encoder/zuzuvezi_enc.h"
#include "host/host_streams.h"

namespace {

constexpr uint32_t Rate = 44100;
// Ten seconds, 441000 frames. Both benchmarks report this many items per iteration, so their rates
// compare directly.
constexpr uint32_t Frames = Rate * 10;

// The sine amplitudes add up to at most 15000 on the left and 14000 on the right, so the casts to
// 16 bits cannot overflow. The channels use different frequencies and so are not copies of each
// other.
std::vector<int16_t> MakeStereo()
{
    std::vector<int16_t> pcm(Frames * 2);
    for (uint32_t i = 0; i < Frames; ++i) {
        pcm[2 * i] = static_cast<int16_t>(12000 * std::sin(i * 0.0627) + 3000 * std::sin(i * 0.31));
        pcm[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(i * 0.0419) + 2000 * std::sin(i * 0.77));
    }
    return pcm;
}

const std::vector<int16_t>& Pcm()
{
    // Built on the first call and kept, so later iterations read the same samples without
    // computing them again.
    static const std::vector<int16_t> pcm = MakeStereo();
    return pcm;
}

class BenchSource final : public Class_VAudioSource {
public:
    uint32_t GetFormat(WaveFormatRecord* f) override
    {
        *f = WaveFormatRecord{WaveFormatPcm, 2, Rate, Rate * 4, 4, 16};
        return 0;
    }
    // Copies as much as is left, which may be less than wanted. At the end it still returns 0,
    // with a count of 0.
    uint32_t Read(void* buffer, uint32_t wanted, uint32_t* got) override
    {
        // In bytes, two per sample: 882000 samples make 1764000 bytes. The position never passes
        // this total, so the subtraction below cannot wrap.
        const size_t total = Pcm().size() * 2;
        const size_t n = std::min<size_t>(wanted, total - at_);
        std::memcpy(buffer, reinterpret_cast<const uint8_t*>(Pcm().data()) + at_, n);
        at_ += n;
        *got = static_cast<uint32_t>(n);
        return 0;
    }

private:
    size_t at_ = 0;
};

// Throws the data away and keeps only the byte count, so no disk time enters the measurement. Seek
// reports success without moving anything, and the position is the total written so far.
class CountingOutput final : public Class_VOutputStream {
public:
    uint32_t Write(const void*, uint32_t length, uint32_t* written) override
    {
        bytes += length;
        *written = length;
        return 0;
    }
    uint32_t Seek(int32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t GetPosition(uint64_t* p, uint32_t) override
    {
        *p = bytes;
        return 0;
    }
    uint64_t bytes = 0;
};

void BM_ProcessData(benchmark::State& state)
{
    // Bitrate -1 with quality 40 is the counterpart of the 0.4f given to libvorbis in
    // BM_BareLibvorbis; change both together or the comparison loses its meaning.
    VorbisEncParam param{0x56544F41u, 32, FlagCoupling, -1, 40, -1, 48, 352};
    const int threads = state.range(0);
    // The previous thread setting is kept and put back after the loop, so this run's count does
    // not carry over to later benchmarks.
    const int saved = ExchangeEncodeThreads(threads);
    for (auto _ : state) {
        // Source, output and encoder are new in each iteration, so every pass starts at the first
        // sample and the time includes creation and release.
        BenchSource source;
        CountingOutput output;
        Class_VCOM* object = nullptr;
        CreateInstance_ZUZuveziEnc(&object);
        auto* encoder = dynamic_cast<Class_ZUZuveziEnc*>(object);
        EncoderCreateInfo info{};
        info.FourCC = 0x45535356u;
        info.Size = sizeof info;
        info.Source = &source;
        info.Output = &output;
        info.Param = &param;
        encoder->Create(&info);
        if (encoder->ProcessData() != 0)
            state.SkipWithError("ProcessData failed");
        // Released while the source and output it was given are still in scope.
        object->Release();
        benchmark::DoNotOptimize(output.bytes);
    }
    ExchangeEncodeThreads(saved);
    state.SetItemsProcessed(state.iterations() * Frames);
}

// The same encode written directly against libvorbis and libogg.
void BM_BareLibvorbis(benchmark::State& state)
{
    for (auto _ : state) {
        vorbis_info vi;
        vorbis_info_init(&vi);
        vorbis_encode_init_vbr(&vi, 2, Rate, 0.4f);
        vorbis_comment vc;
        vorbis_comment_init(&vc);
        vorbis_dsp_state vd;
        vorbis_block vb;
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_stream_state os;
        ogg_stream_init(&os, 1);
        ogg_packet h0, h1, h2, op;
        ogg_page og;
        vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
        ogg_stream_packetin(&os, &h0);
        ogg_stream_packetin(&os, &h1);
        ogg_stream_packetin(&os, &h2);
        uint64_t bytes = 0;
        // Flushing, unlike pageout, forces out a part-filled page, so the headers end on their own
        // page and audio starts on a new one, as Vorbis in Ogg requires.
        while (ogg_stream_flush(&os, &og))
            bytes += static_cast<uint64_t>(og.header_len + og.body_len);
        const int16_t* pcm = Pcm().data();
        bool eos = false;
        // Ends when the page marked as the stream's last comes out, not when the input runs out,
        // since blocks are still pending then.
        for (uint32_t at = 0; !eos;) {
            // After 430 full blocks and one of 680 frames this is 0, and vorbis_analysis_wrote
            // with 0 tells libvorbis that the input has ended. Without that call no last page
            // would come and the loop would not finish.
            const uint32_t n = std::min<uint32_t>(1024, Frames - at);
            float** planes = vorbis_analysis_buffer(&vd, 1024);
            for (uint32_t i = 0; i < n; ++i) {
                planes[0][i] = pcm[2 * (at + i)] / 32768.0f;
                planes[1][i] = pcm[2 * (at + i) + 1] / 32768.0f;
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
            // One write can complete no block or several, so each stage is drained before more
            // input is supplied.
            while (vorbis_analysis_blockout(&vd, &vb) == 1) {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                while (vorbis_bitrate_flushpacket(&vd, &op)) {
                    ogg_stream_packetin(&os, &op);
                    while (!eos && ogg_stream_pageout(&os, &og)) {
                        bytes += static_cast<uint64_t>(og.header_len + og.body_len);
                        eos = ogg_page_eos(&og) != 0;
                    }
                }
            }
        }
        ogg_stream_clear(&os);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        // The info goes last because the analysis state set up from it refers to it.
        vorbis_info_clear(&vi);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

// Real time is needed because the benchmark library by default goes by the main thread's processor
// time, which would miss work done on other threads.
BENCHMARK(BM_ProcessData)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibvorbis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
