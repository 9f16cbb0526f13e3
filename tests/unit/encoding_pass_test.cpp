// Whole encodes through ProcessData, checked with an independent page parser
// and a libvorbisfile decode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoder/pcm_readers.h"
#include "encoder/riff_container.h"
#include "host/qxlib_core.h"
#include "plugin/module_state.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/global_state.h"
#include "tests/fixtures/ogg_check.h"
#include "tests/fixtures/speaker_layouts.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// EncodeOptions takes the address of a parameter record, so the record must outlive the run. At
// file scope it does so for every test that uses it.
const VorbisEncParam Quality0 = QualityParam(0);

// One PCM input layout, named by the fields of a wave format record. Tag 1 is integer PCM and tag
// 3 is IEEE float.
struct FormatCase {
    uint16_t tag;
    uint16_t bits;
    uint16_t channels;
};

std::string Describe(const FormatCase& f)
{
    // For example {3, 32, 2} gives "32-bit float x2" and {1, 16, 1} gives "16-bit x1".
    return std::to_string(f.bits) + (f.tag == 3 ? "-bit float x" : "-bit x") + std::to_string(f.channels);
}

TEST(EncodingPass, EveryReaderDecodesToTheFramesFedIn)
{
    std::vector<FormatCase> cases;
    // The zero channel counts are placeholders that the inner loop overwrites. Five sample formats
    // times three channel counts make 15 cases.
    for (FormatCase f : {FormatCase{1, 8, 0}, {1, 16, 0}, {1, 24, 0}, {1, 32, 0}, {3, 32, 0}})
        for (uint16_t channels : {1, 2, 3}) {
            f.channels = channels;
            cases.push_back(f);
        }
    // With blocks of 1024 frames, 5000 frames are four full blocks and a last one of 904.
    const uint32_t frames = 5000;  // several blocks and a partial one
    for (const FormatCase& f : cases) {
        std::vector<double> tones(f.channels, 440.0);
        MemorySource source(MemorySource::Format(f.tag, f.channels, 22050, f.bits),
                            MakeSinePcm(f.tag, f.bits, 22050, frames, tones));
        MemoryOutput output;
        EncodeOptions options;
        options.param = &Quality0;
        EncodeRun run = RunEncoder(source, output, options);
        ASSERT_EQ(run.result, 0u) << Describe(f);
        // The first request must ask for one whole block in bytes, which for 16-bit stereo is 1024
        // * 2 * 2 = 4096.
        EXPECT_EQ(source.readRequests.front(), PcmBlockFrames * f.channels * (f.bits / 8u)) << Describe(f);

        DecodedStream d = DecodeOgg(output.bytes);
        ASSERT_TRUE(d.ok) << Describe(f) << ": " << d.error;
        EXPECT_EQ(d.channels, f.channels) << Describe(f);
        EXPECT_EQ(d.rate, 22050) << Describe(f);
        // Vorbis codes in blocks of its own size, so an exact count also shows that the last
        // page's granule position trims the padding at the end.
        EXPECT_EQ(d.frames, frames) << Describe(f);
    }
}

