// The last stages of an encode with ReplayGain, on their own: the plug-in's
// stream waits in the scratch file, the gain write gives it its values, and
// the output's one exit puts it into place or leaves the final name as it
// was. The written files are read back through libvorbisfile.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/ogg_check.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/vssenc/job/pending_output.h"

namespace vssenc {
namespace {

using Bytes = std::vector<uint8_t>;

// A short stereo tone as the plug-in encodes it.
Bytes PluginStream()
{
    MemorySource source(MemorySource::Format(1, 2, 22050, 16), MakeSinePcm(1, 16, 22050, 8000, {440, 660}));
    MemoryOutput output;
    const VorbisEncParam param = QualityParam(30);
    EncodeOptions options;
    options.param = &param;
    EXPECT_EQ(RunEncoder(source, output, options).result, 0u);
    return output.bytes;
}

// A sound Ogg stream whose first three packets are no Vorbis headers.
Bytes NotVorbisStream()
{
    ogg_stream_state os;
    ogg_stream_init(&os, 99);
    for (long number = 0; number < 3; ++number) {
        unsigned char text[] = "OpusHead, not Vorbis";
        ogg_packet p{};
        p.packet = text;
        p.bytes = static_cast<long>(sizeof text - 1);
        p.b_o_s = number == 0;
        p.packetno = number;
        ogg_stream_packetin(&os, &p);
    }
    Bytes out;
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&os);
    return out;
}

Bytes FileBytes(const std::string& path)
{
    const std::string text = ReadTextFile(path);
    return Bytes(text.begin(), text.end());
}

size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
}

