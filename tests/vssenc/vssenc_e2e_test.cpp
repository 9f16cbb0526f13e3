// End-to-end tests of vssenc: the real binary runs on audio files made here
// with libsndfile, and independent tools (ogginfo, oggdec, vorbiscomment,
// ffprobe) judge what it wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <spawn.h>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double Pi = 3.14159265358979323846;

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool HaveTool(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a shell command; its standard output and exit status.
RunResult Shell(const std::string& command)
{
    RunResult r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// One channel's test tone: a frequency and amplitude per channel, so a swapped,
// dropped or mis-scaled channel shows in the decoded signal.
double Tone(int channel, size_t frame, int rate)
{
    const double hz = 220.0 * (1.0 + channel * 0.5);
    const double amplitude = 0.5 - 0.05 * channel;
    return amplitude * std::sin(2.0 * Pi * hz * static_cast<double>(frame) / rate);
}

struct AudioSpec {
    int format;  // container | subformat (| endianness)
    int channels = 2;
    int rate = 44100;
    size_t frames = 44100;
};

void MakeAudio(const std::string& path, const AudioSpec& shape, const std::map<int, std::string>& tags = {})
{
    SF_INFO info{};
    info.format = shape.format;
    info.channels = shape.channels;
    info.samplerate = shape.rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    for (const auto& [id, text] : tags)
        sf_set_string(file, id, text.c_str());
    std::vector<double> block(1024 * static_cast<size_t>(shape.channels));
    for (size_t done = 0; done < shape.frames;) {
        const size_t n = std::min<size_t>(1024, shape.frames - done);
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < shape.channels; ++c)
                block[i * shape.channels + c] = Tone(c, done + i, shape.rate);
        ASSERT_EQ(sf_writef_double(file, block.data(), static_cast<sf_count_t>(n)),
                  static_cast<sf_count_t>(n));
        done += n;
    }
    sf_close(file);
}

struct Decoded {
    int channels = 0, rate = 0;
    std::vector<double> samples;
    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

Decoded ReadAudio(const std::string& path)
{
    Decoded d;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return d;
    d.channels = info.channels;
    d.rate = info.samplerate;
    d.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    d.samples.resize(static_cast<size_t>(sf_readf_double(file, d.samples.data(), info.frames)) *
                     info.channels);
    sf_close(file);
    return d;
}

// Correlation of a decoded channel with the tone that was encoded.
double ChannelCorrelation(const Decoded& d, int channel)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < d.frames(); ++i) {
        const double x = d.samples[i * d.channels + channel];
        const double y = Tone(channel, i, d.rate);
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

class VssencTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vssenc-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs vssenc with args; stdin from stdinPath (default /dev/null); extra
    // environment entries "NAME=value" override the inherited ones.
    RunResult Vssenc(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null",
                     const std::vector<std::string>& env = {}, pid_t* started = nullptr,
                     const std::function<void(pid_t)>& whileRunning = nullptr)
    {
        const std::string outPath = Path(".stdout"), errPath = Path(".stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> argStore{VSSENC_BINARY};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // Leak checks of sanitizer builds skip the encoder library's own leak.
        std::vector<std::string> overrides{std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                                           VSSENC_LSAN_SUPPRESSIONS};
        overrides.insert(overrides.end(), env.begin(), env.end());
        std::vector<std::string> envStore;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool overridden = false;
            for (const std::string& o : overrides)
                overridden = overridden || entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
            if (!overridden)
                envStore.push_back(entry);
        }
        envStore.insert(envStore.end(), overrides.begin(), overrides.end());
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);

        RunResult r;
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, VSSENC_BINARY, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return r;
        if (started != nullptr)
            *started = pid;
        if (whileRunning)
            whileRunning(pid);
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadFile(outPath);
        r.err = ReadFile(errPath);
        ::unlink(outPath.c_str());
        ::unlink(errPath.c_str());
        return r;
    }

    // Names in the test folder, hidden ones (temporary outputs) included.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // ogginfo accepts the file (exit 0, no warnings).
    void ExpectValidOgg(const std::string& path)
    {
        if (!HaveTool("ogginfo"))
            return;
        RunResult info = Shell("ogginfo '" + path + "'");
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
    }

    // Decodes the Ogg file and checks rate, channels, the length (that of the
    // input as libsndfile reads it) and every channel's tone. Beyond two
    // channels ffmpeg decodes, as it restores the WAV channel order; the 5.1
    // LFE channel is band-limited by libvorbis and not compared.
    void ExpectDecodesTo(const std::string& ogg, const AudioSpec& shape, size_t frames)
    {
        const bool multichannel = shape.channels > 2;
        if (!HaveTool(multichannel ? "ffmpeg" : "oggdec"))
            return;
        const std::string wav = ogg + ".decoded.wav";
        RunResult dec =
            Shell(multichannel ? "ffmpeg -v error -y -i '" + ogg + "' -c:a pcm_f32le '" + wav + "'"
                               : "oggdec -Q -o '" + wav + "' '" + ogg + "'");
        ASSERT_EQ(dec.status, 0) << dec.out;
        Decoded d = ReadAudio(wav);
        ::unlink(wav.c_str());
        EXPECT_EQ(d.channels, shape.channels);
        EXPECT_EQ(d.rate, shape.rate);
        EXPECT_EQ(d.frames(), frames);
        for (int c = 0; c < d.channels; ++c)
            if (!(d.channels == 6 && c == 3)) {
                EXPECT_GT(ChannelCorrelation(d, c), 0.95) << "channel " << c;
            }
    }
    void ExpectDecodesTo(const std::string& ogg, const AudioSpec& shape)
    {
        ExpectDecodesTo(ogg, shape, shape.frames);
    }

    std::string Comments(const std::string& ogg) { return Shell("vorbiscomment -l '" + ogg + "'").out; }

    std::string dir_;
};

