// The encode session's one exit for failures: a step of Init that fails ends
// the session with its code, whatever the later steps would need, and leaves
// no output and every existing file as it was.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/temp_dir.h"
#include "tools/vssenc/job/encode_session.h"

namespace vssenc {
namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWav(const std::string& path)
{
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 1;
    info.samplerate = 8000;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<short> samples(800, 1000);
    EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())), 800);
    sf_close(file);
}

TEST(EncodeSession, AFailedStepEndsTheSessionWithItsCodeAndWritesNothing)
{
    TempDir dir;
    const std::string wav = dir.file("in.wav");
    WriteWav(wav);
    const std::string before = Contents(wav);
    ASSERT_EQ(::link(wav.c_str(), dir.file("other name.wav").c_str()), 0);
    struct Case {
        const char* what;
        std::string input, output;
        StatusCode code;
        const char* message;  // the start of the message, after the input's name
    } cases[] = {
        {"a missing input", dir.file("missing.wav"), dir.file("missing.ogg"), StatusCode::InputFailed, ": "},
        {"a file that is no audio", dir.file("notes.txt"), dir.file("notes.ogg"), StatusCode::InputFailed,
         ": "},
        {"the output is the input under another name", wav, dir.file("other name.wav"),
         StatusCode::OutputFailed, ": the output "},
    };
    std::ofstream(dir.file("notes.txt")) << "not audio at all, but long enough to be looked at closely";
    JobSettings settings;  // no plug-in: every case ends before it is needed
    settings.quiet = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncodeSession session(std::make_unique<InputFile>(c.input), c.output, TagOverrides{}, settings);
        EXPECT_FALSE(session.Init());
        EXPECT_FALSE(session.Process());
        const JobResult result = session.Finish();
        EXPECT_EQ(result.status, JobStatus::Failed);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(session.status().code(), c.code);
        EXPECT_EQ(session.status().message().rfind(c.input + c.message, 0), 0u) << session.status().message();
        EXPECT_FALSE(result.pending);
    }
    EXPECT_EQ(Contents(wav), before);
    EXPECT_NE(::access(dir.file("missing.ogg").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.file("notes.ogg").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vssenc
