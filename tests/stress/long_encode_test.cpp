// One ATBT encode of more than 2^31 frames (13.5 hours at 44100 Hz of a quiet
// tone, 16-bit mono, lowest quality) from a generated source: the progress
// figures keep growing past 2^32 bytes, the Ogg stream ends with the granule
// position of the last frame, and the RIFF header holds the frame count
// unwrapped. Disabled by default (it takes minutes); run it with
//   build/linux/bin/stress_tests --gtest_also_run_disabled_tests --gtest_filter='LongEncode.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <ogg/ogg.h>

#include "encoder/zuzuvezi_enc.h"
#include "host/vss_types.h"
#include "plugin/format_callbacks.h"
#include "plugin/plugin.h"
#include "tests/fixtures/encode_harness.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr int64_t TotalFrames = (int64_t{1} << 31) + 60 * Rate + 777;  // a minute and a bit beyond
constexpr uint32_t BytesPerFrame = 2;

// 16-bit mono: a 1024-frame period of a quiet tone, repeated.
class ToneSource final : public Class_VAudioSource {
public:
    ToneSource() : period_(1024)
    {
        for (size_t i = 0; i < period_.size(); ++i)
            period_[i] =
                static_cast<int16_t>(std::lround(2000 * std::sin(2 * 3.14159265358979 * 5 * i / 1024.0)));
    }
    ~ToneSource() = default;

    uint32_t GetFormat(WaveFormatRecord* format) override
    {
        *format = MemorySource::Format(1, 1, Rate, 16);
        return VSS_OK;
    }
    uint32_t Read(void* buffer, uint32_t wanted, uint32_t* got) override
    {
        const int64_t frames = std::min<int64_t>(wanted / BytesPerFrame, TotalFrames - delivered_);
        auto* out = static_cast<int16_t*>(buffer);
        for (int64_t i = 0; i < frames; ++i)
            out[i] = period_[static_cast<size_t>((delivered_ + i) % 1024)];
        delivered_ += frames;
        *got = static_cast<uint32_t>(frames * BytesPerFrame);
        return VSS_OK;
    }

private:
    std::vector<int16_t> period_;
    int64_t delivered_ = 0;
};

// Keeps the RIFF header and checks the Ogg pages as they arrive (libogg's
// framing and checksums), without holding the stream.
class CheckingOutput final : public Class_VOutputStream {
public:
    CheckingOutput() { ogg_sync_init(&sync_); }
    ~CheckingOutput() { ogg_sync_clear(&sync_); }

    uint32_t Write(const void* data, uint32_t length, uint32_t* written) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (position_ == 0 && length == 66)
            header.assign(bytes, bytes + length);
        else if (position_ == end_ && position_ >= 66)
            Feed(bytes, length);
        position_ += length;
        end_ = std::max(end_, position_);
        *written = length;
        return VSS_OK;
    }
    uint32_t Seek(int32_t distance, uint32_t origin, uint32_t) override
    {
        position_ = (origin == SeekFromEnd ? end_ : origin == SeekFromStart ? 0 : position_) + distance;
        return VSS_OK;
    }
    uint32_t GetPosition(uint64_t* position, uint32_t) override
    {
        *position = position_;
        return VSS_OK;
    }

    std::vector<uint8_t> header;
    uint64_t end_ = 0;
    int64_t pages = 0;
    int64_t lastGranule = -1;
    bool endOfStream = false;
    bool granulesInOrder = true;
    bool sequenceInOrder = true;
    bool pageAfterEnd = false;
    int64_t skipped = 0;  // bytes between pages: damage, or the pad byte at the very end

private:
    void Feed(const uint8_t* bytes, uint32_t length)
    {
        char* room = ogg_sync_buffer(&sync_, length);
        std::memcpy(room, bytes, length);
        ogg_sync_wrote(&sync_, length);
        ogg_page page;
        for (int r; (r = ogg_sync_pageout(&sync_, &page)) != 0;) {
            if (r < 0) {
                ++skipped;
                continue;
            }
            pageAfterEnd = pageAfterEnd || endOfStream;
            sequenceInOrder = sequenceInOrder && ogg_page_pageno(&page) == pages;
            const int64_t granule = ogg_page_granulepos(&page);
            if (granule >= 0) {
                granulesInOrder = granulesInOrder && granule >= lastGranule;
                lastGranule = granule;
            }
            endOfStream = ogg_page_eos(&page) != 0;
            ++pages;
        }
    }

    ogg_sync_state sync_;
    uint64_t position_ = 0;
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3])
                                                                                 << 24;
}

uint32_t RecordProgress(uintptr_t context, uint64_t bytes)
{
    reinterpret_cast<std::vector<uint64_t>*>(context)->push_back(bytes);
    return 0;
}

TEST(LongEncode, DISABLED_PastTwoToThe31Frames)
{
    ToneSource source;
    CheckingOutput output;
    std::vector<uint64_t> progress;
    const VorbisEncParam lowest = QualityParam(-10);

    Class_VCOM* object = nullptr;
    ASSERT_EQ(CreateEncoder(FourCC_ATBT, &object), 0u);
    EncoderCreateInfo info{};
    info.FourCC = FourCC_VSSE;
    info.Size = sizeof info;
    info.Source = &source;
    info.Output = &output;
    info.Param = const_cast<VorbisEncParam*>(&lowest);
    info.ProgressProc = &RecordProgress;
    info.ProgressContext = reinterpret_cast<uintptr_t>(&progress);
    ASSERT_EQ(object->Create(&info), 0u);
    void* encoder = nullptr;
    ASSERT_EQ(object->QueryInterface(FourCC_VSSE, &encoder), 0u);
    EXPECT_EQ(static_cast<Class_VSSEncoder*>(encoder)->ProcessData(), 0u);
    static_cast<Class_VSSEncoder*>(encoder)->Release();
    object->Release();

    // One call every 16 blocks of 1024 frames, each counting the bytes read so far.
    const int64_t framesPerCall = 16 * 1024;
    ASSERT_GE(static_cast<int64_t>(progress.size()), TotalFrames / framesPerCall);
    for (size_t i = 0; i < progress.size(); ++i) {
        const int64_t frames = std::min<int64_t>(static_cast<int64_t>(i) * framesPerCall, TotalFrames);
        ASSERT_EQ(progress[i], static_cast<uint64_t>(frames) * BytesPerFrame) << "progress call " << i;
    }
    EXPECT_GT(progress.back(), uint64_t{1} << 32);

    EXPECT_TRUE(output.endOfStream);
    EXPECT_FALSE(output.pageAfterEnd);
    EXPECT_TRUE(output.sequenceInOrder);
    EXPECT_TRUE(output.granulesInOrder);
    EXPECT_EQ(output.lastGranule, TotalFrames);
    EXPECT_LE(output.skipped, 1) << "bytes outside pages (only the pad byte may follow the stream)";

    // The header: sizes from the stream's real length, the frame count whole.
    ASSERT_EQ(output.header.size(), 66u);
    const uint64_t dataSize = output.end_ - 66;
    EXPECT_EQ(U32(output.header, 4), output.end_ - 8);
    EXPECT_EQ(U32(output.header, 62), dataSize);
    EXPECT_EQ(U32(output.header, 54), static_cast<uint64_t>(TotalFrames));
    EXPECT_EQ(U32(output.header, 28), dataSize * Rate / static_cast<uint64_t>(TotalFrames));
    EXPECT_EQ(U32(output.header, 24), Rate);
}

}  // namespace