TEST(EncodingPass, EachChannelReachesItsSpeaker)
{
    // Source channels in WAVE order, each with its own tone; the decoded
    // stream (Vorbis order) must carry source channel perm[i] in channel i.
    const uint32_t rate = 44100;
    for (uint16_t channels = 1; channels <= 9; ++channels) {
        std::vector<double> tones;
        // Tones lie 350 Hz apart, from 300 Hz for channel 0 to 3100 Hz for channel 8, so each one
        // identifies its source channel.
        for (uint16_t c = 0; c < channels; ++c)
            tones.push_back(300.0 + 350.0 * c);
        MemorySource source(MemorySource::Format(1, channels, rate, 16),
                            MakeSinePcm(1, 16, rate, 16384, tones));
        MemoryOutput output;
        VorbisEncParam q = QualityParam(40);
        EncodeOptions options;
        options.param = &q;
        ASSERT_EQ(RunEncoder(source, output, options).result, 0u);
        // The true argument goes with the use of d.planes below; the other tests compare only
        // counts and comments and leave it out.
        DecodedStream d = DecodeOgg(output.bytes, true);
        ASSERT_TRUE(d.ok) << d.error;
        ASSERT_EQ(d.channels, channels);
        // For each decoded channel, find the source tone that is strongest in it and compare its
        // index with the expected mapping.
        for (uint16_t plane = 0; plane < channels; ++plane) {
            const uint32_t expected = ExpectedSourceChannel(channels, plane);
            // The LFE channel of 6 and 8 channels is low-passed by the encoder;
            // its tone is the lowest one only when it comes from source channel 0.
            double best = -1;
            // Since best starts below zero, the first tone replaces it even at level 0, and found
            // then always names a measured channel.
            uint32_t found = 0;
            for (uint16_t c = 0; c < channels; ++c) {
                double level = ToneLevel(d.planes[plane], rate, tones[c]);
                if (level > best) {
                    best = level;
                    found = c;
                }
            }
            // The strongest tone is nearly absent, so found would be chance. Nothing is asserted
            // for such a channel.
            if (best < 0.05)
                continue;  // a channel the encoder filtered away (LFE)
            EXPECT_EQ(found, expected) << channels << " channels, stream channel " << plane;
        }
    }
}

TEST(EncodingPass, CommentsFollowTheTrackInfo)
{
    // Tells a missing record from an empty one: without a record there are no comments at all,
    // while a record of empty strings still yields the encoder's own comment.
    struct Case {
        bool record;
        TrackStrings strings;
        // Compared as a whole vector, so order counts too. The title comes before the artist in
        // the stream, although the record's strings begin with the artist. An empty string adds no
        // comment.
        std::vector<std::string> comments;
    } cases[] = {
        {false, {}, {}},
        {true, {}, {"encoded by=Ogg Vorbis Encoder for Sound Player Tirsel"}},
        {true,
         {"Artist", "Title", "Album", "2024", "3", "Genre", "Note"},
         {"encoded by=Ogg Vorbis Encoder for Sound Player Tirsel", "title=Title", "artist=Artist",
          "date=2024", "album=Album", "tracknumber=3", "genre=Genre", "comment=Note"}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record = MakeTrackInfo(c.strings);
        MemorySource source(MemorySource::Format(1, 2, 44100, 16), std::vector<uint8_t>(4096));
        MemoryOutput output;
        EncodeOptions options;
        options.param = &Quality0;
        // The null pointer is what stands for "no record"; the vector is built in both cases but
        // goes unused in the first.
        options.trackInfo = c.record ? &record : nullptr;
        ASSERT_EQ(RunEncoder(source, output, options).result, 0u);
        DecodedStream d = DecodeOgg(output.bytes);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.comments, c.comments);
        EXPECT_FALSE(d.vendor.empty()) << "libvorbis's own vendor string";
    }
}

TEST(EncodingPass, EmptyInputGivesHeadersAndEndOfStream)
{
    MemorySource source(MemorySource::Format(1, 2, 44100, 16), {});
    MemoryOutput output;
    EncodeOptions options;
    options.param = &Quality0;
    ASSERT_EQ(RunEncoder(source, output, options).result, 0u);
    // Starts at 1, so the zero expected below has to come from the parser.
    size_t rest = 1;
    std::vector<OggPageInfo> pages = ParseOggPages(output.bytes, &rest);
    EXPECT_EQ(rest, 0u);
    // Vorbis puts the identification header alone on the first page, and audio starts on a fresh
    // page after the comment and setup headers. With the closing page that makes at least three.
    ASSERT_GE(pages.size(), 3u);
    // In the Ogg page header, flag 2 marks the beginning of a stream and flag 4 its end.
    EXPECT_EQ(pages.front().flags & 2, 2) << "first page";
    EXPECT_EQ(pages.back().flags & 4, 4) << "end of stream";
    DecodedStream d = DecodeOgg(output.bytes);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.frames, 0);
}

