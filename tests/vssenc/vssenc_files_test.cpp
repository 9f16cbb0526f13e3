// End-to-end tests of vssenc on real-world files and pipes: outputs that must
// not destroy audio, streams that chain, streaming and truncated inputs,
// signals, long names and pipelines. The inputs come from libsndfile, ffmpeg,
// sox and flac exactly as users make them; ogginfo, oggdec and ffmpeg judge
// the results.
#include "tests/vssenc/vssenc_harness.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <set>

namespace {

using namespace vssenc_e2e;

const AudioSpec Stereo{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 50000};

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

// The vssenc command for a shell, with the leak suppressions of sanitizer builds.
std::string VssencCommand()
{
    return std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + VSSENC_LSAN_SUPPRESSIONS + " " +
           Quoted(VSSENC_BINARY);
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Offset of a chunk's identifier in a RIFF file's bytes.
size_t ChunkAt(const std::string& bytes, const char* id)
{
    for (size_t at = 12; at + 8 <= bytes.size();) {
        if (bytes.compare(at, 4, id) == 0)
            return at;
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        at += 8 + size + (size & 1);
    }
    return std::string::npos;
}

// A vssenc run whose standard input and output are pipes held by the test, to
// feed it as a stalled writer would and to watch what it sends.
class PipedRun {
public:
    PipedRun(const std::vector<std::string>& args, const std::string& errPath)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> store;
        std::vector<char*> argv = VssencArgv(args, &store);
        std::string lsan =
            std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + VSSENC_LSAN_SUPPRESSIONS;
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0)
                envp.push_back(*e);
        envp.push_back(&lsan[0]);
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, VSSENC_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~PipedRun()
    {
        CloseInput();
        if (stdout_ >= 0)
            ::close(stdout_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(30));
        }
    }
    pid_t pid() const { return pid_; }
    int input() const { return stdin_; }
    bool Feed(const std::string& bytes)
    {
        return ::write(stdin_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    void CloseInput()
    {
        if (stdin_ >= 0)
            ::close(stdin_);
        stdin_ = -1;
    }
    // Bytes that came out within the time.
    std::string ReadFor(std::chrono::milliseconds time, size_t enough)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + time;
        while (got.size() < enough && std::chrono::steady_clock::now() < end) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Whether the process ended within the time; its status then.
    bool Wait(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!exited_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

size_t Count(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Never destroy audio: the batch's outputs are checked before anything is encoded.

TEST_F(VssencTest, OutputsThatAreInputsOrSharedAreRefusedBeforeAnyEncode)
{
    MakeAudio(Path("song.wav"), Stereo);
    MakeAudio(Path("song.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 50000});
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("song.wav", Path("link.wav").c_str()), 0);
    const std::string wav = ReadFile(Path("song.wav"));

    struct RefusalCase {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> named;  // each must appear in one message
    };
    const RefusalCase cases[] = {
        {"the flac's RIFF output is the wav input",
         {"-f", "wav", Path("song.wav"), Path("song.flac")},
         {Path("song.flac") + ": the output " + Path("song.wav") + " is the input " + Path("song.wav")}},
        {"two inputs, one output",
         {Path("song.wav"), Path("song.flac")},
         {Path("song.wav") + " and " + Path("song.flac") + " would both be written to " + Path("song.ogg")}},
        {"the same output through ./ and ..",
         {"-f", "ogg", Path("song.wav"), dir_ + "/sub/.././song.flac"},
         {Path("song.wav") + " and " + dir_ + "/sub/.././song.flac would both be written"}},
        {"an output that is a symlink to the input",
         {"-o", Path("link.wav"), Path("song.wav")},
         {Path("song.wav") + ": the output " + Path("link.wav") + " would overwrite the input"}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = Vssenc(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        for (const std::string& text : c.named)
            EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(Path("song.wav")), wav);
        EXPECT_FALSE(Exists(Path("song.ogg")));
    }
    // --overwrite does not make an input replaceable.
    RunResult forced = Vssenc({"--overwrite", "-f", "wav", Path("song.flac"), Path("song.wav")});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(ReadFile(Path("song.wav")), wav);
}

TEST_F(VssencTest, ExistingOutputIsKeptUnlessOverwriteReplacesIt)
{
    MakeAudio(Path("song.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 50000});
    MakeAudio(Path("other.wav"), Stereo);
    // A PCM master beside the FLAC: -f wav must not replace it.
    MakeAudio(Path("song.wav"), Stereo);
    const std::string master = ReadFile(Path("song.wav"));
    RunResult one = Vssenc({"-f", "wav", Path("song.flac")});
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find(Path("song.wav") + " exists; not replaced (--overwrite replaces it)"),
              std::string::npos)
        << one.err;
    EXPECT_EQ(ReadFile(Path("song.wav")), master);

    // In a batch the other files are encoded, and the status and summary say what was kept.
    WriteFile(Path("song.ogg"), "precious");
    RunResult batch = Vssenc({Path("song.flac"), Path("other.wav")});
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find("1 of 2 files encoded; existing outputs kept: " + Path("song.ogg")),
              std::string::npos)
        << batch.err;
    EXPECT_EQ(ReadFile(Path("song.ogg")), "precious");
    ExpectDecodesTo(Path("other.ogg"), Stereo);

    // --overwrite replaces it, keeping its permission bits; through a symlink
    // the target is replaced and the link stays.
    ASSERT_EQ(::chmod(Path("song.ogg").c_str(), 0640), 0);
    ASSERT_EQ(::mkdir(Path("real").c_str(), 0755), 0);
    WriteFile(Path("real/target.ogg"), "old");
    ASSERT_EQ(::chmod(Path("real/target.ogg").c_str(), 0604), 0);
    ASSERT_EQ(::symlink("real/target.ogg", Path("link.ogg").c_str()), 0);
    RunResult forced = Vssenc({"-Q", "--overwrite", Path("song.flac")});
    ASSERT_EQ(forced.status, 0) << forced.err;
    ExpectDecodesTo(Path("song.ogg"), Stereo);
    EXPECT_EQ(ModeOf(Path("song.ogg")), 0640u);
    RunResult linked = Vssenc({"-Q", "--overwrite", "-o", Path("link.ogg"), Path("other.wav")});
    ASSERT_EQ(linked.status, 0) << linked.err;
    struct stat st {};
    ASSERT_EQ(::lstat(Path("link.ogg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ExpectDecodesTo(Path("real/target.ogg"), Stereo);
    EXPECT_EQ(ModeOf(Path("real/target.ogg")), 0604u);
    for (const std::string& name : Listing())
        EXPECT_EQ(name.find(".vssenc-"), std::string::npos) << name;

    RunResult help = Vssenc({"--help"});
    EXPECT_NE(help.out.find("--overwrite"), std::string::npos);
}

TEST_F(VssencTest, OutputThatAppearsDuringTheEncodeIsNotReplaced)
{
    MakeAudio(Path("long.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 120});
    // On one thread, so the encode is still running when the file appears.
    RunResult r =
        Vssenc({"-Q", "--threads", "1", Path("long.wav")}, "/dev/null", {}, nullptr, [this](pid_t pid) {
            for (int i = 0; i < 1000 && !HoldsAnOutputOpen(pid, "long.wav"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            WriteFile(Path("long.ogg"), "written meanwhile");
        });
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(Path("long.ogg") + ": appeared while encoding; not replaced"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(Path("long.ogg")), "written meanwhile");
}

TEST_F(VssencTest, OverwriteRefusesAFileTheUserMayNotWrite)
{
    // A root-owned read-only file in a world-writable folder: renaming over
    // it would succeed, an open for writing would not.
    if (::geteuid() != 0 || !HaveTool("setpriv"))
        GTEST_SKIP() << "needs root to make another user's file";
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups env ";
    if (Shell(asNobody + VssencCommand() + " --version").status != 0)
        GTEST_SKIP() << "the build folder is not reachable for user nobody";
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    MakeAudio(Path("in.wav"), Stereo);
    WriteFile(Path("in.ogg"), "root's");
    ASSERT_EQ(::chmod(Path("in.ogg").c_str(), 0444), 0);
    RunResult r = Shell(asNobody + VssencCommand() + " --overwrite " + Quoted(Path("in.wav")));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(Path("in.ogg") + ": cannot replace it: Permission denied"), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(Path("in.ogg")), "root's");
    struct stat st {};
    ASSERT_EQ(::stat(Path("in.ogg").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

// ---------------------------------------------------------------------------
// A batch's streams have distinct serial numbers, so concatenated outputs are a
// chained Ogg file that decodes into every track.

TEST_F(VssencTest, BatchStreamsChainIntoOneFileOfAllTracks)
{
    if (!HaveTool("ogginfo"))
        GTEST_SKIP() << "needs ogginfo";
    constexpr int Files = 10;
    std::vector<std::string> args{"-Q", "-j", "15"};
    size_t totalFrames = 0;
    for (int i = 0; i < Files; ++i) {
        const size_t frames = 8000 + 1000 * static_cast<size_t>(i);
        MakeAudio(Path("t" + std::to_string(i) + ".wav"),
                  {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, frames});
        args.push_back(Path("t" + std::to_string(i) + ".wav"));
        totalFrames += frames;
    }
    RunResult r = Vssenc(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> serials;
    std::string chain;
    for (int i = 0; i < Files; ++i) {
        const std::string ogg = Path("t" + std::to_string(i) + ".ogg");
        const std::string info = Shell("ogginfo " + Quoted(ogg)).out;
        const size_t at = info.find("serial: ");
        ASSERT_NE(at, std::string::npos) << info;
        serials.insert(info.substr(at + 8, 8));
        chain += ReadFile(ogg);
    }
    EXPECT_EQ(serials.size(), static_cast<size_t>(Files)) << "serial numbers repeat within the batch";
    WriteFile(Path("chain.ogg"), chain);
    // ogginfo walks the chain link by link: each link has its track's length.
    // ffmpeg decodes every link; it pads at link edges, so its count is only
    // a lower bound (oggdec 1.4.2 drops the first link of any chained file,
    // oggenc's too, and cannot judge).
    const std::string info = Shell("ogginfo " + Quoted(Path("chain.ogg"))).out;
    EXPECT_EQ(Count(info, "New logical stream"), static_cast<size_t>(Files)) << info;
    std::vector<double> lengths;
    for (size_t at = info.find("Playback length: "); at != std::string::npos;
         at = info.find("Playback length: ", at + 1)) {
        int minutes = 0;
        double seconds = 0;
        if (std::sscanf(info.c_str() + at + 17, "%dm:%lfs", &minutes, &seconds) == 2)
            lengths.push_back(minutes * 60 + seconds);
    }
    ASSERT_EQ(lengths.size(), static_cast<size_t>(Files)) << info;
    for (int i = 0; i < Files; ++i)
        EXPECT_NEAR(lengths[i], (8000 + 1000 * i) / 44100.0, 0.0015) << "link " << i;
    if (HaveTool("ffmpeg")) {
        RunResult dec = Shell("ffmpeg -v error -i " + Quoted(Path("chain.ogg")) + " -c:a pcm_s16le " +
                              Quoted(Path("chain.wav")));
        ASSERT_EQ(dec.status, 0) << dec.out;
        EXPECT_GE(ReadAudio(Path("chain.wav")).frames(), totalFrames);
    }
}

// ---------------------------------------------------------------------------
// Inputs from pipes, in the forms other tools write them.

TEST_F(VssencTest, StreamingPipesInEveryFormatAreReadToTheEnd)
{
    for (const char* tool : {"ffmpeg", "sox", "flac"})
        if (!HaveTool(tool))
            GTEST_SKIP() << "needs " << tool;
    MakeAudio(Path("x.wav"), Stereo);
    MakeAudio(Path("x.caf"), {SF_FORMAT_CAF | SF_FORMAT_PCM_24, 2, 44100, 50000});
    const std::string x = Quoted(Path("x.wav"));
    // sox from raw input on a pipe knows no length and writes its placeholders.
    const std::string unknownLength = "sox " + x + " -t raw - | sox -t raw -r 44100 -c 2 -b 16 -e signed - ";
    struct PipeCase {
        const char* what;
        std::string producer;
    };
    const PipeCase cases[] = {
        {"ffmpeg WAV (sizes 0xFFFFFFFF)", "ffmpeg -v error -i " + x + " -f wav -"},
        {"ffmpeg AIFF (sizes 0)", "ffmpeg -v error -i " + x + " -f aiff -"},
        {"ffmpeg W64 (size all ones)", "ffmpeg -v error -i " + x + " -f w64 -"},
        {"ffmpeg RF64", "ffmpeg -v error -i " + x + " -f wav -rf64 always -"},
        {"sox WAV (sizes 0x7FFFF000)", unknownLength + "-t wav - 2>/dev/null"},
        {"sox AIFF (SSND 0x7F000008)", unknownLength + "-t aiff - 2>/dev/null"},
        {"sox WAV with true sizes", "sox " + x + " -t wav -"},
        {"sox AIFF with true sizes", "sox " + x + " -t aiff -"},
        {"flac -c", "flac -s -c " + x + " 2>/dev/null"},
        {"sox FLAC", "sox " + x + " -t flac -"},
        {"CAF", "cat " + Quoted(Path("x.caf"))},
        // The audio chunk's size is -1: it runs to the end.
        {"ffmpeg CAF (16-bit big-endian)", "ffmpeg -v error -i " + x + " -f caf -"},
        {"ffmpeg CAF (24-bit little-endian)", "ffmpeg -v error -i " + x + " -c:a pcm_s24le -f caf -"},
        {"ffmpeg CAF (32-bit float)", "ffmpeg -v error -i " + x + " -c:a pcm_f32le -f caf -"},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(Path("out.ogg").c_str());
        RunResult r =
            Shell(c.producer + " | " + VssencCommand() + " -Q -o " + Quoted(Path("out.ogg")) + " -");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        ExpectValidOgg(Path("out.ogg"));
        ExpectDecodesTo(Path("out.ogg"), Stereo);
    }
    // ffmpeg's CAF saved to a file keeps the size -1.
    ASSERT_EQ(Shell("ffmpeg -v error -i " + x + " -f caf - > " + Quoted(Path("saved.caf"))).status, 0);
    RunResult saved = Vssenc({"-Q", "-o", Path("saved.ogg"), Path("saved.caf")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ExpectDecodesTo(Path("saved.ogg"), Stereo);
    // MPEG gives its length only as an estimate: no promise to hold it to.
    RunResult mp3 = Shell("ffmpeg -v error -i " + x + " -f mp3 - | " + VssencCommand() + " -Q -o " +
                          Quoted(Path("mp3.ogg")) + " -");
    EXPECT_EQ(mp3.status, 0) << mp3.out;
    ExpectValidOgg(Path("mp3.ogg"));
    // A stream with true sizes that stops early is still cut short.
    RunResult cut = Shell("sox " + x + " -t wav - | head -c 100000 | " + VssencCommand() + " -Q -o " +
                          Quoted(Path("cut.ogg")) + " -");
    EXPECT_EQ(cut.status, 1) << cut.out;
    EXPECT_NE(cut.out.find("standard input: the input ended after 24989 of 50000 frames"), std::string::npos)
        << cut.out;
    EXPECT_FALSE(Exists(Path("cut.ogg")));
}

// Headers that promise more than a pipe brings: vssenc ends with the reason as
// soon as the input has ended, whether the writer closes at once or after
// vssenc has read the header, and keeps no more than it read.
TEST_F(VssencTest, PipeShortOfItsHeaderEndsWithAClearError)
{
    // A RIFF file cut right after the identifier of its LIST chunk.
    const std::string cutList("RIFF\xb2\x0c\0\0WAVELIST", 16);
    // G.721 ADPCM, mono, whose data chunk claims 822083584 bytes and holds 9.
    const std::string g721 = std::string("RIFF\xa4\x0c\0\0WAVEfmt \x10\0\0\0"
                                         "\x40\0\x01\0\x02\x1f\0\0\0\x7d\0\0\x04\0\x10\0"
                                         "data\0\0\0\x31",
                                         44) +
                             std::string("\0\0\x0c\x0b\0\0\x01\xc0\x31", 9);
    const std::string noData = "standard input: Error in WAV file. No 'data' chunk marker";
    const std::string sizeShort = "standard input: the input is truncated: the header promises 822083584 "
                                  "bytes of audio, the input holds 9";
    struct ShortCase {
        const char* what;
        std::string bytes;
        bool closeLater;                    // the writer stays open until vssenc has read the header
        std::vector<std::string> expected;  // one of these
    };
    const ShortCase cases[] = {
        {"cut LIST chunk", cutList, false, {noData}},
        {"cut LIST chunk, late close", cutList, true, {noData}},
        {"G.721 far short of its size", g721, false, {sizeShort}},
        {"G.721 far short of its size, late close",
         g721,
         true,
         {"standard input: the input ended after 1024 of 1644167280 frames the header promises", sizeShort}},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(Path("out.ogg").c_str());
        // The run is killed when it outlives the wait (PipedRun's destructor).
        PipedRun run({"-Q", "-o", Path("out.ogg"), "-"}, Path("err.txt"));
        ASSERT_GT(run.pid(), 0);
        ASSERT_TRUE(run.Feed(c.bytes));
        if (c.closeLater) {
            // Until vssenc has taken the bytes, and then waits for more.
            int queued = 1;
            for (int i = 0; i < 1000 && ::ioctl(run.input(), FIONREAD, &queued) == 0 && queued > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        run.CloseInput();
        ASSERT_TRUE(run.Wait(std::chrono::seconds(30))) << "vssenc did not end after its input ended";
        EXPECT_EQ(run.status(), 1);
        const std::string err = ReadFile(Path("err.txt"));
        bool said = false;
        for (const std::string& e : c.expected)
            said = said || err.find(e) != std::string::npos;
        EXPECT_TRUE(said) << err;
        EXPECT_FALSE(Exists(Path("out.ogg")));
    }
}

// A FLAC the decoder loses its way in is damaged input, as flac -t says,
// also where every frame STREAMINFO promises still came: refused by path and
// by pipe, with nothing written.
TEST_F(VssencTest, DamagedFlacIsRefusedAsFlacRefusesIt)
{
    if (!HaveTool("flac"))
        GTEST_SKIP() << "flac not installed";
    MakeAudio(Path("whole.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 100000});
    const std::string whole = ReadFile(Path("whole.flac"));
    std::string flipped = whole;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0xFF);
    struct DamageCase {
        const char* name;
        std::string bytes;
    };
    const DamageCase cases[] = {
        {"junk.flac", whole + std::string(3000, '\x5A')},
        {"flipped.flac", flipped},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), c.bytes);
        EXPECT_EQ(Shell("flac -s -t " + Quoted(Path(c.name))).status, 1);
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(pipe ? "pipe" : "path");
            ::unlink(Path("out.ogg").c_str());
            const RunResult r = Shell(pipe ? "cat " + Quoted(Path(c.name)) + " | " + VssencCommand() +
                                                 " -Q -o " + Quoted(Path("out.ogg")) + " -"
                                           : VssencCommand() + " -Q -o " + Quoted(Path("out.ogg")) + " " +
                                                 Quoted(Path(c.name)));
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("damaged"), std::string::npos) << r.out;
            EXPECT_FALSE(Exists(Path("out.ogg")));
        }
    }
}

// ---------------------------------------------------------------------------
// Truncated files in every container: refused, or encoded as far as they go
// with --ignore-length and a warning.

TEST_F(VssencTest, TruncatedInputIsRefusedInEveryContainer)
{
    struct TruncCase {
        const char* name;
        int format;
    };
    const TruncCase cases[] = {
        {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, {"cut.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    constexpr size_t Frames = 100000;
    for (const TruncCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Path(c.name);
        const std::string whole = Path(std::string("whole_") + c.name);
        MakeAudio(whole, {c.format, 2, 44100, Frames});
        const std::string bytes = ReadFile(whole);
        WriteFile(input, bytes.substr(0, bytes.size() * 6 / 10));
        const std::string ogg = input.substr(0, input.rfind('.')) + ".ogg";

        RunResult refused = Vssenc({"-Q", input});
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find(input + ": "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("truncated"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--ignore-length"), std::string::npos) << refused.err;
        EXPECT_FALSE(Exists(ogg));

        RunResult kept = Vssenc({"-Q", "--ignore-length", input});
        EXPECT_EQ(kept.status, 0) << kept.err;
        EXPECT_NE(kept.err.find(input + ": warning: "), std::string::npos) << kept.err;
        ExpectValidOgg(ogg);
        const size_t held = ReadAudio(input).frames();
        EXPECT_GT(held, Frames / 2);
        ExpectDecodesTo(ogg, {c.format, 2, 44100, held}, held);
        ::unlink(ogg.c_str());
        ::unlink(whole.c_str());
    }
}

TEST_F(VssencTest, ZeroSizeDataChunkWithAudioAfterIt)
{
    MakeAudio(Path("zero.wav"), Stereo);
    std::string bytes = ReadFile(Path("zero.wav"));
    const size_t data = ChunkAt(bytes, "data");
    ASSERT_NE(data, std::string::npos);
    bytes.replace(data + 4, 4, std::string(4, '\0'));
    WriteFile(Path("zero.wav"), bytes);

    RunResult refused = Vssenc({"-Q", Path("zero.wav")});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(
        refused.err.find(Path("zero.wav") + ": the header gives the audio a size of 0, but 200000 bytes"),
        std::string::npos)
        << refused.err;
    EXPECT_FALSE(Exists(Path("zero.ogg")));

    RunResult read = Vssenc({"-Q", "--ignore-length", Path("zero.wav")});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.err.find(Path("zero.wav") + ": warning: "), std::string::npos) << read.err;
    ExpectDecodesTo(Path("zero.ogg"), Stereo);

    // A file that really holds no audio, with a chunk after its empty data chunk, is no error.
    MakeAudio(Path("empty.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0},
              {{SF_STR_TITLE, "nothing"}});
    ASSERT_NE(ChunkAt(ReadFile(Path("empty.wav")), "LIST"), std::string::npos);
    RunResult empty = Vssenc({"-Q", Path("empty.wav")});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(ReadFile(Path("empty.ogg")).substr(0, 4), "OggS");
}

// ---------------------------------------------------------------------------
// Signals.

TEST_F(VssencTest, EveryTerminationSignalStopsAndLeavesNoTemporaryFile)
{
    MakeAudio(Path("long.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 240});
    const std::vector<std::string> before = Listing();
    // A second signal ends vssenc at once by that signal, if the first has not ended it yet.
    for (const std::vector<int>& signals : std::vector<std::vector<int>>{
             {SIGHUP}, {SIGUSR1}, {SIGALRM}, {SIGQUIT}, {SIGINT, SIGINT}, {SIGTERM, SIGUSR2}}) {
        SCOPED_TRACE(strsignal(signals.front()) + std::string(signals.size() > 1 ? " and another" : ""));
        // On one thread, so the encode is still running when the signals come.
        RunResult r =
            Vssenc({"-Q", "--threads", "1", Path("long.wav")}, "/dev/null", {}, nullptr, [&](pid_t pid) {
                for (int i = 0; i < 1000 && !HoldsAnOutputOpen(pid, "long.wav"); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                for (int s : signals) {
                    ::kill(pid, s);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        EXPECT_TRUE(r.status == 128 + signals.front() || r.status == 128 + signals.back())
            << r.status << r.err;
        EXPECT_EQ(Listing(), before);
    }
}

TEST_F(VssencTest, StopSignalInterruptsAReadWaitingOnAPipe)
{
    // The header promises 30 s; the writer sends a second of audio and stalls.
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 30});
    const std::string wav = ReadFile(Path("in.wav"));
    PipedRun run({"-Q", "-o", Path("out.ogg"), "-"}, Path("err.txt"));
    ASSERT_GT(run.pid(), 0);
    ASSERT_TRUE(run.Feed(wav.substr(0, 44 + 44100 * 4)));
    for (int i = 0; i < 500 && !HoldsAnOutputOpen(run.pid(), "err.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(run.pid(), SIGINT);
    const bool ended = run.Wait(std::chrono::seconds(10));
    EXPECT_TRUE(ended) << "a read on the stalled pipe kept vssenc waiting after Ctrl-C";
    run.CloseInput();
    ASSERT_TRUE(run.Wait(std::chrono::seconds(60)));
    EXPECT_EQ(run.status(), 128 + SIGINT);
    EXPECT_NE(ReadFile(Path("err.txt")).find("standard input: stopped; no output written"), std::string::npos)
        << ReadFile(Path("err.txt"));
    EXPECT_FALSE(Exists(Path("out.ogg")));
}

// ---------------------------------------------------------------------------
// Names and pipelines.

TEST_F(VssencTest, OutputNamesUpToTheSystemLimitWork)
{
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 5000});
    for (size_t length : {241u, 248u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".ogg";
        RunResult r = Vssenc({"-Q", "-o", Path(name), Path("in.wav")});
        EXPECT_EQ(r.status, 0) << r.err;
        ExpectValidOgg(Path(name));
        ::unlink(Path(name).c_str());
    }
    // The name derived from an input of the same length.
    const std::string stem(251, 'w');
    MakeAudio(Path(stem + ".wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 5000});
    RunResult derived = Vssenc({"-Q", Path(stem + ".wav")});
    EXPECT_EQ(derived.status, 0) << derived.err;
    ExpectValidOgg(Path(stem + ".ogg"));
}

TEST_F(VssencTest, StandardOutputPipeGetsPagesAsTheyComeAndAClosedPipeEndsQuietly)
{
    // A live source: 10 s of audio written, then the writer waits. The pages
    // of those seconds reach the reader while the input is still open.
    MakeAudio(Path("live.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 60});
    const std::string live = ReadFile(Path("live.wav"));
    {
        PipedRun run({"-Q", "-q", "3", "-o", "-", "-"}, Path("err.txt"));
        ASSERT_GT(run.pid(), 0);
        ASSERT_TRUE(run.Feed(live.substr(0, 44 + 44100 * 4 * 10)));
        // The pages carry their end in granule positions (frames): read until
        // one says 5 s, or give up after 20 s.
        std::string got;
        int64_t reached = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reached < 44100 * 5 && std::chrono::steady_clock::now() < end) {
            got += run.ReadFor(std::chrono::milliseconds(100), SIZE_MAX);
            for (size_t at = got.find("OggS"); at != std::string::npos && at + 14 <= got.size();
                 at = got.find("OggS", at + 1)) {
                int64_t granule = 0;
                std::memcpy(&granule, got.data() + at + 6, 8);
                reached = std::max(reached, granule);
            }
        }
        EXPECT_EQ(got.substr(0, 4), "OggS");
        EXPECT_GE(reached, 44100 * 5) << "the pages of the first seconds were held back";
        run.CloseInput();
        run.ReadFor(std::chrono::seconds(30), SIZE_MAX);
        ASSERT_TRUE(run.Wait(std::chrono::seconds(30)));
        EXPECT_EQ(run.status(), 1) << "the input ended before its header's length";
    }

    // A reader that has enough ends vssenc as it ends other filters: quietly, by SIGPIPE.
    if (!HaveTool("bash") || !HaveTool("head"))
        return;
    RunResult r =
        Shell("bash -c " + Quoted(VssencCommand() + " -o - " + Path("live.wav") + " 2>" + Path("err.txt") +
                                  " | head -c 1000 >/dev/null; echo status ${PIPESTATUS[0]}"));
    EXPECT_NE(r.out.find("status " + std::to_string(128 + SIGPIPE)), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(Path("err.txt")), "");
}

// ---------------------------------------------------------------------------
// Smaller things said out loud.

TEST_F(VssencTest, FormatAgainstTheOutputNameAndPartialRawFramesAreWarned)
{
    MakeAudio(Path("in.wav"), Stereo);
    RunResult contradiction = Vssenc({"-Q", "-f", "wav", "-o", Path("x.ogg"), Path("in.wav")});
    ASSERT_EQ(contradiction.status, 0) << contradiction.err;
    EXPECT_NE(contradiction.err.find(Path("x.ogg") + ": warning: -f wav writes"), std::string::npos)
        << contradiction.err;
    EXPECT_EQ(ReadFile(Path("x.ogg")).substr(0, 4), "RIFF");
    // The extension alone chooses the format, without a word.
    RunResult byName = Vssenc({"-Q", "-o", Path("y.wav"), Path("in.wav")});
    EXPECT_EQ(byName.status, 0);
    EXPECT_EQ(byName.err, "");
    EXPECT_EQ(ReadFile(Path("y.wav")).substr(0, 4), "RIFF");

    // 16-bit stereo raw data of 4 * 1000 + 3 bytes: three bytes are no frame.
    WriteFile(Path("odd.pcm"), ReadFile(Path("in.wav")).substr(44, 4003));
    const std::vector<std::string> raw{"-Q", "--overwrite", "--raw", "-R",           "44100",
                                       "-C", "2",           "-o",    Path("odd.ogg")};
    for (const std::string& source : {Path("odd.pcm"), std::string("-")}) {
        SCOPED_TRACE(source);
        std::vector<std::string> args = raw;
        args.push_back(source);
        RunResult r = Vssenc(args, source == "-" ? Path("odd.pcm") : "/dev/null");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("the last 3 bytes do not make a whole frame (4 bytes) and were dropped"),
                  std::string::npos)
            << r.err;
        ExpectDecodesTo(Path("odd.ogg"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1000});
    }
}

}  // namespace
