// The encoding pass with its blocks analysed on several threads: the same
// stream as the one-thread pass, whatever the mode, layout, rate or length,
// and a clean end (workers joined, every block released) when the host stops
// it or a Write fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/encode_threads.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/ogg_check.h"

namespace {

// Puts a thread count in force for the encodes that start while it lives.
class EncodeThreadsScope {
public:
    explicit EncodeThreadsScope(int threads) : saved_(ExchangeEncodeThreads(threads)) {}
    ~EncodeThreadsScope() { ExchangeEncodeThreads(saved_); }
    EncodeThreadsScope(const EncodeThreadsScope&) = delete;
    EncodeThreadsScope& operator=(const EncodeThreadsScope&) = delete;

private:
    int saved_;
};

struct Case {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    uint32_t frames;
    double level;  // 0: digital silence
    VorbisEncParam param;
    int threads;
};

VorbisEncParam Managed(int32_t kbps, uint32_t limitFlags = 0, int32_t min = 48, int32_t max = 352)
{
    VorbisEncParam p = DefaultParam();
    p.Bitrate = kbps;
    p.Flags |= limitFlags;
    p.MinBitrate = min;
    p.MaxBitrate = max;
    return p;
}

struct Encoded {
    uint32_t result;
    std::vector<uint8_t> bytes;
    size_t writesAfterFailure = 0;
};

// One encode of the case with `threads` in force; a progress call number to
// stop at and a Write to fail, when not -1.
Encoded Encode(const Case& c, int threads, int stopAtCall = -1, int failAtWrite = -1)
{
    EncodeThreadsScope scope(threads);
    std::vector<uint8_t> pcm = c.level == 0.0 ? std::vector<uint8_t>(size_t{c.frames} * c.channels * 2, 0)
                                              : MakeMusicLikePcm(c.channels, c.rate, c.frames, c.level);
    MemorySource source(MemorySource::Format(1, c.channels, c.rate, 16), std::move(pcm));
    MemoryOutput output;
    output.failAtWrite = failAtWrite;
    EncodeOptions options;
    options.param = &c.param;
    options.progress = stopAtCall >= 0;
    options.stopAtCall = stopAtCall;
    Encoded encoded{RunEncoder(source, output, options).result, output.bytes};
    uint32_t writes = 0;
    for (const MemoryOutput::Call& call : output.calls) {
        if (call.kind == MemoryOutput::Call::Write && failAtWrite >= 0 &&
            writes++ > static_cast<uint32_t>(failAtWrite))
            ++encoded.writesAfterFailure;
    }
    return encoded;
}

bool IsPrefix(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& whole)
{
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

TEST(ParallelPass, SameStreamAsOneThread)
{
    const uint32_t hard = FlagBitrateLimit | FlagHardLimit;
    const Case cases[] = {
        {"q4 stereo, 2 threads", 2, 44100, 3 * 44100, 0.9, QualityParam(40), 2},
        {"q4 stereo, 3 threads", 2, 44100, 3 * 44100, 0.9, QualityParam(40), 3},
        {"q4 stereo, 8 threads", 2, 44100, 3 * 44100, 0.9, QualityParam(40), 8},
        {"q-1", 2, 44100, 2 * 44100, 0.9, QualityParam(-10), 3},
        {"q10", 2, 44100, 2 * 44100, 0.9, QualityParam(100), 8},
        {"managed 160", 2, 44100, 3 * 44100, 0.9, Managed(160), 3},
        {"managed 160, soft limits 128..192", 2, 44100, 2 * 44100, 0.9,
         Managed(160, FlagBitrateLimit, 128, 192), 2},
        {"managed 160, hard limits 128..192", 2, 44100, 3 * 44100, 0.9, Managed(160, hard, 128, 192), 8},
        {"mono", 1, 44100, 2 * 44100, 0.9, QualityParam(40), 3},
        {"6 channels, managed", 6, 48000, 2 * 48000, 0.9, Managed(160), 8},
        {"8 kHz", 2, 8000, 2 * 8000, 0.9, QualityParam(40), 2},
        {"96 kHz", 2, 96000, 2 * 96000, 0.9, QualityParam(40), 3},
        {"silence", 2, 44100, 2 * 44100, 0.0, QualityParam(40), 8},
        {"0.5 s", 2, 44100, 22050, 0.9, QualityParam(40), 3},
        {"shorter than one block", 2, 44100, 100, 0.9, QualityParam(40), 8},
        {"no frames", 2, 44100, 0, 0.9, QualityParam(40), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Encoded one = Encode(c, 1);
        ASSERT_EQ(one.result, 0u);
        const DecodedStream decoded = DecodeOgg(one.bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        ASSERT_EQ(decoded.frames, c.frames);

        const Encoded many = Encode(c, c.threads);
        ASSERT_EQ(many.result, 0u);
        EXPECT_EQ(FirstDifference(WithoutSerials(many.bytes), WithoutSerials(one.bytes)), "");
    }
}

TEST(ParallelPass, StopAndFailedWriteEndTheWorkers)
{
    // 10 s of managed stereo: the ring is full of blocks in every stage
    // when the host stops the pass or a Write fails.
    const Case c = {"managed 160", 2, 44100, 10 * 44100, 0.9, Managed(160), 8};
    const Encoded whole = Encode(c, 1);
    ASSERT_EQ(whole.result, 0u);
    const std::vector<uint8_t> wholeStream = WithoutSerials(whole.bytes);

    // A stop at the 10th progress call (160 reads in): what went out is the
    // start of the one-thread stream, without its end.
    const Encoded stopped = Encode(c, 8, 10);
    EXPECT_EQ(stopped.result, 0u);
    const std::vector<OggPageInfo> pages = ParseOggPages(stopped.bytes);
    ASSERT_GT(pages.size(), 3u) << "audio pages before the stop";
    EXPECT_EQ(pages.back().flags & 4, 0) << "no end-of-stream page";
    EXPECT_TRUE(IsPrefix(WithoutSerials(stopped.bytes), wholeStream));

    // A Write failing in the middle ends the pass with its code, and
    // nothing is written after it.
    MemoryOutput probe;
    const Encoded failed = Encode(c, 8, -1, 20);
    EXPECT_EQ(failed.result, probe.failResult);
    EXPECT_EQ(failed.writesAfterFailure, 0u);
    EXPECT_TRUE(IsPrefix(WithoutSerials(failed.bytes), wholeStream));
}

}  // namespace