TEST(EncodingPass, ShortReadsInTheMiddleAreEncoded)
{
    const uint32_t frames = 10000;
    MemorySource source(MemorySource::Format(1, 2, 44100, 16), MakeSinePcm(1, 16, 44100, frames, {500, 700}));
    // The script gives the bytes returned by the first four reads. At 4 bytes per frame they hold
    // 1024 + 700 + 1024 + 3 = 2751 whole frames, with 2 bytes over.
    source.readScript = {4096, 700 * 4, 4096, 3 * 4 + 2};  // a 700-frame block, a partial frame
    MemoryOutput output;
    EncodeOptions options;
    options.param = &Quality0;
    ASSERT_EQ(RunEncoder(source, output, options).result, 0u);
    DecodedStream d = DecodeOgg(output.bytes);
    // The script uses 11006 of the 40000 bytes. The other 28994 hold 7248 frames and 2 bytes, and
    // 2751 + 7248 = 9999. A reader that took the short block for the end would stop at 1724
    // frames.
    ASSERT_TRUE(d.ok) << d.error;
    // The 700-frame block does not end the input; the 2 bytes of the partial
    // frame are dropped, so the final 2 bytes make no whole frame either.
    EXPECT_EQ(d.frames, frames - 1);
}

TEST(EncodingPass, ProgressCountsBytesEvery16Blocks)
{
    const uint32_t frames = 100000;
    MemorySource source(MemorySource::Format(1, 2, 44100, 16), MakeSinePcm(1, 16, 44100, frames, {440, 880}));
    MemoryOutput output;
    EncodeOptions options;
    options.param = &Quality0;
    options.progress = true;
    EncodeRun run = RunEncoder(source, output, options);
    ASSERT_EQ(run.result, 0u);
    // 100000 frames = 97.7 blocks: calls in iterations 0, 16, ..., 96.
    const std::vector<uint64_t> expected = {0, 65536, 131072, 196608, 262144, 327680, 393216};
    EXPECT_EQ(run.progressCalls, expected);
}

TEST(EncodingPass, StopAtFirstCallLeavesOnlyHeaders)
{
    for (bool riff : {false, true}) {
        MemorySource source(MemorySource::Format(1, 2, 44100, 16),
                            MakeSinePcm(1, 16, 44100, 50000, {440, 880}));
        MemoryOutput output;
        std::vector<uint8_t> record = MakeTrackInfo({"Artist", "", "", "", "", "", ""});
        EncodeOptions options;
        options.param = &Quality0;
        options.progress = true;
        // Calls are counted from 0, so this stops at the very first one, which comes before the
        // first read.
        options.stopAtCall = 0;
        options.riff = riff;
        options.trackInfo = &record;
        EncodeRun run = RunEncoder(source, output, options);
        // A stop asked for by the host is not an error: the pass still returns 0.
        EXPECT_EQ(run.result, 0u);
        EXPECT_EQ(run.progressCalls.size(), 1u);
        EXPECT_TRUE(source.readRequests.empty()) << "nothing read after the stop";

        std::vector<uint8_t> ogg = output.bytes;
        if (riff) {
            ASSERT_EQ(Tag4(output.bytes, 0), "RIFF");
            // The header fields are read by fixed offset: the average byte rate at 28, the frame
            // count at 54 and the data size at 62.
            EXPECT_EQ(Le32(output.bytes, 54), 0u) << "no frames";
            // The average is otherwise data size * sample rate / frames. With no frames that would
            // divide by zero, so the field has to be set to 0 instead.
            EXPECT_EQ(Le32(output.bytes, 28), 0u) << "average byte rate with no frames";
            // Not zero even without audio, because the Ogg header pages are already in the data
            // chunk.
            const uint32_t dataSize = Le32(output.bytes, 62);
            EXPECT_EQ(Tag4(output.bytes, RiffHeaderSize + dataSize), "LIST") << "still finished";
            // Cut the data chunk out of its container, so the page checks below apply to both
            // variants alike.
            ogg.assign(output.bytes.begin() + RiffHeaderSize,
                       output.bytes.begin() + RiffHeaderSize + dataSize);
        }
        std::vector<OggPageInfo> pages = ParseOggPages(ogg);
        ASSERT_FALSE(pages.empty());
        for (const OggPageInfo& p : pages)
            EXPECT_EQ(p.granule, 0) << "header pages only";
        // Unlike empty input, which ends the stream properly, a stopped pass leaves the Ogg stream
        // open.
        EXPECT_EQ(pages.back().flags & 4, 0) << "no end-of-stream page";
    }
}

