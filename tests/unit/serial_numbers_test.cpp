#include "encoder/serial_numbers.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/memory_streams.h"
#include "tests/fixtures/ogg_check.h"

namespace {

// Draws `perThread` serials on each of `threads` threads at once.
std::vector<uint32_t> DrawConcurrently(uint32_t (*draw)(void*), void* context, int threads, int perThread)
{
    std::vector<std::vector<uint32_t>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(draw(context));
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::vector<uint32_t> all;
    for (const auto& d : drawn)
        all.insert(all.end(), d.begin(), d.end());
    return all;
}

// Every one of the 32 bits is seen both set and clear among the serials.
void ExpectAllBitsUsed(const std::vector<uint32_t>& serials)
{
    uint32_t anySet = 0, anyClear = 0;
    for (uint32_t s : serials) {
        anySet |= s;
        anyClear |= ~s;
    }
    EXPECT_EQ(anySet, 0xFFFFFFFFu);
    EXPECT_EQ(anyClear, 0xFFFFFFFFu);
}

size_t DistinctCount(const std::vector<uint32_t>& serials)
{
    return std::set<uint32_t>(serials.begin(), serials.end()).size();
}

}  // namespace

TEST(SerialNumbers, ConcurrentDrawsFromOneSequenceNeverRepeat)
{
    // Bases around the wrap of the 32-bit counter included.
    for (uint32_t base : {0u, 1u, 0x7FFFFFF0u, 0xFFFFFF00u}) {
        SerialNumberSequence sequence(base);
        auto draw = [](void* s) { return static_cast<SerialNumberSequence*>(s)->Next(); };
        const std::vector<uint32_t> serials = DrawConcurrently(draw, &sequence, 15, 4000);
        EXPECT_EQ(DistinctCount(serials), serials.size()) << "base " << base;
        ExpectAllBitsUsed(serials);
    }
}

TEST(SerialNumbers, NeighbouringBasesStartFarApart)
{
    // Two processes whose random bases differ by one still start with
    // serials that differ in many bits, not in the last one.
    for (uint32_t base : {0u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
        SerialNumberSequence a(base), b(base + 1);
        EXPECT_GE(__builtin_popcount(a.Next() ^ b.Next()), 4) << "base " << base;
    }
}

TEST(SerialNumbers, ProcessDrawsAreDistinctAcrossThreads)
{
    auto draw = [](void*) { return DrawSerialNumber(); };
    const std::vector<uint32_t> serials = DrawConcurrently(draw, nullptr, 15, 4000);
    EXPECT_EQ(DistinctCount(serials), serials.size());
    ExpectAllBitsUsed(serials);
}

TEST(SerialNumbers, ConcurrentPassesWriteDistinctStreamSerials)
{
    // Ten short encodes at once, as a batch host runs them: each stream's
    // pages carry one serial, and no two streams share one.
    constexpr int Passes = 10;
    std::vector<uint32_t> serials(Passes);
    std::vector<std::thread> workers;
    for (int p = 0; p < Passes; ++p) {
        workers.emplace_back([&, p] {
            MemorySource source(MemorySource::Format(1, 1, 8000, 16), MakeSinePcm(1, 16, 8000, 2000, {440}));
            MemoryOutput output;
            EncodeOptions options;
            const VorbisEncParam quality = QualityParam(0);
            options.param = &quality;
            if (RunEncoder(source, output, options).result != 0)
                return;
            std::vector<OggPageInfo> pages = ParseOggPages(output.bytes, nullptr);
            if (pages.empty())
                return;
            const bool oneSerial = std::all_of(pages.begin(), pages.end(), [&](const OggPageInfo& page) {
                return page.serial == pages[0].serial;
            });
            serials[p] = oneSerial ? pages[0].serial : 0;
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(std::count(serials.begin(), serials.end(), 0u), 0) << "every pass gave one serial";
    EXPECT_EQ(DistinctCount(serials), serials.size());
}