// ---------------------------------------------------------------------------
// Every container and sample format reaches a reader and decodes to the tones.

struct InputCase {
    const char* name;
    int format;
    int channels;
    int rate;
};

class InputFormats : public VssencTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputFormats, EncodeToValidOggThatDecodesToTheInput)
{
    const InputCase& c = GetParam();
    const AudioSpec shape{c.format, c.channels, c.rate, static_cast<size_t>(c.rate) + 777};
    const std::string input = Path(std::string("in_") + c.name + ".audio");
    MakeAudio(input, shape);
    RunResult r = Vssenc({"-Q", "-q", "5", input});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string ogg = Path(std::string("in_") + c.name + ".ogg");
    ASSERT_TRUE(Exists(ogg));
    ExpectValidOgg(ogg);
    // AIFF pads odd-sized 8-bit data, and libsndfile counts the pad as a frame.
    ExpectDecodesTo(ogg, shape, ReadAudio(input).frames());
}

INSTANTIATE_TEST_SUITE_P(
    Vssenc, InputFormats,
    ::testing::Values(InputCase{"wav_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050},
                      InputCase{"wav_16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
                      InputCase{"wav_24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
                      InputCase{"wav_32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 44100},
                      InputCase{"wav_float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100},
                      InputCase{"wav_double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 32000},
                      InputCase{"wavex_24_6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, 48000},
                      InputCase{"rf64_16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 44100},
                      InputCase{"w64_float", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 3, 44100},
                      InputCase{"aiff_16_big_endian", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100},
                      InputCase{"aiff_s8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, 16000},
                      InputCase{"aiff_float_big_endian", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 44100},
                      InputCase{"flac_16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100},
                      InputCase{"flac_24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 4, 96000},
                      InputCase{"caf_24", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 2, 44100},
                      InputCase{"caf_alaw", SF_FORMAT_CAF | SF_FORMAT_ALAW, 1, 8000}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// Headerless PCM described on the command line, through standard input.
TEST_F(VssencTest, RawInputFromStandardInputInEveryByteOrder)
{
    struct RawCase {
        int subformat;
        int endian;
        std::vector<std::string> options;
    };
    const RawCase cases[] = {
        {SF_FORMAT_PCM_16, SF_ENDIAN_LITTLE, {"-B", "16"}},
        {SF_FORMAT_PCM_16, SF_ENDIAN_BIG, {"-B", "16", "--raw-endianness", "1"}},
        {SF_FORMAT_PCM_24, SF_ENDIAN_LITTLE, {"-B", "24"}},
        {SF_FORMAT_PCM_U8, SF_ENDIAN_LITTLE, {"-B", "8"}},
        {SF_FORMAT_FLOAT, SF_ENDIAN_BIG, {"--raw-float", "--raw-endianness", "1"}},
        {SF_FORMAT_DOUBLE, SF_ENDIAN_LITTLE, {"--raw-float", "-B", "64"}},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.options.front() + " " + c.options.back());
        const AudioSpec shape{SF_FORMAT_RAW | c.subformat | c.endian, 1, 22050, 30000};
        const std::string input = Path("in.raw"), output = Path("raw.ogg");
        MakeAudio(input, shape);
        std::vector<std::string> args{"-Q", "--raw", "-R", "22050", "-C", "1", "-o", output, "-"};
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        RunResult r = Vssenc(args, input);
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectValidOgg(output);
        ExpectDecodesTo(output, shape);
    }
}

TEST_F(VssencTest, WavFromAPipeAndOggToStandardOutput)
{
    const AudioSpec shape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 50000};
    MakeAudio(Path("in.wav"), shape);
    const std::string vssenc = VSSENC_BINARY;
    RunResult r =
        Shell("cat '" + Path("in.wav") + "' | '" + vssenc + "' -Q -o - - > '" + Path("piped.ogg") + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    ExpectValidOgg(Path("piped.ogg"));
    ExpectDecodesTo(Path("piped.ogg"), shape);

    // The RIFF variant must seek back to its header: refused before anything is written.
    RunResult riff = Vssenc({"-f", "wav", "-o", "-", Path("in.wav")});
    EXPECT_EQ(riff.status, 2);
    EXPECT_NE(riff.err.find("cannot go to standard output"), std::string::npos) << riff.err;
    EXPECT_EQ(riff.out, "");
}

// ---------------------------------------------------------------------------
// Output formats and names.

TEST_F(VssencTest, RiffOutputChosenByOptionOrByExtension)
{
    const AudioSpec shape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 40000};
    MakeAudio(Path("song.flac.wav"), shape);  // the default name replaces only the last extension
    MakeAudio(Path("in.aiff"), {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 40000});

    RunResult byOption = Vssenc({"-f", "wav", "-t", "Riff Title", Path("in.aiff")});
    ASSERT_EQ(byOption.status, 0) << byOption.err;
    RunResult byName = Vssenc({"-o", Path("named.WAV"), Path("in.aiff")});
    ASSERT_EQ(byName.status, 0) << byName.err;
    RunResult plain = Vssenc({Path("song.flac.wav")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Exists(Path("song.flac.ogg")));

    for (const std::string& riff : {Path("in.wav"), Path("named.WAV")}) {
        const std::string bytes = ReadFile(riff);
        ASSERT_GT(bytes.size(), 70u) << riff;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "WAVE");
        EXPECT_EQ(bytes.substr(66, 4), "OggS") << "the Ogg stream follows the 66-byte header";
        if (HaveTool("ffprobe")) {
            RunResult probe =
                Shell("ffprobe -v error -show_entries stream=codec_tag_string,channels,sample_rate "
                      "-show_entries format_tags -of default=nw=1 '" +
                      riff + "'");
            EXPECT_NE(probe.out.find("channels=2"), std::string::npos) << probe.out;
            EXPECT_NE(probe.out.find("sample_rate=44100"), std::string::npos) << probe.out;
        }
    }
    if (HaveTool("ffprobe")) {
        RunResult probe = Shell("ffprobe -v error -show_entries format_tags=title -of default=nw=1 '" +
                                Path("in.wav") + "'");
        EXPECT_NE(probe.out.find("Riff Title"), std::string::npos) << probe.out;
    }
}

TEST_F(VssencTest, RefusesToOverwriteItsInput)
{
    MakeAudio(Path("song.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000});
    const std::string before = ReadFile(Path("song.wav"));
    RunResult r = Vssenc({"-f", "wav", Path("song.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would overwrite the input"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("song.wav")), before);
}

// ---------------------------------------------------------------------------
// Tags.

TEST_F(VssencTest, TagsFromOptionsInUtf8)
{
    if (!HaveTool("vorbiscomment"))
        GTEST_SKIP() << "vorbiscomment not installed";
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000});
    RunResult r = Vssenc({"-Q", "-t", "Café Noir", "-a", "Ärtist", "-l", "Album", "-d", "2024-05-01", "-N",
                          "7", "-G", "Jazz", "-c", "first take", "-o", Path("out.ogg"), Path("in.wav")},
                         "/dev/null", {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Comments(Path("out.ogg")), "encoded by=Ogg Vorbis Encoder for Sound Player Tirsel\n"
                                         "title=Café Noir\n"
                                         "artist=Ärtist\n"
                                         "date=2024-05-01\n"
                                         "album=Album\n"
                                         "tracknumber=7\n"
                                         "genre=Jazz\n"
                                         "comment=first take\n");
}

TEST_F(VssencTest, TagsFromInputMetadataWithOptionsOverriding)
{
    if (!HaveTool("vorbiscomment"))
        GTEST_SKIP() << "vorbiscomment not installed";
    const std::map<int, std::string> tags{{SF_STR_TITLE, "Meta Title"},
                                          {SF_STR_ARTIST, "Meta Artist"},
                                          {SF_STR_ALBUM, "Meta Album"},
                                          {SF_STR_COMMENT, "from the file"}};
    MakeAudio(Path("in.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 20000}, tags);
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000}, tags);

    RunResult flac = Vssenc({"-Q", "-a", "Option Artist", "-c", "", Path("in.flac")});
    ASSERT_EQ(flac.status, 0) << flac.err;
    EXPECT_EQ(Comments(Path("in.ogg")), "encoded by=Ogg Vorbis Encoder for Sound Player Tirsel\n"
                                        "title=Meta Title\n"
                                        "artist=Option Artist\n"
                                        "album=Meta Album\n");

    RunResult wav = Vssenc({"-Q", "-o", Path("wav.ogg"), Path("in.wav")});
    ASSERT_EQ(wav.status, 0) << wav.err;
    const std::string comments = Comments(Path("wav.ogg"));
    EXPECT_NE(comments.find("title=Meta Title\n"), std::string::npos) << comments;
    EXPECT_NE(comments.find("artist=Meta Artist\n"), std::string::npos) << comments;
}

TEST_F(VssencTest, TagTheLocaleCannotRepresentIsAnError)
{
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000});
    RunResult r = Vssenc({"-t", "Café", Path("in.wav")}, "/dev/null", {"LC_ALL=C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("in.wav: the title tag contains \"é\""), std::string::npos) << r.err;
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.wav"});
}

// ---------------------------------------------------------------------------
// Settings.

TEST_F(VssencTest, ShowSettingsReportsTheRecordTheOptionsBuild)
{
    struct SettingsCase {
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    const SettingsCase cases[] = {
        {{"-q", "4"}, {"Bitrate:         -1\n", "Quality:         40\n", "Mode:            quality 4.0"}},
        {{"-q", "7.5"}, {"Quality:         75\n"}},
        {{"-q", "-1"}, {"Quality:         -10\n"}},
        {{"-b", "192"}, {"Bitrate:         192\n", "Nominal bitrate: 192.000 kbps"}},
        {{"-b", "128", "-m", "96", "-M", "160", "--hard-limit"},
         {"Flags:           0x7 (coupling, bitrate limit, hard limit)\n", "MinBitrate:      96\n",
          "MaxBitrate:      160\n"}},
        {{"--lowpass", "15000", "--no-coupling"},
         {"Flags:           0x0\n", "Cut-off:         15000 Hz (library default "}},
    };
    for (const SettingsCase& c : cases) {
        std::vector<std::string> args{"--show-settings", "--config-dir", dir_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(r.err.find(line), std::string::npos) << "want " << line << "\n" << r.err;
    }
    // Defaults with no settings file: the library's own cut-off for 160 kbps.
    RunResult defaults = Vssenc({"--show-settings", "--config-dir", dir_});
    EXPECT_NE(defaults.err.find("Bitrate:         160\n"), std::string::npos) << defaults.err;
    EXPECT_NE(defaults.err.find("Nominal bitrate: 160.000 kbps"), std::string::npos) << defaults.err;
    EXPECT_NE(defaults.err.find(" Hz (library default)"), std::string::npos) << defaults.err;

    const std::vector<std::vector<std::string>> refused{{"-q", "4", "-b", "128"},
                                                        {"-q", "11"},
                                                        {"-q", "5", "-M", "200"},
                                                        {"-b", "128", "-m", "200"},
                                                        {"--lowpass", "50000"}};
    for (const auto& options : refused) {
        std::vector<std::string> args{"--show-settings", "--config-dir", dir_};
        args.insert(args.end(), options.begin(), options.end());
        RunResult r = Vssenc(args);
        EXPECT_EQ(r.status, 2) << options.front() << " " << options.back() << ": " << r.err;
    }
}

TEST_F(VssencTest, SettingsFileAndOptionsReachTheEncoder)
{
    if (!HaveTool("ogginfo"))
        GTEST_SKIP() << "ogginfo not installed";
    MakeAudio(Path("stereo.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30000});
    MakeAudio(Path("mono.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 30000});
    WriteFile(Path("Encoder.cfg"), "[VERevezar]\nBitrate=96\n");
    auto nominal = [&](const std::string& ogg) {
        const std::string info = Shell("ogginfo '" + ogg + "'").out;
        const size_t at = info.find("Nominal bitrate: ");
        return at == std::string::npos ? std::string("none")
                                       : info.substr(at + 17, info.find(' ', at + 17) - at - 17);
    };
    ASSERT_EQ(Vssenc({"-Q", "--config-dir", dir_, "-o", Path("file.ogg"), Path("stereo.wav")}).status, 0);
    EXPECT_EQ(nominal(Path("file.ogg")), "96.000000");
    ASSERT_EQ(
        Vssenc({"-Q", "--config-dir", dir_, "-b", "192", "-o", Path("opt.ogg"), Path("stereo.wav")}).status,
        0);
    EXPECT_EQ(nominal(Path("opt.ogg")), "192.000000");
    // The stored bitrate is meant for two channels; the plug-in scales it.
    ASSERT_EQ(
        Vssenc({"-Q", "--config-dir", dir_, "-b", "128", "-o", Path("mono.ogg"), Path("mono.wav")}).status,
        0);
    EXPECT_EQ(nominal(Path("mono.ogg")), "64.000000");
}

// ---------------------------------------------------------------------------
// Failures: a clear message naming the file, nonzero status, nothing left.

TEST_F(VssencTest, BrokenInputsFailWithAMessageAndLeaveNoOutput)
{
    MakeAudio(Path("good.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 200000});
    MakeAudio(Path("good.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 200000});
    const std::string wav = ReadFile(Path("good.wav"));
    const std::string flac = ReadFile(Path("good.flac"));
    WriteFile(Path("garbage.wav"), std::string(4000, 'x'));
    WriteFile(Path("header_cut.wav"), wav.substr(0, 30));
    WriteFile(Path("data_cut.wav"), wav.substr(0, wav.size() / 3));
    WriteFile(Path("stream_cut.flac"), flac.substr(0, flac.size() / 2));
    ::unlink(Path("good.wav").c_str());
    ::unlink(Path("good.flac").c_str());

    struct BrokenCase {
        const char* file;
        const char* message;
    };
    const BrokenCase cases[] = {
        {"missing.wav", "missing.wav: No such file or directory"},
        {"garbage.wav", "garbage.wav: "},
        {"header_cut.wav", "header_cut.wav: "},
        {"data_cut.wav", "data_cut.wav: the file is truncated"},
        {"stream_cut.flac", "stream_cut.flac: "},
    };
    const std::vector<std::string> before = Listing();
    for (const BrokenCase& c : cases) {
        RunResult r = Vssenc({Path(c.file)});
        EXPECT_EQ(r.status, 1) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("vssenc: ") + Path(c.message)), std::string::npos) << r.err;
        EXPECT_EQ(Listing(), before) << c.file << " left something behind";
    }
    // What a truncated file holds can still be had on request.
    RunResult keep = Vssenc({"-Q", "--ignore-length", Path("data_cut.wav")});
    EXPECT_EQ(keep.status, 0) << keep.err;
    ExpectValidOgg(Path("data_cut.ogg"));
}

TEST_F(VssencTest, FailedEncodeLeavesAnExistingOutputUntouched)
{
    MakeAudio(Path("good.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 300000});
    const std::string flac = ReadFile(Path("good.flac"));
    WriteFile(Path("cut.flac"), flac.substr(0, flac.size() * 2 / 3));
    WriteFile(Path("cut.ogg"), "precious");
    RunResult r = Vssenc({Path("cut.flac")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.flac: "), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("cut.ogg")), "precious");
    for (const std::string& name : Listing())
        EXPECT_EQ(name.find(".vssenc-"), std::string::npos) << name;
}

TEST_F(VssencTest, UnwritableOutputIsReportedWithTheSystemsReason)
{
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000});
    WriteFile(Path("plain_file"), "x");
    struct OutputCase {
        std::string output;
        const char* reason;
    };
    const OutputCase cases[] = {
        {Path("plain_file/out.ogg"), "Not a directory"},  // a folder that is a regular file
        {Path("no/such/folder/out.ogg"), "No such file or directory"},
        {"/dev/full", "write failed: No space left on device"},
        {"/proc/vssenc-test.ogg", ""},  // procfs takes no new files, not even from root
    };
    for (const OutputCase& c : cases) {
        RunResult r = Vssenc({"-o", c.output, Path("in.wav")});
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_NE(r.err.find("vssenc: " + c.output + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    EXPECT_FALSE(Exists("/proc/vssenc-test.ogg"));
}

TEST_F(VssencTest, ParallelJobsEncodeTheGoodFilesDespiteABadOne)
{
    const AudioSpec shape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 60000};
    std::vector<std::string> args{"-j", "3"};
    for (int i = 0; i < 5; ++i) {
        MakeAudio(Path("f" + std::to_string(i) + ".wav"), shape);
        args.push_back(Path("f" + std::to_string(i) + ".wav"));
    }
    WriteFile(Path("bad.wav"), "RIFF....WAVEjunk");
    args.insert(args.begin() + 4, Path("bad.wav"));
    RunResult r = Vssenc(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("5 of 6 files encoded; failed: " + Path("bad.wav")), std::string::npos) << r.err;
    for (int i = 0; i < 5; ++i) {
        const std::string ogg = Path("f" + std::to_string(i) + ".ogg");
        ASSERT_TRUE(Exists(ogg)) << ogg;
        ExpectDecodesTo(ogg, shape);
    }
    EXPECT_FALSE(Exists(Path("bad.ogg")));
}

// ---------------------------------------------------------------------------
// Stop by signal.

TEST_F(VssencTest, SignalStopsTheEncodeAndRemovesThePartialOutput)
{
    // Long enough that the encode is still running when the signal comes.
    MakeAudio(Path("long.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 240});
    auto stopWhenStarted = [this](int signal) {
        return [this, signal](pid_t pid) {
            // The hidden temporary output shows that encoding is under way.
            for (int i = 0; i < 500; ++i) {
                bool started = false;
                for (const std::string& name : Listing())
                    started = started || name.find(".vssenc-") != std::string::npos;
                if (started)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(pid, signal);
        };
    };
    const std::vector<std::string> before = Listing();
    RunResult interrupted = Vssenc({Path("long.wav")}, "/dev/null", {}, nullptr, stopWhenStarted(SIGINT));
    EXPECT_EQ(interrupted.status, 128 + SIGINT) << interrupted.err;
    EXPECT_NE(interrupted.err.find("long.wav: stopped; no output written"), std::string::npos)
        << interrupted.err;
    EXPECT_EQ(Listing(), before);

    RunResult terminated = Vssenc({Path("long.wav")}, "/dev/null", {}, nullptr, stopWhenStarted(SIGTERM));
    EXPECT_EQ(terminated.status, 128 + SIGTERM) << terminated.err;
    EXPECT_EQ(Listing(), before);

    RunResult kept =
        Vssenc({"--keep-partial", Path("long.wav")}, "/dev/null", {}, nullptr, stopWhenStarted(SIGINT));
    EXPECT_EQ(kept.status, 128 + SIGINT) << kept.err;
    EXPECT_EQ(ReadFile(Path("long.ogg")).substr(0, 4), "OggS");
}

// ---------------------------------------------------------------------------
// The command line itself.

TEST_F(VssencTest, HelpVersionTestSignalAndUsageErrors)
{
    RunResult help = Vssenc({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vssenc"), std::string::npos) << help.out;
    RunResult version = Vssenc({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.err.find("RIFF Ogg Vorbis File aoTuV beta3"), std::string::npos) << version.err;

    RunResult none = Vssenc({});
    EXPECT_EQ(none.status, 2);
    RunResult unknown = Vssenc({"--bogus", "x.wav"});
    EXPECT_EQ(unknown.status, 2);
    RunResult twoWithOutput = Vssenc({"-o", Path("x.ogg"), "a.wav", "b.wav"});
    EXPECT_EQ(twoWithOutput.status, 2);
    RunResult badPlugin = Vssenc({"--plugin", Path("nothing.vss"), "a.wav"});
    EXPECT_EQ(badPlugin.status, 1);
    EXPECT_NE(badPlugin.err.find("cannot load the plug-in"), std::string::npos) << badPlugin.err;

    RunResult signal = Vssenc({"--test-signal", Path("chord.wav")});
    ASSERT_EQ(signal.status, 0) << signal.err;
    EXPECT_NE(signal.err.find("chord.wav -> " + Path("chord.ogg")), std::string::npos) << signal.err;
    ExpectValidOgg(Path("chord.ogg"));
    if (HaveTool("vorbiscomment")) {
        EXPECT_NE(Comments(Path("chord.ogg")).find("title=vssenc test signal"), std::string::npos);
    }
}

}  // namespace
