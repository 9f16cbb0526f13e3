// Cost of one block (1024 frames) per reader: the source's copy into the
// reader's buffer plus the conversion and de-interleaving.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "encoder/pcm_readers.h"

namespace {

// Delivers the same full block on every Read.
class RepeatingSource final {
public:
    // Fills the block from a fixed seed, so every run converts the same bytes. The top byte of the
    // state is used because the low bits of such a generator repeat after short periods.
    RepeatingSource(const WaveFormatRecord& format, uint32_t blockBytes) : format_(format), block_(blockBytes)
    {
        uint32_t state = 12345;
        for (auto& b : block_)
            b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    }
    PassSource Io()
    {
        // The callbacks capture nothing and get the object back through self, so the source must
        // stay alive and in place while the returned table is in use.
        return PassSource{this,
                          [](void* self, WaveFormatRecord* format) {
                              *format = static_cast<RepeatingSource*>(self)->format_;
                              return 0u;
                          },
                          [](void* self, void* buffer, uint32_t wanted, uint32_t* got) {
                              const auto& block = static_cast<RepeatingSource*>(self)->block_;
                              // A request is capped at one block and starts at its first byte
                              // again each time. The source therefore never runs dry, however many
                              // iterations the library chooses.
                              const uint32_t n = wanted < block.size() ? wanted : uint32_t(block.size());
                              std::memcpy(buffer, block.data(), n);
                              *got = n;
                          }};
    }

private:
    WaveFormatRecord format_;
    std::vector<uint8_t> block_;
};

void RunReader(benchmark::State& state, uint16_t tag, uint16_t bits, uint16_t channels)
{
    // Bytes per frame: 24-bit stereo gives 2 * 3 = 6, so a block of 1024 frames is 6144 bytes.
    const uint32_t frameSize = channels * (bits / 8u);
    WaveFormatRecord format{tag, channels, 44100, 44100 * frameSize, uint16_t(frameSize), bits};
    RepeatingSource source(format, PcmBlockFrames * frameSize);
    std::vector<std::vector<float>> storage(channels, std::vector<float>(PcmBlockFrames));
    std::vector<float*> planes;
    // The pointers stay valid because storage has its final size by now and is not resized later.
    for (auto& plane : storage)
        planes.push_back(plane.data());
    PcmReadBuffer scratch;
    // Looked up once before the loop, so choosing the reader is not part of the measured cost.
    const PcmReader reader = PcmReaderTable[PcmReaderIndex(tag, bits, channels)];
    const PassSource io = source.Io();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader(io, planes.data(), channels, scratch));
        // Makes the compiler treat the planes as read, so their stores are not dropped as unused.
        benchmark::ClobberMemory();
    }
    // Items are frames, whatever the channel count, while the bytes below are input bytes.
    // Widening first keeps the products from overflowing 32 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * PcmBlockFrames);
    state.SetBytesProcessed(int64_t(state.iterations()) * PcmBlockFrames * frameSize);
}

void BM_S16Stereo(benchmark::State& s)
{
    RunReader(s, WaveFormatPcm, 16, 2);
}
void BM_S24Stereo(benchmark::State& s)
{
    RunReader(s, WaveFormatPcm, 24, 2);
}
void BM_S32Stereo(benchmark::State& s)
{
    RunReader(s, WaveFormatPcm, 32, 2);
}
void BM_F32Stereo(benchmark::State& s)
{
    // Same sample width as BM_S32Stereo; only the format tag makes the table lookup differ.
    RunReader(s, WaveFormatFloat, 32, 2);
}
void BM_S16Mono(benchmark::State& s)
{
    RunReader(s, WaveFormatPcm, 16, 1);
}
void BM_S16Multi6(benchmark::State& s)
{
    RunReader(s, WaveFormatPcm, 16, 6);
}
void BM_S24Multi6(benchmark::State& s)
{
    RunReader(s, WaveFormatPcm, 24, 6);
}
void BM_S16Multi10(benchmark::State& s)
{
    RunReader(s, WaveFormatPcm, 16, 10);
}

}  // namespace

BENCHMARK(BM_S16Stereo);
BENCHMARK(BM_S24Stereo);
BENCHMARK(BM_S32Stereo);
BENCHMARK(BM_F32Stereo);
BENCHMARK(BM_S16Mono);
BENCHMARK(BM_S16Multi6);
BENCHMARK(BM_S24Multi6);
BENCHMARK(BM_S16Multi10);

BENCHMARK_MAIN();
