// vssenc with sixteen jobs at once on sixteen inputs of different formats:
// every output decodes to the same PCM as the same file encoded alone; and a
// few files, each encoded on several threads at once, write the bytes of
// their one-thread encodes. The tsan preset runs vssenc itself under
// ThreadSanitizer.
#include <string>
#include <vector>

#include "tests/fixtures/ogg_check.h"
#include "tests/vssenc/vssenc_harness.h"

namespace vssenc_e2e {
namespace {

// The decoder is given bytes while ReadFile's result is held as a string. The conversion to
// uint8_t is modulo 256, so a char that is negative where char is signed still becomes the byte it
// stands for, for example -1 becomes 255.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    const std::string data = ReadFile(path);
    return std::vector<uint8_t>(data.begin(), data.end());
}

TEST_F(VssencTest, SixteenJobsMatchTheSameFilesEncodedAlone)
{
    const AudioSpec shapes[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 66150},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, 50000},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 32000, 40000},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_U8, 1, 22050, 30000},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 60000},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 3, 44100, 30000},
        {SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 2, 48000, 45000},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 48000, 20000},
    };
    std::vector<std::string> inputs;
    // No -o here: each output is looked for beside its input, under the input's name with the
    // extension replaced by .ogg.
    std::vector<std::string> batch{"-Q", "-q", "2", "-j", "16"};
    for (int i = 0; i < 16; ++i) {
        // Sixteen inputs over eight shapes, so each shape is used twice: in0 and in8 are both
        // 16-bit stereo WAV.
        const AudioSpec& shape = shapes[i % 8];
        const bool flac = (shape.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
        const bool aiff = (shape.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
        const bool w64 = (shape.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64;
        // The number alone must keep the names apart, because the extension is dropped from the
        // output name: in3.aiff gives in3.ogg and in4.flac gives in4.ogg.
        const std::string name = "in" + std::to_string(i) +
                                 (flac   ? ".flac"
                                  : aiff ? ".aiff"
                                  : w64  ? ".w64"
                                         : ".wav");
        MakeAudio(Path(name), shape);
        inputs.push_back(Path(name));
        batch.push_back(Path(name));
    }
    const RunResult together = Vssenc(batch);
    ASSERT_EQ(together.status, 0) << together.err;

    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        // A name of its own, so that the single encode leaves the batch's output for this input in
        // place for the comparison.
        const std::string aloneOgg = Path("alone" + std::to_string(i) + ".ogg");
        const RunResult alone = Vssenc({"-Q", "-q", "2", "-o", aloneOgg, inputs[i]});
        ASSERT_EQ(alone.status, 0) << alone.err;
        const std::string batchOgg = inputs[i].substr(0, inputs[i].rfind('.')) + ".ogg";
        // Neither run passes -s, unlike the byte comparison in the next test, so what is compared
        // here is the decoded content.
        const DecodedStream expected = DecodeOgg(FileBytes(aloneOgg), /*keepSamples=*/true);
        const DecodedStream got = DecodeOgg(FileBytes(batchOgg), /*keepSamples=*/true);
        ASSERT_TRUE(expected.ok) << expected.error;
        ASSERT_TRUE(got.ok) << got.error;
        // Channels and frames are held against the shape rather than the other encode, which
        // catches a loss common to both runs.
        EXPECT_EQ(got.channels, shapes[i % 8].channels);
        EXPECT_EQ(got.frames, static_cast<int64_t>(shapes[i % 8].frames));
        EXPECT_EQ(got.comments, expected.comments);
        EXPECT_TRUE(got.planes == expected.planes) << "decoded PCM differs from the file encoded alone";
    }
}

// Three files at once, each on four threads, then one file on every
// processor the test may use (no --threads): each output is byte for byte the
// file encoded alone on one thread, in quality and in managed mode.
TEST_F(VssencTest, FilesOnSeveralThreadsEachMatchTheirOneThreadEncodes)
{
    const AudioSpec shapes[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 88200},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, 48000, 48000},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 32000, 64000},
    };
    const std::vector<std::string> modes[] = {{"-q", "4"},
                                              {"-b", "128", "-m", "96", "-M", "160", "--hard-limit"}};
    std::vector<std::string> inputs;
    for (size_t i = 0; i < 3; ++i) {
        inputs.push_back(Path("in" + std::to_string(i) + (i == 2 ? ".flac" : ".wav")));
        MakeAudio(inputs.back(), shapes[i]);
    }
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode[0]);
        // The second mode writes to the same output names as the first, hence --overwrite.
        std::vector<std::string> batch{"-Q", "--overwrite", "-s", "40", "-j", "3", "--threads", "4"};
        batch.insert(batch.end(), mode.begin(), mode.end());
        batch.insert(batch.end(), inputs.begin(), inputs.end());
        const RunResult together = Vssenc(batch);
        ASSERT_EQ(together.status, 0) << together.err;
        // The serial given here is the one the first file has in the batch, so this output can be
        // compared with the same reference when i is 0.
        std::vector<std::string> single{"-Q", "-s", "40", "-o", Path("single.ogg")};
        single.insert(single.end(), mode.begin(), mode.end());
        single.push_back(inputs[0]);
        const RunResult wide = Vssenc(single);
        ASSERT_EQ(wide.status, 0) << wide.err;

        for (size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(inputs[i]);
            std::vector<std::string> alone{"-Q", "--overwrite", "--threads", "1", "-o", Path("alone.ogg")};
            // The batch starts at 40 and its files are expected to count up from there in input
            // order, so the third file alone needs 42 for its bytes to match.
            alone.insert(alone.end(), {"-s", std::to_string(40 + i)});
            alone.insert(alone.end(), mode.begin(), mode.end());
            alone.push_back(inputs[i]);
            const RunResult r = Vssenc(alone);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string expected = ReadFile(Path("alone.ogg"));
            // Two empty strings compare equal, so an empty reference could let the checks below
            // pass with nothing encoded.
            ASSERT_FALSE(expected.empty());
            const std::string batchOgg = inputs[i].substr(0, inputs[i].rfind('.')) + ".ogg";
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary streams into
            // the log.
            EXPECT_TRUE(ReadFile(batchOgg) == expected) << "differs from the one-thread encode";
            if (i == 0) {
                EXPECT_TRUE(ReadFile(Path("single.ogg")) == expected) << "alone on every processor";
            }
        }
        // The single encode runs without --overwrite, so its output has to be gone before the next
        // mode writes to that name; alone.ogg can stay, as its command does pass the option.
        Shell("rm -f '" + Path("single.ogg") + "'");
    }
}

}  // namespace
}  // namespace vssenc_e2e
