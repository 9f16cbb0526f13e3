// vssenc with sixteen jobs at once on sixteen inputs of different formats:
// every output decodes to the same PCM as the same file encoded alone. The
// tsan preset runs vssenc itself under ThreadSanitizer.
#include <string>
#include <vector>

#include "tests/fixtures/ogg_check.h"
#include "tests/vssenc/vssenc_harness.h"

namespace vssenc_e2e {
namespace {

// Generates audio files, encodes them in one vssenc batch, then encodes each again in a run of its
// own and compares the two results. The batch has to succeed first, since the second loop reads
// its outputs back. Both Ogg files go through FileBytes, which turns the file's string into the
// byte vector that DecodeOgg is given. The comparison is made on decoded samples and comments, not
// on the bytes of the files.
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
    std::vector<std::string> batch{"-Q", "-q", "2", "-j", "16"};
    for (int i = 0; i < 16; ++i) {
        // Each shape serves two inputs: in3.aiff and in11.aiff both use shapes[3].
        const AudioSpec& shape = shapes[i % 8];
        // The mask drops the sample-encoding bits and leaves the container type, which picks the
        // extension.
        const bool flac = (shape.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
        const bool aiff = (shape.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
        const bool w64 = (shape.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64;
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
        // A name of its own keeps this run from overwriting the batch's output for the same input.
        const std::string aloneOgg = Path("alone" + std::to_string(i) + ".ogg");
        const RunResult alone = Vssenc({"-Q", "-q", "2", "-o", aloneOgg, inputs[i]});
        ASSERT_EQ(alone.status, 0) << alone.err;
        // The batch was given no -o, so its output is looked for beside the input with the
        // extension replaced: in3.aiff gives in3.ogg.
        const std::string batchOgg = inputs[i].substr(0, inputs[i].rfind('.')) + ".ogg";
        const DecodedStream expected = DecodeOgg(FileBytes(aloneOgg), /*keepSamples=*/true);
        const DecodedStream got = DecodeOgg(FileBytes(batchOgg), /*keepSamples=*/true);
        ASSERT_TRUE(expected.ok) << expected.error;
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.channels, shapes[i % 8].channels);
        // Checked against the input's own length, so two runs cut short in the same way still
        // fail.
        EXPECT_EQ(got.frames, static_cast<int64_t>(shapes[i % 8].frames));
        EXPECT_EQ(got.comments, expected.comments);
        EXPECT_TRUE(got.planes == expected.planes) << "decoded PCM differs from the file encoded alone";
    }
}

}  // namespace
}  // namespace vssenc_e2e