TEST(EncodingPass, RiffFileAroundTheStream)
{
    const uint32_t frames = 30001;
    // 24-bit mono has 3 bytes per frame, an odd size that makes block and frame arithmetic differ
    // from the usual 16-bit stereo.
    MemorySource source(MemorySource::Format(1, 1, 44100, 24), MakeSinePcm(1, 24, 44100, frames, {1000}));
    MemoryOutput output;
    std::vector<uint8_t> record = MakeTrackInfo({"Ar", "Tit", "", "", "", "", ""});
    EncodeOptions options;
    options.param = &Quality0;
    options.riff = true;
    options.trackInfo = &record;
    ASSERT_EQ(RunEncoder(source, output, options).result, 0u);

    const std::vector<uint8_t>& f = output.bytes;
    EXPECT_EQ(Tag4(f, 0), "RIFF");
    // A RIFF size leaves out the 8 bytes of the tag and of the size field itself.
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
    EXPECT_EQ(Tag4(f, 8), "WAVE");
    EXPECT_EQ(Le16(f, 20), 0x674F);
    EXPECT_EQ(Le16(f, 22), 1);
    EXPECT_EQ(Le32(f, 24), 44100u);
    EXPECT_EQ(Le16(f, 32), 22664);
    // The header states 16 bits whatever the source has; here the source has 24.
    EXPECT_EQ(Le16(f, 34), 16);
    EXPECT_EQ(Le32(f, 54), frames);
    const uint32_t dataSize = Le32(f, 62);
    // The data size counts the pad byte as well, so it is even and the LIST chunk starts right
    // after it.
    EXPECT_EQ(dataSize % 2, 0u);
    // The product needs 64 bits: in 32 it would wrap once the data passes 97391 bytes at 44100 Hz.
    EXPECT_EQ(Le32(f, 28), static_cast<uint32_t>(uint64_t{dataSize} * 44100 / frames));

    size_t rest = 0;
    std::vector<uint8_t> ogg(f.begin() + RiffHeaderSize, f.begin() + RiffHeaderSize + dataSize);
    std::vector<OggPageInfo> pages = ParseOggPages(ogg, &rest);
    EXPECT_LE(rest, 1u) << "only a pad byte after the pages";
    DecodedStream d = DecodeOgg(ogg);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.frames, frames);
    // LIST: "INFO" + ISBJ(4, no pad) + INAM(4) + IART(3 + pad).
    ASSERT_EQ(Tag4(f, RiffHeaderSize + dataSize), "LIST");
    // Each chunk has an 8-byte header. "Tit" with its terminating zero fills 4 bytes; "Ar" with
    // its zero fills 3 and takes a pad byte. Three chunks of 12 bytes and the 4 of "INFO" make 40.
    EXPECT_EQ(Le32(f, RiffHeaderSize + dataSize + 4), 4u + 12 + 12 + 12);
}

TEST(EncodingPass, UnsupportedFormatsAreRefused)
{
    // Float is accepted with 32 bits only, and integer PCM with 8, 16, 24 or 32. The rest are an
    // unsupported tag, odd bit depths and a format without channels.
    const WaveFormatRecord refused[] = {
        MemorySource::Format(3, 2, 44100, 8),  MemorySource::Format(3, 2, 44100, 16),
        MemorySource::Format(3, 2, 44100, 24), MemorySource::Format(2, 2, 44100, 16),
        MemorySource::Format(1, 2, 44100, 12), MemorySource::Format(1, 2, 44100, 20),
        MemorySource::Format(1, 2, 44100, 64), MemorySource::Format(3, 2, 44100, 64),
        MemorySource::Format(1, 0, 44100, 16),
    };
    for (bool riff : {false, true}) {
        for (const WaveFormatRecord& f : refused) {
            MemorySource source(f, std::vector<uint8_t>(4096));
            MemoryOutput output;
            EncodeOptions options;
            options.param = &Quality0;
            options.riff = riff;
            EXPECT_EQ(RunEncoder(source, output, options).result,
                      static_cast<uint32_t>(VSS_E_UNSUPPORTED_INPUT))
                << "tag " << f.wFormatTag << " bits " << f.wBitsPerSample << " channels " << f.nChannels;
            // The format is judged before the container is begun, so even the RIFF variant writes
            // no header here.
            EXPECT_TRUE(output.calls.empty());
            EXPECT_TRUE(source.readRequests.empty());
        }
    }
}

