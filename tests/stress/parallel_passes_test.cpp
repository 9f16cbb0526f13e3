// Passes whose blocks are analysed on several threads, several at once, while
// a host thread changes the module's thread count through its export: every
// stream must be the one the same encode gives on one thread, and a pass the
// host stops must end its workers cleanly. The tsan preset runs this under
// ThreadSanitizer, with the project's libvorbis instrumented too.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "plugin/plugin.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/ogg_check.h"

namespace {

struct Job {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    VorbisEncParam param;
};

VorbisEncParam ManagedHard()
{
    VorbisEncParam p = DefaultParam();
    p.Flags |= FlagBitrateLimit | FlagHardLimit;
    p.MinBitrate = 128;
    p.MaxBitrate = 192;
    return p;
}

const Job Jobs[] = {
    {"q4 stereo", 2, 44100, QualityParam(40)},
    {"managed 160", 2, 44100, DefaultParam()},
    {"managed, hard limits, 6 channels", 6, 48000, ManagedHard()},
    {"q10 mono", 1, 32000, QualityParam(100)},
};
constexpr uint32_t Seconds = 4;

std::vector<uint8_t> Pcm(const Job& job)
{
    return MakeMusicLikePcm(job.channels, job.rate, job.rate * Seconds, 0.9);
}

// One encode with the thread count in force when it starts; the stream with
// its serials zeroed, or empty on failure. A progress call number to stop at
// when not -1.
std::vector<uint8_t> Encode(const Job& job, const std::vector<uint8_t>& pcm, int stopAtCall = -1)
{
    MemorySource source(MemorySource::Format(1, job.channels, job.rate, 16), pcm);
    MemoryOutput output;
    EncodeOptions options;
    options.param = &job.param;
    options.progress = stopAtCall >= 0;
    options.stopAtCall = stopAtCall;
    if (RunEncoder(source, output, options).result != 0)
        return {};
    return WithoutSerials(output.bytes);
}

TEST(ParallelPasses, ConcurrentThreadedPassesMatchOneThread)
{
    ASSERT_EQ(ZuZuveziSetEncodeThreads(1), 1);
    std::vector<std::vector<uint8_t>> pcm, alone;
    for (const Job& job : Jobs) {
        pcm.push_back(Pcm(job));
        alone.push_back(Encode(job, pcm.back()));
        ASSERT_FALSE(alone.back().empty()) << job.name;
    }

    // Each host thread encodes its job three times; meanwhile another thread
    // keeps changing the count, so the passes run with 2 to 8 threads, each
    // with the count it read when it started.
    ASSERT_EQ(ZuZuveziSetEncodeThreads(4), 1);
    std::atomic<int> running{static_cast<int>(std::size(Jobs))};
    std::vector<std::vector<std::vector<uint8_t>>> results(std::size(Jobs));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(Jobs); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round)
                results[i].push_back(Encode(Jobs[i], pcm[i]));
            --running;
        });
    }
    threads.emplace_back([&] {
        for (int32_t n = 2; running > 0; n = n % 8 + 1) {
            ZuZuveziSetEncodeThreads(n < 2 ? 2 : n);
            std::this_thread::yield();
        }
    });
    for (std::thread& t : threads)
        t.join();
    ZuZuveziSetEncodeThreads(1);

    for (size_t i = 0; i < std::size(Jobs); ++i) {
        SCOPED_TRACE(Jobs[i].name);
        for (const std::vector<uint8_t>& stream : results[i])
            EXPECT_EQ(FirstDifference(stream, alone[i]), "");
    }
}

TEST(ParallelPasses, StoppedPassesEndTheirWorkers)
{
    // A stop at each of the first progress calls: the ring holds blocks in
    // every stage, and the pass must still end with its workers joined and
    // its blocks released (the sanitizers see what is left).
    const Job& job = Jobs[1];
    const std::vector<uint8_t> pcm = Pcm(job);
    ASSERT_EQ(ZuZuveziSetEncodeThreads(8), 1);
    for (int call = 1; call < 8; ++call) {
        SCOPED_TRACE(call);
        const std::vector<uint8_t> stream = Encode(job, pcm, call);
        EXPECT_FALSE(stream.empty());
    }
    ZuZuveziSetEncodeThreads(1);
}

}  // namespace