std::vector<std::string> FolderNames(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Has(const std::vector<std::string>& list, const std::string& entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

std::vector<std::string> ReplayGainEntries(const DecodedStream& decoded)
{
    std::vector<std::string> values;
    for (const std::string& entry : decoded.comments)
        if (entry.rfind("REPLAYGAIN_", 0) == 0)
            values.push_back(entry);
    return values;
}

// A pending output over out.ogg in dir, its scratch file holding stream.
struct Pending {
    JobSettings settings;
    std::unique_ptr<PendingOutput> output;

    Pending(const TempDir& dir, const Bytes& stream, const MeasuredTrack& measured)
    {
        settings.overwrite = true;
        settings.quiet = true;
        output = std::make_unique<PendingOutput>("'in.wav'", dir.file("out.ogg"), "'out.ogg'", settings);
        EXPECT_TRUE(output->Open(true)) << output->status().message();
        uint32_t written = 0;
        EXPECT_EQ(output->scratch()->Write(stream.data(), static_cast<uint32_t>(stream.size()), &written),
                  0u);
        output->Describe(0.36, 0, "quality 3");
        output->AwaitGain(measured, {{"TITLE", "Tone"}}, std::nullopt);
    }
};

TEST(PendingOutput, TheGainWriteGivesTheStreamItsValuesOrLeavesTheFinalNameAsItWas)
{
    const Bytes plugin = PluginStream();
    const Bytes notVorbis = NotVorbisStream();
    const std::string earlier = "an earlier out.ogg";
    const Gain track{-3.214, 0.5};
    const std::vector<std::string> trackValues = {"REPLAYGAIN_TRACK_GAIN=-3.21 dB",
                                                  "REPLAYGAIN_TRACK_PEAK=0.500000"};
    struct Case {
        const char* what;
        const Bytes& stream;
        bool existing;  // out.ogg is there before
        MeasuredTrack measured;
        JobStatus verdict;
        StatusCode code;
        std::vector<std::string> values;  // the REPLAYGAIN_ entries of the written file
        std::vector<std::string> warnings;
    } cases[] = {
        {"the plug-in's stream",
         plugin,
         false,
         {track, 0.5, 0, {}},
         JobStatus::Encoded,
         StatusCode::Ok,
         trackValues,
         {}},
        {"the plug-in's stream over an earlier file, with samples left out",
         plugin,
         true,
         {track, 0.5, 3, {}},
         JobStatus::Encoded,
         StatusCode::Ok,
         trackValues,
         {"'in.wav': warning: 3 samples were not finite (NaN or infinite); the loudness is measured without "
          "them"}},
        {"a silent track",
         plugin,
         false,
         {std::nullopt, 0, 0, {}},
         JobStatus::Encoded,
         StatusCode::Ok,
         {},
         {"'in.wav': warning: silent or shorter than 0.4 s; no track values written"}},
        {"a stream that is no Vorbis",
         notVorbis,
         false,
         {track, 0.5, 1, {}},
         JobStatus::Failed,
         StatusCode::CommentHeader,
         {},
         {"'in.wav': warning: 1 sample was not finite (NaN or infinite); the loudness is measured without "
          "them"}},
        {"a stream that is no Vorbis, over an earlier file",
         notVorbis,
         true,
         {std::nullopt, 0, 0, {}},
         JobStatus::Failed,
         StatusCode::CommentHeader,
         {},
         {"'in.wav': warning: silent or shorter than 0.4 s; no track values written"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.existing)
            WriteTextFile(dir.file("out.ogg"), earlier);
        const size_t descriptors = OpenDescriptors();
        Pending pending(dir, c.stream, c.measured);
        EXPECT_EQ(pending.output->WriteGain(std::nullopt), c.code == StatusCode::Ok);
        EXPECT_EQ(pending.output->Finish(), c.verdict);
        const Status& status = pending.output->status();
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.warnings(), c.warnings);
        // Nothing but the final name is left in the folder, and no descriptor
        // of the scratch file or of the temporary output stays open.
        EXPECT_EQ(OpenDescriptors(), descriptors);
        const bool written = c.verdict == JobStatus::Encoded;
        EXPECT_EQ(FolderNames(dir),
                  (written || c.existing ? std::vector<std::string>{"out.ogg"} : std::vector<std::string>{}));
        if (!written) {
            EXPECT_EQ(status.message().rfind("'out.ogg': cannot complete the comment header: ", 0), 0u)
                << status.message();
            if (c.existing) {
                EXPECT_EQ(ReadTextFile(dir.file("out.ogg")), earlier);
            }
            continue;
        }
        const DecodedStream decoded = DecodeOgg(FileBytes(dir.file("out.ogg")));
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.frames, 8000);
        EXPECT_TRUE(Has(decoded.comments, "TITLE=Tone"));
        EXPECT_EQ(ReplayGainEntries(decoded), c.values);
    }
}

// An album whose other file failed at its last write: the files written with
// the album's values are written again with their track values alone, and
// the warnings of the measurement are said once.
TEST(PendingOutput, WrittenAgainTheOutputLosesTheAlbumValuesAndKeepsOneWarningEach)
{
    TempDir dir;
    const size_t descriptors = OpenDescriptors();
    Pending pending(dir, PluginStream(), {Gain{-1.5, 0.25}, 0.25, 2, {}});
    ASSERT_TRUE(pending.output->WriteGain(Gain{-2.0, 0.75}));
    ASSERT_TRUE(pending.output->WriteAgain(std::nullopt));
    EXPECT_EQ(pending.output->Finish(), JobStatus::Encoded);
    EXPECT_EQ(pending.output->status().warnings(),
              std::vector<std::string>{"'in.wav': warning: 2 samples were not finite (NaN or infinite); the "
                                       "loudness is measured without them"});
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"out.ogg"});
    const DecodedStream decoded = DecodeOgg(FileBytes(dir.file("out.ogg")));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(ReplayGainEntries(decoded),
              (std::vector<std::string>{"REPLAYGAIN_TRACK_GAIN=-1.50 dB", "REPLAYGAIN_TRACK_PEAK=0.250000"}));
}

}  // namespace
}  // namespace vssenc