TEST(EncodingPass, GetFormatErrorPassesThrough)
{
    for (bool riff : {false, true}) {
        MemorySource source(MemorySource::Format(1, 2, 44100, 16), {});
        // The pass must hand the source's own code to the host unchanged, not turn it into one of
        // the encoder's.
        source.formatResult = 5;
        MemoryOutput output;
        EncodeOptions options;
        options.riff = riff;
        options.param = &Quality0;
        EXPECT_EQ(RunEncoder(source, output, options).result, 5u);
        EXPECT_TRUE(output.calls.empty());
    }
}

TEST(EncodingPass, RefusedConfigurationsFail)
{
    VorbisEncParam managed160 = DefaultParam();
    // These formats pass the encoder's own check, unlike those in the test above, but no Vorbis
    // encoder can be set up for them. 256 channels cannot be stored, as the Vorbis header has 8
    // bits for the count.
    struct Case {
        const char* what;
        WaveFormatRecord format;
        const VorbisEncParam* param;
    } cases[] = {
        {"managed 160 kbps at 8000 Hz", MemorySource::Format(1, 2, 8000, 16), &managed160},
        {"quality mode at 384000 Hz", MemorySource::Format(1, 2, 384000, 16), &Quality0},
        {"256 channels", MemorySource::Format(1, 256, 44100, 16), &Quality0},
    };
    for (bool riff : {false, true}) {
        for (const Case& c : cases) {
            MemorySource source(c.format, std::vector<uint8_t>(4096));
            MemoryOutput output;
            EncodeOptions options;
            options.param = c.param;
            options.riff = riff;
            EXPECT_EQ(RunEncoder(source, output, options).result, 0xFFFFFFFFu) << c.what;
            EXPECT_TRUE(source.readRequests.empty()) << c.what;
            if (riff) {
                // The RIFF header goes out before the encoder is set up, so a failed setup still
                // has to finish the file. Without track info no LIST follows, and the header is
                // all there is.
                ASSERT_EQ(output.bytes.size(), RiffHeaderSize) << c.what << ": an empty but finished file";
                EXPECT_EQ(Tag4(output.bytes, 0), "RIFF");
                EXPECT_EQ(Le32(output.bytes, 62), 0u);
            } else {
                EXPECT_TRUE(output.bytes.empty()) << c.what;
            }
        }
    }
}

