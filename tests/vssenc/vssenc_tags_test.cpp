// End-to-end tests of vssenc's defaults, bitrates, tags and terminal output:
// the default mode without a settings file, whole-file bitrates, settings
// folder checks, tags in every locale, the completed comment header and the
// progress line's width. Outside tools (ogginfo, oggenc, oggdec,
// vorbiscomment, metaflac, iconv, ffprobe) give the expected values.
#include "tests/vssenc/vssenc_harness.h"

#include <pty.h>
#include <sys/ioctl.h>

namespace {

using namespace vssenc_e2e;

// vssenc run on a pseudo-terminal of the given width, as a user at a
// terminal runs it (TERM=xterm, no NO_COLOR, unless env "NAME=value" entries
// say otherwise); onOutput sees everything read so far and may resize the
// terminal through the master descriptor. Returns what vssenc drew, with
// *status its wait status.
std::string
RunOnTerminal(unsigned short columns, const std::vector<std::string>& args, int* status,
              const std::function<void(int master, pid_t pid, const std::string& output)>& onOutput = {},
              const std::vector<std::string>& env = {})
{
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = 24;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return {};
    if (pid == 0) {
        std::vector<std::string> store;
        std::vector<char*> argv = VssencArgv(args, &store);
        ::setenv("LSAN_OPTIONS", (std::string("suppressions=") + VSSENC_LSAN_SUPPRESSIONS).c_str(), 1);
        ::setenv("TERM", "xterm", 1);
        ::unsetenv("NO_COLOR");
        for (const std::string& entry : env)
            ::setenv(entry.substr(0, entry.find('=')).c_str(), entry.substr(entry.find('=') + 1).c_str(), 1);
        ::execv(VSSENC_BINARY, argv.data());
        ::_exit(127);
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
        if (onOutput)
            onOutput(master, pid, output);
    }
    ::close(master);
    ::waitpid(pid, status, 0);
    return output;
}

// The status lines in what vssenc drew on a terminal, each drawn as "\r" +
// text + "\033[K", with where it starts in the output.
std::vector<std::pair<size_t, std::string>> StatusLines(const std::string& output)
{
    std::vector<std::pair<size_t, std::string>> lines;
    for (size_t at = output.find('\r'); at != std::string::npos; at = output.find('\r', at + 1)) {
        const size_t end = output.find("\033[K", at);
        if (end == std::string::npos)
            break;
        const std::string line = output.substr(at + 1, end - at - 1);
        if (!line.empty() && line.find('\n') == std::string::npos)
            lines.emplace_back(at, line);
    }
    return lines;
}

std::string DecodeRaw(const std::string& ogg)
{
    const std::string raw = ogg + ".raw";
    Shell("oggdec -Q -R -o '" + raw + "' '" + ogg + "'");
    std::string pcm = ReadFile(raw);
    ::unlink(raw.c_str());
    return pcm;
}

std::string Quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class VssencTagsTest : public VssencTest {
protected:
    // ISO-8859-1 and Shift-JIS locales compiled into a folder of their own,
    // so the system's locale set stays as it is.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/vssenc-e2e-locales-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        localeDir_ = pattern;
        Shell("localedef -f ISO-8859-1 -i en_US '" + localeDir_ + "/en_US.ISO-8859-1'");
        Shell("localedef -f SHIFT_JIS -i ja_JP '" + localeDir_ + "/ja_JP.SJIS'");
    }
    static void TearDownTestSuite()
    {
        if (!localeDir_.empty())
            Shell("rm -rf '" + localeDir_ + "'");
    }
    static bool HaveLocale(const std::string& name) { return Exists(localeDir_ + "/" + name); }

    static std::string localeDir_;
};

std::string VssencTagsTest::localeDir_;

const AudioSpec Stereo{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100};

// ---------------------------------------------------------------------------
// Without a settings file and without -q or -b, vssenc encodes as oggenc does
// by default (quality 3), at every rate; a settings file still rules.

