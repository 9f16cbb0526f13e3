// One file's encode on several threads: the output bytes are those of the
// one-thread encode in every mode, the count follows the processors vssenc
// may run on (its affinity mask), and a module without threaded encodes
// still encodes, on one thread.
#include <sched.h>

#include "tests/vssenc/vssenc_harness.h"

namespace vssenc_e2e {
namespace {

// Music-like material: chords whose notes change with a sharp attack and a
// decay, noise bursts and clicks (short blocks), and a stretch of silence,
// so the encode meets both block sizes, a peak that falls away from block to
// block, and blocks with nothing in them. Deterministic; 16-bit WAV.
void MakeMusic(const std::string& path, int channels, int rate, double seconds)
{
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    const size_t frames = static_cast<size_t>(seconds * rate);
    const double roots[] = {110.0, 146.83, 164.81, 130.81, 196.0, 123.47};
    uint32_t noise = 12345;
    std::vector<double> frame(static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double inNote = std::fmod(t, 0.5);
        const double root = roots[static_cast<size_t>(t / 0.5) % 6];
        const bool silent = t >= seconds * 0.45 && t < seconds * 0.45 + 0.4;
        const bool burst = std::fmod(t, 1.3) < 0.05;
        const bool click = std::fmod(t, 0.7) < 2.0 / rate;
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / (1u << 24) * 2.0 - 1.0;
        for (int c = 0; c < channels; ++c) {
            const double detune = 1.0 + 0.003 * c;
            double x = 0;
            for (const double ratio : {1.0, 1.25, 1.5, 2.0})
                x += std::sin(2.0 * Pi * root * ratio * detune * t) / ratio;
            x *= 0.2 * std::exp(-4.0 * inNote) * std::min(1.0, inNote * 200.0);
            x += 0.04 * std::sin(2.0 * Pi * root * 0.5 * t + c);  // the bass under it
            if (burst)
                x += 0.3 * white;
            if (click)
                x += c % 2 == 0 ? 0.8 : -0.8;
            frame[static_cast<size_t>(c)] = silent ? 0.0 : x;
        }
        ASSERT_EQ(sf_writef_double(file, frame.data(), 1), 1);
    }
    sf_close(file);
}

// Runs its scope on the first `count` processors of the test's own affinity
// mask, as `taskset` would start vssenc; a vssenc spawned meanwhile inherits
// the mask. ok() is false when the test itself may run on fewer.
class ProcessorsLimited {
public:
    explicit ProcessorsLimited(int count)
    {
        CPU_ZERO(&saved_);
        if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < count)
            return;
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        ok_ = ::sched_setaffinity(0, sizeof limited, &limited) == 0;
    }
    ~ProcessorsLimited()
    {
        if (ok_)
            ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    ProcessorsLimited(const ProcessorsLimited&) = delete;
    ProcessorsLimited& operator=(const ProcessorsLimited&) = delete;
    bool ok() const { return ok_; }

private:
    cpu_set_t saved_;
    bool ok_ = false;
};

// The "encode threads: ..." line of a -v run.
std::string ThreadsLine(const RunResult& r)
{
    const std::string all = r.out + r.err;
    const size_t at = all.find("encode threads: ");
    return at == std::string::npos ? "(none)" : all.substr(at, all.find('\n', at) - at);
}

class VssencThreadsTest : public VssencTest {};

// The one-thread encode is the reference: 2 and 8 threads, and the count the
// processors give when none is asked for, write the same bytes, in quality
// mode, managed mode with and without hard limits, and beyond stereo.
TEST_F(VssencThreadsTest, OutputBytesAreTheOneThreadEncodesOnSeveralThreads)
{
    struct Case {
        const char* what;
        std::vector<std::string> mode;
        int channels, rate;
    };
    const Case cases[] = {
        {"-q 4, stereo", {"-q", "4"}, 2, 44100},
        {"managed 160 kbps, stereo", {"-b", "160"}, 2, 44100},
        {"hard limits 128 to 192 kbps, stereo",
         {"-b", "160", "-m", "128", "-M", "192", "--hard-limit"},
         2,
         44100},
        {"-q 4, 5.1 at 48 kHz", {"-q", "4"}, 6, 48000},
        {"managed 64 kbps, mono at 22.05 kHz", {"-b", "64"}, 1, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeMusic(Path("in.wav"), c.channels, c.rate, 6.0);
        std::string reference;
        for (const char* threads : {"1", "2", "8", ""}) {
            SCOPED_TRACE(std::string("--threads ") + threads);
            std::vector<std::string> args{"-v", "--overwrite", "-s", "77"};
            args.insert(args.end(), c.mode.begin(), c.mode.end());
            if (*threads != '\0')
                args.insert(args.end(), {"--threads", threads});
            args.insert(args.end(), {"-o", Path("out.ogg"), Path("in.wav")});
            const RunResult r = Vssenc(args);
            ASSERT_EQ(r.status, 0) << r.err;
            if (*threads != '\0') {
                const std::string inForce = std::string("encode threads: ") + threads + " a file (--threads)";
                EXPECT_EQ(ThreadsLine(r).rfind(inForce, 0), 0u) << ThreadsLine(r);
            }
            const std::string bytes = ReadFile(Path("out.ogg"));
            if (reference.empty()) {
                reference = bytes;
                ASSERT_GT(reference.size(), 1000u);
                ExpectValidOgg(Path("out.ogg"));
            } else {
                EXPECT_EQ(bytes.size(), reference.size());
                EXPECT_TRUE(bytes == reference) << "the output differs from the one-thread encode";
            }
        }
    }
}

// Without --threads the count comes from the processors of the affinity mask
// (as `taskset -c` sets it), shared among the files encoded at once; a batch
// of as many files as processors or more encodes each file on one thread.
TEST_F(VssencThreadsTest, TheCountFollowsTheProcessorsVssencMayRunOn)
{
    MakeMusic(Path("a.wav"), 2, 44100, 0.5);
    for (const char* name : {"b.wav", "c.wav"})
        Shell("cp '" + Path("a.wav") + "' '" + Path(name) + "'");
    struct Case {
        int processors;
        std::vector<std::string> inputs;
        const char* line;
    };
    const Case cases[] = {
        {1, {"a.wav"}, "encode threads: 1 a file, 1 file at once, 1 processor allowed"},
        {2, {"a.wav"}, "encode threads: 2 a file, 1 file at once, 2 processors allowed"},
        {2, {"a.wav", "b.wav", "c.wav"}, "encode threads: 1 a file, 2 files at once, 2 processors allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.processors) + " processors, " + std::to_string(c.inputs.size()) +
                     " files");
        std::vector<std::string> args{"-v", "--overwrite"};
        for (const std::string& input : c.inputs)
            args.push_back(Path(input));
        RunResult r;
        {
            ProcessorsLimited limit(c.processors);
            if (!limit.ok())
                GTEST_SKIP() << "the test may not run on " << c.processors << " processors";
            r = Vssenc(args);
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ThreadsLine(r), c.line);
    }
}

// A module from before threaded encodes (built here without the
// ZuZuveziSetEncodeThreads export) encodes as before: the same bytes, one
// thread, and --threads gets a note rather than an error.
TEST_F(VssencThreadsTest, AModuleWithoutThreadedEncodesEncodesOnOneThread)
{
    MakeMusic(Path("in.wav"), 2, 44100, 2.0);
    const RunResult current =
        Vssenc({"-Q", "-s", "5", "-q", "4", "--threads", "1", "-o", Path("current.ogg"), Path("in.wav")});
    ASSERT_EQ(current.status, 0) << current.err;

    const RunResult older = Vssenc({"--plugin", VSSENC_ONE_THREAD_MODULE, "-s", "5", "-q", "4", "--threads",
                                    "4", "-o", Path("older.ogg"), Path("in.wav")});
    ASSERT_EQ(older.status, 0) << older.err;
    EXPECT_NE(older.err.find("note: the plug-in encodes each file on 1 thread; --threads 4 has no effect"),
              std::string::npos)
        << older.err;
    EXPECT_TRUE(ReadFile(Path("older.ogg")) == ReadFile(Path("current.ogg")));

    const RunResult verbose = Vssenc({"-v", "--overwrite", "--plugin", VSSENC_ONE_THREAD_MODULE, "--threads",
                                      "4", "-o", Path("older.ogg"), Path("in.wav")});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(
        ThreadsLine(verbose).rfind("encode threads: 1 a file (4 asked; the plug-in takes no more), ", 0), 0u)
        << ThreadsLine(verbose);
    const RunResult byProcessors = Vssenc(
        {"--overwrite", "--plugin", VSSENC_ONE_THREAD_MODULE, "-o", Path("older.ogg"), Path("in.wav")});
    ASSERT_EQ(byProcessors.status, 0) << byProcessors.err;
    EXPECT_EQ(byProcessors.err.find("note:"), std::string::npos) << byProcessors.err;
}

}  // namespace
}  // namespace vssenc_e2e