TEST(EncodingPass, FailedWriteEndsThePassWithItsCode)
{
    // Count the Writes of a small clean encode, then fail each one in turn.
    for (bool riff : {false, true}) {
        // Every call builds the same input and record afresh, so all runs issue the same Writes up
        // to the failing one. A failAt of -1 lets every Write succeed.
        auto encode = [riff](int failAt, MemoryOutput& output) {
            MemorySource source(MemorySource::Format(1, 2, 44100, 16),
                                MakeSinePcm(1, 16, 44100, 150000, {440, 660}));
            std::vector<uint8_t> record = MakeTrackInfo({"A", "T", "", "", "", "", ""});
            output.failAtWrite = failAt;
            EncodeOptions options;
            options.param = &Quality0;
            options.riff = riff;
            options.trackInfo = &record;
            return RunEncoder(source, output, options).result;
        };
        MemoryOutput clean;
        ASSERT_EQ(encode(-1, clean), 0u);
        const uint32_t writes = clean.writeCalls;
        ASSERT_GT(writes, 8u) << "header pages and several audio pages";
        // Covers Writes of header pages, of audio pages and, for RIFF, of the container's start
        // and end.
        for (uint32_t at = 0; at < writes; ++at) {
            MemoryOutput output;
            EXPECT_EQ(encode(static_cast<int>(at), output), output.failResult)
                << "write " << at << (riff ? " riff" : "");
            // No Ogg page goes out after the failure; the RIFF variant only
            // finishes its container (pad, LIST, header).
            const size_t failed = [&] {
                // index counts every call, n only the Writes, since n++ is reached just for those.
                // For the calls GetPosition, Write, Write and at = 1, the result is index 2.
                size_t index = 0, n = 0;
                for (const auto& c : output.calls) {
                    if (c.kind == MemoryOutput::Call::Write && n++ == at)
                        return index;
                    ++index;
                }
                return index;
            }();
            // Finishing the container starts with a position query; no Write may
            // come between the failed one and that.
            bool finishing = false;
            // A position query before the failed Write means the pass was already finishing the
            // container when it failed.
            for (size_t i = 0; i < failed; ++i)
                finishing = finishing || output.calls[i].kind == MemoryOutput::Call::GetPosition;
            if (finishing)
                continue;  // a failure while finishing: the rest is still attempted
            size_t pagesAfter = 0;
            for (size_t i = failed + 1; i < output.calls.size(); ++i) {
                // The query is noted before the count on the next line, so Writes that belong to
                // finishing are not taken for pages.
                finishing = finishing || output.calls[i].kind == MemoryOutput::Call::GetPosition;
                pagesAfter += !finishing && output.calls[i].kind == MemoryOutput::Call::Write;
            }
            EXPECT_EQ(pagesAfter, 0u) << "write " << at;
            // RIFF must still finish its container after the failure, while the plain variant
            // never asks for the position.
            EXPECT_EQ(finishing, riff) << "write " << at;
        }
    }
}

TEST(EncodingPass, SettingsFromTheFileWhenNoRecordIsGiven)
{
    TempDir dir;
    // Points the settings path into the temporary folder while the test runs, so the user's own
    // settings are neither read nor overwritten.
    const SettingsPathScope settingsFile(dir.file("Encoder.cfg"));
    WriteTextFile(SettingsFilePath, "[VERevezar]\nBitrate=-1\nQuality=-10\n");

    MemorySource source(MemorySource::Format(1, 2, 44100, 16), MakeSinePcm(1, 16, 44100, 44100, {440, 660}));
    MemoryOutput output;
    // Options without a parameter record make the pass read its settings from the file.
    ASSERT_EQ(RunEncoder(source, output, EncodeOptions{}).result, 0u);
    DecodedStream d = DecodeOgg(output.bytes);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.frames, 44100);
    const size_t lowQualitySize = output.bytes.size();

    // Only Quality differs from the first file, and the input is the same 44100 frames, so the
    // larger output comes from this setting alone.
    WriteTextFile(SettingsFilePath, "[VERevezar]\nBitrate=-1\nQuality=100\n");
    MemorySource again(MemorySource::Format(1, 2, 44100, 16), MakeSinePcm(1, 16, 44100, 44100, {440, 660}));
    MemoryOutput better;
    ASSERT_EQ(RunEncoder(again, better, EncodeOptions{}).result, 0u);
    EXPECT_GT(better.bytes.size(), 2 * lowQualitySize) << "each pass reads the file anew";

    // No record can be obtained: the pass fails without touching the streams.
    MemorySource untouched(MemorySource::Format(1, 2, 44100, 16), {});
    MemoryOutput none;
    {
        // The object itself and the host's two stream objects, then nothing.
        const AllocLimitScope limit(3);
        EXPECT_EQ(RunEncoder(untouched, none, EncodeOptions{}).result, 0xFFFFFFFFu);
    }
    // The parameter record is obtained first: when that fails, the source has not even been asked
    // for its format.
    EXPECT_EQ(untouched.formatCalls, 0u);
    EXPECT_TRUE(none.calls.empty());
}

}  // namespace