TEST_F(VssencTagsTest, DefaultModeWithoutSettingsFileIsOggencsQualityThree)
{
    if (!HaveTool("ogginfo") || !HaveTool("oggenc"))
        GTEST_SKIP() << "vorbis-tools not installed";
    MakeAudio(Path("in.wav"), Stereo);
    ASSERT_EQ(Vssenc({"-Q", "--config-dir", dir_, "-o", Path("vssenc.ogg"), Path("in.wav")}).status, 0);
    ASSERT_EQ(Shell("oggenc -Q -o '" + Path("oggenc.ogg") + "' '" + Path("in.wav") + "'").status, 0);
    for (const char* field : {"Nominal bitrate", "Upper bitrate", "Lower bitrate"})
        EXPECT_EQ(OgginfoField(Path("vssenc.ogg"), field), OgginfoField(Path("oggenc.ogg"), field)) << field;
    EXPECT_EQ(OgginfoField(Path("vssenc.ogg"), "Nominal bitrate"), "112.000000 kb/s");

    // The rates the old managed default failed at.
    for (const AudioSpec& shape : {AudioSpec{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000},
                                   AudioSpec{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 96000, 20000},
                                   AudioSpec{SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6, 192000, 20000}}) {
        SCOPED_TRACE(shape.rate);
        MakeAudio(Path("rate.wav"), shape);
        RunResult r = Vssenc({"--overwrite", "-o", Path("rate.ogg"), Path("rate.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("(quality 3.0)"), std::string::npos) << r.err;
        ExpectValidOgg(Path("rate.ogg"));
    }

    // A settings file beside the module rules when there is one.
    Shell("mkdir '" + Path("module") + "' && cp '" +
          std::string(VSSENC_BINARY).substr(0, std::string(VSSENC_BINARY).rfind('/')) + "/ZuZuvezi.vss' '" +
          Path("module") + "/'");
    WriteFile(Path("module/Encoder.cfg"), "[VERevezar]\nBitrate=96\n");
    RunResult beside =
        Vssenc({"-Q", "--plugin", Path("module/ZuZuvezi.vss"), "-o", Path("beside.ogg"), Path("in.wav")});
    ASSERT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(OgginfoField(Path("beside.ogg"), "Nominal bitrate"), "96.000000 kb/s");
}

// A managed configuration the library refuses: the message names what it
// accepts (the edges agree with oggenc's, on the same library) and suggests -q.
TEST_F(VssencTagsTest, RefusedManagedModeSaysWhatTheLibraryAccepts)
{
    MakeAudio(Path("hi.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 96000, 20000});
    RunResult rate = Vssenc({"-b", "160", Path("hi.wav")});
    EXPECT_EQ(rate.status, 1);
    EXPECT_NE(rate.err.find("no managed-bitrate mode for 2 channels at 96000 Hz"), std::string::npos)
        << rate.err;
    EXPECT_NE(rate.err.find("44100, 48000 Hz"), std::string::npos) << rate.err;
    EXPECT_NE(rate.err.find("-q 3"), std::string::npos) << rate.err;
    EXPECT_FALSE(Exists(Path("hi.ogg")));

    // Mono: the message counts one channel.
    MakeAudio(Path("mono.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 96000, 20000});
    RunResult mono = Vssenc({"-b", "64", Path("mono.wav")});
    EXPECT_EQ(mono.status, 1);
    EXPECT_NE(mono.err.find("for 1 channel at 96000 Hz"), std::string::npos) << mono.err;
    EXPECT_EQ(mono.err.find("1 channels"), std::string::npos) << mono.err;

    // A rate libvorbis encodes in no mode: the message points to --resample, which works.
    MakeAudio(Path("384k.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 384000, 20000});
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-q", "3"}, {"-b", "128"}}) {
        SCOPED_TRACE(mode[0]);
        const RunResult refused = Vssenc({mode[0], mode[1], Path("384k.wav")});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("384000 Hz"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--resample 96000"), std::string::npos) << refused.err;
        EXPECT_FALSE(Exists(Path("384k.ogg")));
    }
    const RunResult resampled = Vssenc({"-Q", "--resample", "96000", Path("384k.wav")});
    EXPECT_EQ(resampled.status, 0) << resampled.err;
    if (HaveTool("ogginfo")) {
        EXPECT_EQ(OgginfoField(Path("384k.ogg"), "Rate"), "96000");
    }

    MakeAudio(Path("cd.wav"), Stereo);
    RunResult high = Vssenc({"-b", "1000", Path("cd.wav")});
    EXPECT_EQ(high.status, 1);
    int low = 0, top = 0;
    const size_t at = high.err.find("accepts ");
    ASSERT_NE(at, std::string::npos) << high.err;
    ASSERT_EQ(
        std::sscanf(high.err.c_str() + at, "accepts %d to %d kbps for 2 channels at 44100 Hz", &low, &top), 2)
        << high.err;
    EXPECT_NE(high.err.find("-q 3"), std::string::npos) << high.err;
    if (HaveTool("oggenc")) {
        auto oggenc = [&](int kbps) {
            return Shell("oggenc -Q --managed -b " + std::to_string(kbps) + " -o '" + Path("o.ogg") + "' '" +
                         Path("cd.wav") + "'")
                .status;
        };
        EXPECT_EQ(oggenc(low), 0);
        EXPECT_NE(oggenc(low - 1), 0);
        EXPECT_EQ(oggenc(top), 0);
        EXPECT_NE(oggenc(top + 1), 0);
    }
}

// ---------------------------------------------------------------------------
// -b, -m and -M are kbps for the whole file: ogginfo reports what was asked.

TEST_F(VssencTagsTest, BitratesAreForTheWholeFileWhateverItsChannelCount)
{
    if (!HaveTool("ogginfo"))
        GTEST_SKIP() << "ogginfo not installed";
    struct BitrateCase {
        int channels;
        std::vector<std::string> options;
        const char *nominal, *upper, *lower;
    };
    const BitrateCase cases[] = {
        {1, {"-b", "128"}, "128.000000 kb/s", "not set", "not set"},
        {2, {"-b", "128"}, "128.000000 kb/s", "not set", "not set"},
        {1, {"-b", "64", "-m", "48", "-M", "96"}, "64.000000 kb/s", "96.000000 kb/s", "48.000000 kb/s"},
        {6, {"-b", "192", "-M", "200"}, "192.000000 kb/s", "200.000000 kb/s", "48.000000 kb/s"},
        {6,
         {"-b", "240", "-m", "200", "-M", "300", "--hard-limit"},
         "240.000000 kb/s",
         "300.000000 kb/s",
         "200.000000 kb/s"},
    };
    for (const BitrateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + c.options[1] + " kbps");
        MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.channels, 44100, 30000});
        std::vector<std::string> args{"-Q", "--overwrite", "--config-dir", dir_, "-o", Path("out.ogg")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path("in.wav"));
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(OgginfoField(Path("out.ogg"), "Nominal bitrate"), c.nominal);
        EXPECT_EQ(OgginfoField(Path("out.ogg"), "Upper bitrate"), c.upper);
        EXPECT_EQ(OgginfoField(Path("out.ogg"), "Lower bitrate"), c.lower);
    }

    // Limits that contradict the nominal bitrate are refused, not widened.
    MakeAudio(Path("six.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 30000});
    RunResult contradict = Vssenc({"--config-dir", dir_, "-b", "128", "-M", "100", Path("six.wav")});
    EXPECT_EQ(contradict.status, 2) << contradict.err;
    // The settings file's 160 kbps per channel pair is 480 kbps for 6 channels: above -M 200.
    WriteFile(Path("Encoder.cfg"), "[VERevezar]\nBitrate=160\n");
    RunResult scaled = Vssenc({"--config-dir", dir_, "-M", "200", Path("six.wav")});
    EXPECT_EQ(scaled.status, 1) << scaled.err;
    EXPECT_NE(scaled.err.find("do not enclose the nominal bitrate of 480 kbps for 6 channels"),
              std::string::npos)
        << scaled.err;
    EXPECT_FALSE(Exists(Path("six.ogg")));
}

// The summary's average is the audio's, as ogginfo reports it: the header
// with a large cover picture does not count, in the plain and the ReplayGain
// path (which writes the output again) alike.
TEST_F(VssencTagsTest, SummaryAverageIsTheAudiosBitrateAsOgginfoReportsIt)
{
    if (!HaveTool("ogginfo") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "ogginfo or ffmpeg not installed";
    MakeAudio(Path("in.wav"), Stereo);
    // Noise does not compress: a picture of some 500 kB.
    ASSERT_EQ(Shell("ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 400x400 -i /dev/urandom -frames:v 1 '" +
                    Path("cover.png") + "'")
                  .status,
              0);
    ASSERT_GT(ReadFile(Path("cover.png")).size(), 300000u);
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--replaygain"}}) {
        SCOPED_TRACE(extra.empty() ? "plain" : extra[0]);
        std::vector<std::string> args{"--overwrite", "--config-dir",    dir_, "-b",           "128",
                                      "--picture",   Path("cover.png"), "-o", Path("out.ogg")};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(Path("in.wav"));
        const RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        double reported = 0, measured = 0;
        const size_t at = r.err.find(" kbps average");
        ASSERT_NE(at, std::string::npos) << r.err;
        ASSERT_EQ(std::sscanf(r.err.c_str() + r.err.rfind(' ', at - 1) + 1, "%lf", &reported), 1) << r.err;
        ASSERT_EQ(std::sscanf(OgginfoField(Path("out.ogg"), "Average bitrate").c_str(), "%lf", &measured), 1);
        EXPECT_NEAR(reported, measured, 0.1) << r.err;
        EXPECT_LT(reported, 200.0);
    }
}

// Settings-file values the plug-in does not take as written: vssenc says
// which key held what and what the record got, which --show-settings shows.
TEST_F(VssencTagsTest, SettingsFileValuesOutOfRangeAreReported)
{
    struct ValueCase {
        const char* line;     // in the [VERevezar] section
        const char* warning;  // what vssenc says
        const char* shown;    // the record's field in --show-settings
    };
    const ValueCase cases[] = {
        {"Quality=abc", "Quality=abc is not a whole number; the plug-in uses Quality=0",
         "Quality:         0\n"},
        {"Quality=4.5", "Quality=4.5 is not a whole number; the plug-in uses Quality=4",
         "Quality:         4\n"},
        {"Bitrate=999", "Bitrate=999 is not one of the plug-in's mode bitrates", "Bitrate:         160\n"},
        {"Bitrate=\"130\"", "Bitrate=130 is not one of the plug-in's mode bitrates",
         "Bitrate:         160\n"},
        {"LPF CutOff Freq=60000",
         "LPF CutOff Freq=60000 is above the highest cut-off, 48000 Hz; the plug-in uses "
         "LPF CutOff Freq=48000",
         "LpfCutOffFreq:   48000\n"},
        {"Bitrate=128\nMaxBitrate=96",
         "MaxBitrate=96 is below the mode bitrate; the plug-in uses MaxBitrate=128",
         "MaxBitrate:      128\n"},
        {"Bitrate=-1\nQuality=-50", "Quality=-50 is below -10", "Quality:         -50\n"},
        {"UseBitrateLimit=yes",
         "UseBitrateLimit=yes is neither TRUE nor FALSE; the plug-in reads it as FALSE",
         "Flags:           0x1 (coupling)\n"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(Path("Encoder.cfg"), std::string("[VERevezar]\n") + c.line + "\n");
        const RunResult r = Vssenc({"--show-settings", "--config-dir", dir_});
        EXPECT_NE(r.err.find(Path("Encoder.cfg") + ": warning: " + c.warning), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    }
    // Values it takes draw no warning.
    WriteFile(Path("Encoder.cfg"), "[VERevezar]\nBitrate=128\nQuality=55\nLPF CutOff Freq=-1\nMinBitrate=64\n"
                                   "MaxBitrate=192\nUseBitrateLimit=TRUE\nUseChannelCoupling=false\n");
    const RunResult clean = Vssenc({"--show-settings", "--config-dir", dir_});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err.find("warning"), std::string::npos) << clean.err;
}

// ---------------------------------------------------------------------------
// --config-dir: a missing folder is an error, a missing file a note;
// --show-settings says whether the library accepts the configuration.

TEST_F(VssencTagsTest, SettingsFolderProblemsAndLibraryVerdictAreReported)
{
    MakeAudio(Path("in.wav"), Stereo);
    RunResult missing = Vssenc({"--config-dir", Path("no-such-folder"), Path("in.wav")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--config-dir " + Path("no-such-folder") + ": No such file or directory"),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(Exists(Path("in.ogg")));

    Shell("mkdir '" + Path("empty") + "'");
    RunResult empty = Vssenc({"--config-dir", Path("empty"), Path("in.wav")});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_NE(empty.err.find("note: " + Path("empty") + " holds no Encoder.cfg"), std::string::npos)
        << empty.err;
    EXPECT_TRUE(Exists(Path("in.ogg")));

    RunResult refused = Vssenc({"--show-settings", "--config-dir", dir_, "-b", "5000"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.out.find("Library:         refuses this configuration (stereo, 44100 Hz)"),
              std::string::npos)
        << refused.out;
    RunResult accepted = Vssenc({"--show-settings", "--config-dir", dir_, "-b", "192"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("Library:         accepts this configuration"), std::string::npos)
        << accepted.out;
}

// ---------------------------------------------------------------------------
// Tags in every locale: command-line text from the locale's character set,
// file metadata (UTF-8 Vorbis comments) as it is; every character reaches the
// stream, also those the locale cannot represent.

TEST_F(VssencTagsTest, EveryCharacterReachesTheStreamInEveryLocale)
{
    if (!HaveTool("vorbiscomment") || !HaveTool("metaflac") || !HaveTool("iconv"))
        GTEST_SKIP() << "vorbiscomment, metaflac or iconv not installed";
    // Latin, Greek and Japanese (表 and ソ carry the 0x5C trail byte in Shift-JIS).
    const std::string metadata = "Café Ωμέγα 表ソ";
    MakeAudio(Path("in.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 20000});
    ASSERT_EQ(Shell("metaflac --remove-all-tags --set-tag=ARTIST=" + Quoted(metadata) + " '" +
                    Path("in.flac") + "'")
                  .status,
              0);

    struct LocaleCase {
        std::string name;
        std::vector<std::string> env;
        std::string charset;     // of the command line; empty: the locale has no other than ASCII
        std::string title;       // UTF-8, representable in the charset
        std::string infoArtist;  // the RIFF INFO bytes: the plug-in's character set, '?' for what it lacks
    };
    const std::string locpath = "LOCPATH=" + localeDir_;
    const LocaleCase cases[] = {
        // The C locale takes UTF-8 as it comes; the plug-in reads code page 1252 there.
        {"C", {"LC_ALL=C"}, "", "Café 表ソ", "Caf\xE9 ????? ??"},
        {"C.UTF-8", {"LC_ALL=C.UTF-8"}, "UTF-8", "Café 表ソ", metadata},
        {"en_US.ISO-8859-1",
         {"LC_ALL=en_US.ISO-8859-1", locpath},
         "ISO-8859-1",
         "Café ñ",
         "Caf\xE9 ????? ??"},
        {"ja_JP.SJIS", {"LC_ALL=ja_JP.SJIS", locpath}, "SHIFT_JIS", "表ソ ドレミ", ""},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name.find('.') != std::string::npos && c.name != "C.UTF-8" && !HaveLocale(c.name)) {
            ADD_FAILURE() << "localedef could not build " << c.name;
            continue;
        }
        const std::string argument =
            c.charset.empty()
                ? c.title
                : Shell("printf %s " + Quoted(c.title) + " | iconv -f UTF-8 -t " + c.charset).out;
        if (c.charset == "ISO-8859-1") {
            EXPECT_EQ(argument, "Caf\xE9 \xF1");  // a real Latin-1 argument, not UTF-8
        }
        for (const char* format : {"ogg", "wav"}) {
            const std::string out = Path(std::string("out.") + format);
            RunResult r =
                Vssenc({"-Q", "--overwrite", "-f", format, "-t", argument, "-o", out, Path("in.flac")},
                       "/dev/null", c.env);
            ASSERT_EQ(r.status, 0) << format << ": " << r.err;
            std::string ogg = out;
            if (std::string(format) == "wav") {
                const std::string riff = ReadFile(out);
                ogg = Path("data.ogg");  // the Ogg stream from the RIFF data chunk
                WriteFile(ogg, riff.substr(66));
                const size_t iart = riff.rfind("IART");
                ASSERT_NE(iart, std::string::npos);
                if (!c.infoArtist.empty()) {
                    EXPECT_EQ(riff.substr(iart + 8, c.infoArtist.size() + 1), c.infoArtist + '\0');
                }
            }
            EXPECT_EQ(Comments(ogg), "encoded by=Ogg Vorbis Encoder for Sound Player Tirsel\n"
                                     "ARTIST=" +
                                         metadata + "\ntitle=" + c.title + "\n")
                << format;
        }
    }

    // A text that is not valid in the locale's character set is a usage error.
    RunResult bad = Vssenc({"-t", "Caf\xE9", Path("in.flac")}, "/dev/null", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("the text of -t is not valid UTF-8"), std::string::npos) << bad.err;
}

// ---------------------------------------------------------------------------
// Every input comment and every -c NAME=value reaches the comment header, in
// the input's order; the rewritten stream is valid and its audio unchanged.

TEST_F(VssencTagsTest, AllCommentsOfTheInputAndOfTheOptionsReachTheStream)
{
    if (!HaveTool("vorbiscomment") || !HaveTool("metaflac") || !HaveTool("oggdec"))
        GTEST_SKIP() << "vorbiscomment, metaflac or oggdec not installed";
    MakeAudio(Path("in.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 60000});
    ASSERT_EQ(Shell("metaflac --remove-all-tags --set-tag=TITLE=Song --set-tag=COMMENT=Live "
                    "--set-tag=DESCRIPTION=Recorded --set-tag=ALBUMARTIST=Band --set-tag=DISCNUMBER=2 "
                    "--set-tag=REPLAYGAIN_TRACK_GAIN=-3.20dB --set-tag=TRACKNUMBER=5 '" +
                    Path("in.flac") + "'")
                  .status,
              0);
    const std::string all = "TITLE=Song\nCOMMENT=Live\nDESCRIPTION=Recorded\nALBUMARTIST=Band\nDISCNUMBER=2\n"
                            "REPLAYGAIN_TRACK_GAIN=-3.20dB\nTRACKNUMBER=5\n";
    const std::string encodedBy = "encoded by=Ogg Vorbis Encoder for Sound Player Tirsel\n";

    struct CommentCase {
        std::vector<std::string> options;
        std::string comments;
    };
    const CommentCase cases[] = {
        {{}, encodedBy + all},
        {{"-c", "MOOD=calm", "-c", "MOOD=bright", "-c", "NOTE=a=b"},
         encodedBy + all + "MOOD=calm\nMOOD=bright\nNOTE=a=b\n"},
        // A field option takes the place of the input's comment of that name.
        {{"-t", "Other", "-N", "", "-c", "just text"},
         encodedBy + "title=Other\ncomment=just text\nDESCRIPTION=Recorded\nALBUMARTIST=Band\nDISCNUMBER=2\n"
                     "REPLAYGAIN_TRACK_GAIN=-3.20dB\n"},
        {{"--discard-comments", "-a", "Someone", "-c", "X=1"}, encodedBy + "artist=Someone\nX=1\n"},
    };
    for (const CommentCase& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options.front());
        std::vector<std::string> args{"-Q", "--overwrite", "-o", Path("out.ogg")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path("in.flac"));
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Comments(Path("out.ogg")), c.comments);
        ExpectValidOgg(Path("out.ogg"));
    }

    // A comment header over several pages: every later page is renumbered and
    // its checksum redone; the audio decodes to the same samples.
    const std::string plain = DecodeRaw(Path("out.ogg"));
    ASSERT_GT(plain.size(), 200000u);
    const std::string big(100000, 'x');
    RunResult large = Vssenc({"-Q", "-c", "BIG=" + big, "-o", Path("large.ogg"), Path("in.flac")});
    ASSERT_EQ(large.status, 0) << large.err;
    ExpectValidOgg(Path("large.ogg"));
    EXPECT_NE(Comments(Path("large.ogg")).find("BIG=" + big + "\n"), std::string::npos);
    EXPECT_EQ(DecodeRaw(Path("large.ogg")), plain);

    // Through a pipe the pages are rewritten as they pass.
    const std::string vssenc = VSSENC_BINARY;
    RunResult piped = Shell("'" + vssenc + "' -Q -c BIG=" + big + " -o - '" + Path("in.flac") +
                            "' | cat > '" + Path("piped.ogg") + "'");
    ASSERT_EQ(piped.status, 0) << piped.out;
    ExpectValidOgg(Path("piped.ogg"));
    EXPECT_EQ(DecodeRaw(Path("piped.ogg")), plain);

    // A named pipe is read once, by the audio reader alone: tags and every frame survive.
    const AudioSpec wavShape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30000};
    MakeAudio(Path("in.wav"), wavShape, {{SF_STR_TITLE, "Piped"}});
    ASSERT_EQ(Shell("mkfifo '" + Path("fifo.wav") + "'").status, 0);
    RunResult fifo = Shell("cat '" + Path("in.wav") + "' > '" + Path("fifo.wav") + "' & '" + vssenc +
                           "' -Q -o '" + Path("fifo.ogg") + "' '" + Path("fifo.wav") + "'");
    ASSERT_EQ(fifo.status, 0) << fifo.out;
    EXPECT_EQ(Comments(Path("fifo.ogg")), encodedBy + "title=Piped\n");
    ExpectDecodesTo(Path("fifo.ogg"), wavShape);

    // RIFF output: the chunk sizes follow the longer stream, the LIST/INFO chunk
    // holds the plug-in's fields.
    RunResult riff =
        Vssenc({"-Q", "-f", "wav", "-c", "BIG=" + big, "-o", Path("large.wav"), Path("in.flac")});
    ASSERT_EQ(riff.status, 0) << riff.err;
    const std::string bytes = ReadFile(Path("large.wav"));
    ASSERT_GT(bytes.size(), 66u);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(u32(4) + 8, bytes.size());
    std::vector<std::string> chunks;
    size_t dataAt = 0, dataSize = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        chunks.push_back(id);
        if (id == "data") {
            dataAt = at + 8;
            dataSize = size;
        }
        at += 8 + size + (size & 1);
        EXPECT_LE(at, bytes.size()) << id;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"fmt ", "fact", "data", "LIST"}));
    EXPECT_GT(dataSize, big.size());
    WriteFile(Path("data.ogg"), bytes.substr(dataAt, dataSize));
    ExpectValidOgg(Path("data.ogg"));
    EXPECT_NE(Comments(Path("data.ogg")).find("DESCRIPTION=Recorded\n"), std::string::npos);
    EXPECT_EQ(DecodeRaw(Path("large.wav")), plain);
    if (HaveTool("ffprobe")) {
        RunResult probe = Shell("ffprobe -v error -show_entries format_tags=title,track -of default=nw=1 '" +
                                Path("large.wav") + "'");
        EXPECT_NE(probe.out.find("TAG:title=Song"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("TAG:track=5"), std::string::npos) << probe.out;
    }
}

// Tags the plug-in's record has no field for reach the stream from the input
// as they are, once each and in the input's order, beside the plug-in's
// fields and the options' values, in plain Ogg and inside RIFF alike.
TEST_F(VssencTagsTest, TagsThePluginHasNoFieldForAreCarriedFromTheInput)
{
    if (!HaveTool("vorbiscomment") || !HaveTool("metaflac"))
        GTEST_SKIP() << "vorbiscomment or metaflac not installed";
    MakeAudio(Path("in.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 30000});
    ASSERT_EQ(Shell("metaflac --remove-all-tags --set-tag=DISCNUMBER=2 --set-tag=TITLE=Song "
                    "--set-tag='LABEL=Rough Trade' --set-tag=ISRC=GBAYE0601498 "
                    "--set-tag='COPYRIGHT=(C) 1998 Label' '" +
                    Path("in.flac") + "'")
                  .status,
              0);
    const std::string encodedBy = "encoded by=Ogg Vorbis Encoder for Sound Player Tirsel\n";
    const std::string input =
        "DISCNUMBER=2\nTITLE=Song\nLABEL=Rough Trade\nISRC=GBAYE0601498\nCOPYRIGHT=(C) 1998 Label\n";
    struct CarryCase {
        std::vector<std::string> options;
        std::string output;  // the output's name, its extension the format's
        std::string comments;
    };
    const CarryCase cases[] = {
        {{}, "plain.ogg", encodedBy + input},
        {{"-f", "wav"}, "riff.wav", encodedBy + input},
        {{"-t", "Other", "-d", "1998"},
         "options.ogg",
         encodedBy +
             "DISCNUMBER=2\ntitle=Other\nLABEL=Rough Trade\nISRC=GBAYE0601498\nCOPYRIGHT=(C) 1998 Label\n"
             "date=1998\n"},
        {{"-c", "LABEL=Second"}, "extra.ogg", encodedBy + input + "LABEL=Second\n"},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args{"-Q", "--overwrite", "-o", Path(c.output)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path("in.flac"));
        const RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // vorbiscomment finds the stream inside the RIFF file by its first page.
        EXPECT_EQ(Comments(Path(c.output)), c.comments);
    }
}

// ---------------------------------------------------------------------------
// The progress line fits the terminal and follows its resizes.

TEST_F(VssencTagsTest, ProgressLineFitsTheTerminalAndFollowsResizes)
{
    const AudioSpec shape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 40};
    MakeAudio(Path("a.wav"), shape);
    MakeAudio(Path("b.wav"), shape);
    size_t resizedAt = std::string::npos;
    int status = 0;
    // One thread a file, so the encodes last long enough for many redraws.
    const std::string output =
        RunOnTerminal(40, {"-j", "1", "--threads", "1", "--config-dir", dir_, Path("a.wav"), Path("b.wav")},
                      &status, [&](int master, pid_t pid, const std::string& sofar) {
                          // Widen the terminal once the first status line is out.
                          if (resizedAt == std::string::npos && sofar.find("\033[K") != std::string::npos) {
                              struct winsize size {};
                              size.ws_col = 120;
                              size.ws_row = 24;
                              ::ioctl(master, TIOCSWINSZ, &size);
                              ::kill(pid, SIGWINCH);
                              resizedAt = sofar.size();
                          }
                      });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_NE(resizedAt, std::string::npos) << "no status line: " << output;

    size_t widestBefore = 0, widestAfter = 0, linesAfter = 0;
    for (const auto& [at, line] : StatusLines(output)) {
        size_t columns = 0;
        for (unsigned char c : line)
            columns += (c & 0xC0) != 0x80;
        // A line drawn just before the resize may still arrive after it.
        if (at < resizedAt) {
            widestBefore = std::max(widestBefore, columns);
        } else if (at > resizedAt + 200) {
            widestAfter = std::max(widestAfter, columns);
            ++linesAfter;
        }
    }
    EXPECT_LE(widestBefore, 39u) << output;
    ASSERT_GT(linesAfter, 0u) << output;
    EXPECT_GT(widestAfter, 40u) << output;
    EXPECT_LE(widestAfter, 119u) << output;
}

// A dumb terminal and NO_COLOR get no escape sequence at all: the status line
// is redrawn with a carriage return, spaces erase what a shorter line leaves,
// and the summary starts on a clean line.
TEST_F(VssencTagsTest, DumbTerminalsGetNoEscapeSequences)
{
    MakeAudio(Path("a.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 20});
    for (const std::string env : {"TERM=dumb", "TERM=", "NO_COLOR=1"}) {
        SCOPED_TRACE(env);
        int status = 0;
        const std::string output = RunOnTerminal(
            80, {"-j", "1", "--threads", "1", "--overwrite", "--config-dir", dir_, Path("a.wav")}, &status,
            {}, {env});
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_EQ(output.find('\033'), std::string::npos) << output;
        // The status line was drawn, and the summary line is whole.
        EXPECT_NE(output.find("\r"), std::string::npos) << output;
        const size_t summary = output.find(Path("a.wav") + " -> ");
        ASSERT_NE(summary, std::string::npos) << output;
        EXPECT_EQ(output[summary - 1], '\r') << output;
    }
    // An ordinary terminal still gets its erase-line sequence.
    int status = 0;
    const std::string xterm = RunOnTerminal(
        80, {"-j", "1", "--threads", "1", "--overwrite", "--config-dir", dir_, Path("a.wav")}, &status);
    EXPECT_NE(xterm.find("\033[K"), std::string::npos) << xterm;
}

// Names holding control characters reach the terminal quoted as ls quotes
// them (the expected texts are what `ls --quoting-style=shell-escape` prints),
// never raw: an escape sequence in a name would recolour the terminal.
TEST_F(VssencTagsTest, ControlCharactersInNamesAreQuotedAsLsQuotesThem)
{
    MakeAudio(Path("a\033[31mb.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025});
    RunResult r = Vssenc({Path("a\033[31mb.wav"), Path("no\tsuch\n.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'" + dir_ + "/a'$'\\033''[31mb.wav' -> '" + dir_ + "/a'$'\\033''[31mb.ogg': "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("vssenc: '" + dir_ + "/no'$'\\t''such'$'\\n''.wav': "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("failed: '" + dir_ + "/no'$'\\t''such'$'\\n''.wav'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\033'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\t'), std::string::npos) << r.err;
}

// On an 80-column terminal the batch's counter stays whole; the bar gives way.
TEST_F(VssencTagsTest, TheBatchCounterIsKeptWholeOnAnEightyColumnTerminal)
{
    const AudioSpec shape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 20};
    MakeAudio(Path("a.wav"), shape);
    MakeAudio(Path("b.wav"), shape);
    int status = 0;
    const std::string output = RunOnTerminal(
        80, {"-j", "1", "--threads", "1", "--config-dir", dir_, Path("a.wav"), Path("b.wav")}, &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    const std::vector<std::pair<size_t, std::string>> lines = StatusLines(output);
    for (const auto& [at, line] : lines) {
        EXPECT_EQ(line.rfind("[", 0), 0u) << line;
        EXPECT_NE(line.find("/2 done, 1 running]"), std::string::npos) << line;
        EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_GT(lines.size(), 0u) << output;
}

}  // namespace
