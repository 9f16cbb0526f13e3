// End-to-end tests of vssenc: the real binary runs on audio files made here
// with libsndfile, and independent tools (ogginfo, oggdec, vorbiscomment,
// ffprobe) judge what it wrote.
#include "tests/vssenc/vssenc_harness.h"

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

namespace {

using namespace vssenc_e2e;

// ---------------------------------------------------------------------------
// Every container and sample format reaches a reader and decodes to the tones.

struct InputCase {
    // Goes into both the file names and the generated test name, so each value must be unique and
    // limited to letters, digits and underscores, as GoogleTest requires of parameter names.
    const char* name;
    // A libsndfile format word: the container constant ORed with the sample encoding, with no byte
    // order set, so the container's own default applies.
    int format;
    int channels;
    int rate;
};

// Joins the shared fixture with GoogleTest's parameter interface, so the TEST_P body can use
// helpers such as Path and Vssenc and read its case through GetParam.
class InputFormats : public VssencTest, public ::testing::WithParamInterface<InputCase> {};

// Writes one file in the given format, encodes it at quality 5 under the default output name, then
// checks the Ogg file both as a stream and by its decoded audio.
TEST_P(InputFormats, EncodeToValidOggThatDecodesToTheInput)
{
    const InputCase& c = GetParam();
    // The length is one second plus 777 frames, so it never falls on a whole second. For aiff_s8
    // that gives 16000 + 777 = 16777 mono bytes, an odd size, which is the case the padding note
    // below deals with.
    const AudioSpec shape{c.format, c.channels, c.rate, static_cast<size_t>(c.rate) + 777};
    // The neutral .audio extension names no container, so the format has to be recognised from the
    // file's content. It is also what the default output name replaces: in_wav_u8.audio becomes
    // in_wav_u8.ogg.
    const std::string input = Path(std::string("in_") + c.name + ".audio");
    MakeAudio(input, shape);
    RunResult r = Vssenc({"-Q", "-q", "5", input});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string ogg = Path(std::string("in_") + c.name + ".ogg");
    // Fatal on purpose, because the checks after it have nothing to work on if the output is
    // missing.
    ASSERT_TRUE(Exists(ogg));
    ExpectValidOgg(ogg);
    // AIFF pads odd-sized 8-bit data, and libsndfile counts the pad as a frame.
    ExpectDecodesTo(ogg, shape, ReadAudio(input).frames());
}

// Covers one to eight channels and rates from 8000 to 96000 Hz. The lambda at the end names each
// test after its case instead of its index, so a failure shows the format at once. A new format
// needs just one more line here.
INSTANTIATE_TEST_SUITE_P(
    Vssenc, InputFormats,
    ::testing::Values(InputCase{"wav_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050},
                      InputCase{"wav_16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
                      InputCase{"wav_24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
                      InputCase{"wav_32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 44100},
                      InputCase{"wav_float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100},
                      InputCase{"wav_double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 32000},
                      InputCase{"wavex_16_5ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 5, 44100},
                      InputCase{"wavex_24_6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, 48000},
                      InputCase{"wavex_16_7ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 7, 48000},
                      InputCase{"wavex_float_8ch", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 8, 44100},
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
    // Pairs the format in which libsndfile writes the samples with the options that must describe
    // the same layout to vssenc. The two sides have to agree, since a raw file carries no header
    // to correct a mismatch.
    struct RawCase {
        int subformat;
        int endian;
        std::vector<std::string> options;
    };
    // Little-endian cases pass no byte-order option and so pin it as the default, while big-endian
    // ones add --raw-endianness 1. The FLOAT case gives no -B, which pins 32 bits as the default
    // width for --raw-float; DOUBLE has to ask for 64.
    const RawCase cases[] = {
        {SF_FORMAT_PCM_16, SF_ENDIAN_LITTLE, {"-B", "16"}},
        {SF_FORMAT_PCM_16, SF_ENDIAN_BIG, {"-B", "16", "--raw-endianness", "1"}},
        {SF_FORMAT_PCM_24, SF_ENDIAN_LITTLE, {"-B", "24"}},
        {SF_FORMAT_PCM_U8, SF_ENDIAN_LITTLE, {"-B", "8"}},
        {SF_FORMAT_FLOAT, SF_ENDIAN_BIG, {"--raw-float", "--raw-endianness", "1"}},
        {SF_FORMAT_DOUBLE, SF_ENDIAN_LITTLE, {"--raw-float", "-B", "64"}},
    };
    for (const RawCase& c : cases) {
        // The cases share one test body, so the trace tells them apart by first and last option,
        // for example "-B 16" for the first and "-B 1" for the big-endian one.
        SCOPED_TRACE(c.options.front() + " " + c.options.back());
        const AudioSpec shape{SF_FORMAT_RAW | c.subformat | c.endian, 1, 22050, 30000};
        // Both names are reused in each round, which is why the arguments below include
        // --overwrite.
        const std::string input = Path("in.raw"), output = Path("raw.ogg");
        MakeAudio(input, shape);
        // The -R and -C values repeat the rate and channel count in shape. The final "-" is the
        // input operand and stands for standard input.
        std::vector<std::string> args{"-Q", "--overwrite", "--raw", "-R",   "22050",
                                      "-C", "1",           "-o",    output, "-"};
        // Inserting at position 1 puts the case's options right after -Q and leaves the "-"
        // operand last.
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        RunResult r = Vssenc(args, input);
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectValidOgg(output);
        ExpectDecodesTo(output, shape);
    }
}

TEST_F(VssencTest, WavFromAPipeAndOggToStandardOutput)
{
    // Input and output both go through the shell here: cat supplies a real pipe, which cannot be
    // rewound, so the WAV reader has to manage without seeking.
    const AudioSpec shape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 50000};
    MakeAudio(Path("in.wav"), shape);
    const std::string vssenc = VSSENC_BINARY;
    // In "-o - -" the first dash is the output and the second the input. A pipeline's exit status
    // is that of its last command, so the status checked below is vssenc's and not cat's. Single
    // quotes protect the paths, which therefore must not contain one.
    RunResult r =
        Shell("cat '" + Path("in.wav") + "' | '" + vssenc + "' -Q -o - - > '" + Path("piped.ogg") + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    ExpectValidOgg(Path("piped.ogg"));
    ExpectDecodesTo(Path("piped.ogg"), shape);

    // The RIFF variant must seek back to its header: refused before anything is written.
    RunResult riff = Vssenc({"-f", "wav", "-o", "-", Path("in.wav")});
    // Status 2 is the code these tests expect for a command line that cannot be carried out; 1 is
    // for failures met while working on files.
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

    // With no -o, the name comes from the input and the chosen format: in.aiff gives in.wav.
    RunResult byOption = Vssenc({"-f", "wav", "-t", "Riff Title", Path("in.aiff")});
    ASSERT_EQ(byOption.status, 0) << byOption.err;
    // The upper-case extension checks that .WAV selects the RIFF variant whatever its letter case,
    // with no -f given.
    RunResult byName = Vssenc({"-o", Path("named.WAV"), Path("in.aiff")});
    ASSERT_EQ(byName.status, 0) << byName.err;
    // A .wav input must not itself select RIFF output. Without -f or -o the result is Ogg.
    RunResult plain = Vssenc({Path("song.flac.wav")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(Exists(Path("song.flac.ogg")));

    for (const std::string& riff : {Path("in.wav"), Path("named.WAV")}) {
        const std::string bytes = ReadFile(riff);
        // The check at offset 66 reads four bytes, up to byte 70. A shorter file must stop the
        // test here, since substr throws when its start lies past the end of the string.
        ASSERT_GT(bytes.size(), 70u) << riff;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        // A RIFF file opens with a 4-byte id and a 4-byte size, so the form type starts at offset
        // 8.
        EXPECT_EQ(bytes.substr(8, 4), "WAVE");
        EXPECT_EQ(bytes.substr(66, 4), "OggS") << "the Ogg stream follows the 66-byte header";
        // ffprobe is optional: without it the byte checks above still run, so the test is not
        // skipped as a whole.
        if (HaveTool("ffprobe")) {
            RunResult probe =
                Shell("ffprobe -v error -show_entries stream=codec_tag_string,channels,sample_rate "
                      "-show_entries format_tags -of default=nw=1 '" +
                      riff + "'");
            EXPECT_NE(probe.out.find("channels=2"), std::string::npos) << probe.out;
            EXPECT_NE(probe.out.find("sample_rate=44100"), std::string::npos) << probe.out;
        }
    }
    // Asked of in.wav alone, because that is the run that was given -t.
    if (HaveTool("ffprobe")) {
        RunResult probe = Shell("ffprobe -v error -show_entries format_tags=title -of default=nw=1 '" +
                                Path("in.wav") + "'");
        EXPECT_NE(probe.out.find("Riff Title"), std::string::npos) << probe.out;
    }
}

// With -f wav the default output name for song.wav is song.wav itself. The program must notice
// this and leave the input byte for byte as it was.
TEST_F(VssencTest, RefusesToOverwriteItsInput)
{
    MakeAudio(Path("song.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000});
    // Taken before the run, so the comparison at the end covers the whole content and not just the
    // size.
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
    // Every check on the tags depends on this tool, so without it the test reports a skip instead
    // of a pass.
    if (!HaveTool("vorbiscomment"))
        GTEST_SKIP() << "vorbiscomment not installed";
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000});
    // The UTF-8 locale is set for the child process so that the accented arguments are read as
    // UTF-8 whatever locale the test itself runs under.
    RunResult r = Vssenc({"-Q", "-t", "Café Noir", "-a", "Ärtist", "-l", "Album", "-d", "2024-05-01", "-N",
                          "7", "-G", "Jazz", "-c", "first take", "-o", Path("out.ogg"), Path("in.wav")},
                         "/dev/null", {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole text is compared, so order and absence of extra tags count too. The order is the
    // program's own, not the command line's: -l came before -d, yet date is listed before album.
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
    // The same four tags go into a FLAC and a WAV file, two containers that store metadata in
    // different ways.
    const std::map<int, std::string> tags{{SF_STR_TITLE, "Meta Title"},
                                          {SF_STR_ARTIST, "Meta Artist"},
                                          {SF_STR_ALBUM, "Meta Album"},
                                          {SF_STR_COMMENT, "from the file"}};
    MakeAudio(Path("in.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 20000}, tags);
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000}, tags);

    // Title and album have no option and must come from the file, while -a must win over "Meta
    // Artist".
    RunResult flac = Vssenc({"-Q", "-a", "Option Artist", "-c", "", Path("in.flac")});
    ASSERT_EQ(flac.status, 0) << flac.err;
    // An exact comparison: there is no comment line although the input carries "from the file",
    // and fields set nowhere, such as date or genre, do not appear as blank entries.
    EXPECT_EQ(Comments(Path("in.ogg")), "encoded by=Ogg Vorbis Encoder for Sound Player Tirsel\n"
                                        "title=Meta Title\n"
                                        "artist=Option Artist\n"
                                        "album=Meta Album\n");

    // An explicit output name is needed, because in.wav would default to in.ogg, which the FLAC
    // run has just written.
    RunResult wav = Vssenc({"-Q", "-o", Path("wav.ogg"), Path("in.wav")});
    ASSERT_EQ(wav.status, 0) << wav.err;
    const std::string comments = Comments(Path("wav.ogg"));
    // Looser than the FLAC check: title and artist are looked for on their own and the rest of the
    // list is left open.
    EXPECT_NE(comments.find("title=Meta Title\n"), std::string::npos) << comments;
    EXPECT_NE(comments.find("artist=Meta Artist\n"), std::string::npos) << comments;
}

// ---------------------------------------------------------------------------
// Settings.

TEST_F(VssencTest, ShowSettingsReportsTheRecordTheOptionsBuild)
{
    // Each entry of lines is a fragment that must occur somewhere in the report, in no particular
    // order. A trailing newline in a fragment pins the end of the value, so "Quality:         40"
    // cannot match 400.
    struct SettingsCase {
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    // The record holds quality times ten: 7.5 gives 75, and 4.06 gives 40.6, which rounds to 41.
    // With a quality chosen, the bitrate field reads -1. Coupling is on unless --no-coupling is
    // given, so the limits case reports 0x7 without asking for it.
    const SettingsCase cases[] = {
        {{"-q", "4"}, {"Bitrate:         -1\n", "Quality:         40\n", "Mode:            quality 4.0"}},
        {{"-q", "7.5"}, {"Quality:         75\n"}},
        {{"-q", "-1"}, {"Quality:         -10\n"}},
        // Rounded to the nearest hundredth of the library's scale, not truncated.
        {{"-q", "4.06"}, {"Quality:         41\n"}},
        {{"-q", "4.04"}, {"Quality:         40\n"}},
        {{"-q", "-0.96"}, {"Quality:         -10\n"}},
        {{"-q", "10"}, {"Quality:         100\n"}},
        {{"-b", "192"}, {"Bitrate:         192\n", "Nominal bitrate: 192.000 kbps"}},
        {{"-b", "128", "-m", "96", "-M", "160", "--hard-limit"},
         {"Flags:           0x7 (coupling, bitrate limit, hard limit)\n", "MinBitrate:      96\n",
          "MaxBitrate:      160\n"}},
        {{"--lowpass", "15000", "--no-coupling"},
         {"Flags:           0x0\n", "Cut-off:         15000 Hz (library default "}},
        {{"--lowpass", "48000"}, {"Cut-off:         48000 Hz (library default "}},
        // libvorbis's cut-off for the high qualities lies beyond the Nyquist frequency: none.
        {{"-q", "8"}, {"Cut-off:         22050 Hz, the Nyquist frequency: none (library default)\n"}},
        {{"-q", "8", "--lowpass", "15000"},
         {"Cut-off:         15000 Hz (library default 22050 Hz, the Nyquist frequency: none)\n"}},
    };
    for (const SettingsCase& c : cases) {
        // The test's own directory holds no settings file here, so the report depends on the
        // options alone and not on the settings of whoever runs the tests.
        std::vector<std::string> args{"--show-settings", "--config-dir", dir_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << "want " << line << "\n" << r.out;
    }
    // Defaults with no settings file: vssenc's quality 3 and the library's own cut-off for it.
    RunResult defaults = Vssenc({"--show-settings", "--config-dir", dir_});
    // These values must hold with no option at all: quality 3 appears as 30 on the report's scale,
    // and the bitrate field is -1 because quality is in charge.
    EXPECT_NE(defaults.out.find("Bitrate:         -1\n"), std::string::npos) << defaults.out;
    EXPECT_NE(defaults.out.find("Quality:         30\n"), std::string::npos) << defaults.out;
    EXPECT_NE(defaults.out.find("Nominal bitrate: 112.000 kbps"), std::string::npos) << defaults.out;
    EXPECT_NE(defaults.out.find(" Hz (library default)"), std::string::npos) << defaults.out;
    // --help names that default as the report does.
    EXPECT_NE(defaults.out.find("vssenc's default quality 3.0)"), std::string::npos) << defaults.out;
    const RunResult help = Vssenc({"--help"});
    EXPECT_NE(help.out.find("quality 3.0 as oggenc"), std::string::npos) << help.out;

    // Conflicting modes, values out of range, and a minimum above the bitrate. Two entries sit
    // right at a limit: 48001 is one over the cut-off accepted above, and 10.01 would round to the
    // valid 100, so the range has to be checked before rounding.
    const std::vector<std::vector<std::string>> refused{{"-q", "4", "-b", "128"},
                                                        {"-q", "11"},
                                                        {"-q", "5", "-M", "200"},
                                                        {"-b", "128", "-m", "200"},
                                                        {"--lowpass", "50000"},
                                                        {"--lowpass", "48001"},
                                                        {"-q", "10.01"}};
    for (const auto& options : refused) {
        std::vector<std::string> args{"--show-settings", "--config-dir", dir_};
        args.insert(args.end(), options.begin(), options.end());
        RunResult r = Vssenc(args);
        EXPECT_EQ(r.status, 2) << options.front() << " " << options.back() << ": " << r.err;
    }
}

// Checks the precedence of option over file and the scaling by channels, using the nominal bitrate
// that ogginfo reads back from the finished stream.
TEST_F(VssencTest, SettingsFileAndOptionsReachTheEncoder)
{
    if (!HaveTool("ogginfo"))
        GTEST_SKIP() << "ogginfo not installed";
    MakeAudio(Path("stereo.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30000});
    MakeAudio(Path("mono.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 30000});
    // Written straight into the fixture's directory, which is passed as --config-dir in each run
    // below.
    WriteFile(Path("Encoder.cfg"), "[VERevezar]\nBitrate=96\n");
    // Cuts the number out of ogginfo's text. The label is 17 characters long, so the value starts
    // at at + 17 and runs to the next space. A missing label gives "none", which then shows up in
    // the failed comparison.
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
    // The file still says 96, so 192 proves that the option wins.
    EXPECT_EQ(nominal(Path("opt.ogg")), "192.000000");
    // The settings file's bitrate is meant for two channels and the plug-in
    // scales it; -b is for the whole file.
    ASSERT_EQ(Vssenc({"-Q", "--config-dir", dir_, "-o", Path("monofile.ogg"), Path("mono.wav")}).status, 0);
    // Half of the file's 96, since the mono input has one channel of the two the setting is meant
    // for.
    EXPECT_EQ(nominal(Path("monofile.ogg")), "48.000000");
    ASSERT_EQ(
        Vssenc({"-Q", "--config-dir", dir_, "-b", "128", "-o", Path("mono.ogg"), Path("mono.wav")}).status,
        0);
    EXPECT_EQ(nominal(Path("mono.ogg")), "128.000000");
}

// A settings file vssenc must not read (a device, which gives bytes without
// end; a FIFO, whose open waits for a writer; a folder; more than 64 KiB) is
// refused with a message naming it, status 1 and nothing written, at once.
TEST_F(VssencTest, ASettingsFileThatIsNoRegularFileOrTooLargeIsRefused)
{
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4410});
    // The make function puts the unsuitable entry at the path it is given, and message is the end
    // of the sentence that vssenc must print about it.
    const struct {
        const char* name;
        // Returns void because ASSERT macros need that. A failed assertion inside leaves just the
        // lambda, so the loop body still goes on to run vssenc.
        std::function<void(const std::string&)> make;
        const char* message;
    } cases[] = {
        {"link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"FIFO without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, "not a regular file"},
        {"65537 bytes",
         [](const std::string& p) {
             // The file opens with a valid section and setting, then fills up behind a semicolon,
             // so its size is what stands out. The text takes 24 bytes and the filler 65513,
             // together 65537, one more than 64 KiB.
             const std::string text = "[VERevezar]\nBitrate=96\n;";
             WriteFile(p, text + std::string(65537 - text.size(), 'x'));
         },
         "larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c is a reference into the array, so the pointer difference is its index: config-0 to
        // config-3. A directory per case keeps one entry from being in the way of the next.
        const std::string config = Path(std::string("config-") + std::to_string(&c - cases));
        ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
        c.make(config + "/Encoder.cfg");
        // The settings are read both for the report and for a real encode, so both paths must
        // refuse the file.
        const RunResult show = Vssenc({"--show-settings", "--config-dir", config});
        EXPECT_EQ(show.status, 1);
        EXPECT_NE(show.err.find(config + "/Encoder.cfg: the settings file is " + c.message), std::string::npos)
            << show.err;
        const RunResult encode = Vssenc({"-Q", "--config-dir", config, "-o", Path("out.ogg"), Path("in.wav")});
        EXPECT_EQ(encode.status, 1);
        EXPECT_NE(encode.err.find(c.message), std::string::npos) << encode.err;
        // The refusal has to come before the output is created, and out.ogg is shared by all the
        // cases, so one left behind would fail here.
        EXPECT_FALSE(Exists(Path("out.ogg")));
    }
}

// ---------------------------------------------------------------------------
// Failures: a clear message naming the file, nonzero status, nothing left.

TEST_F(VssencTest, BrokenInputsFailWithAMessageAndLeaveNoOutput)
{
    MakeAudio(Path("good.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 200000});
    MakeAudio(Path("good.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 200000});
    const std::string wav = ReadFile(Path("good.wav"));
    const std::string flac = ReadFile(Path("good.flac"));
    // No container signature at all, unlike the two cut WAV files, which still begin correctly.
    WriteFile(Path("garbage.wav"), std::string(4000, 'x'));
    // Thirty bytes end inside the format chunk, which in a plain PCM WAV file follows the 12-byte
    // RIFF header and runs to byte 36.
    WriteFile(Path("header_cut.wav"), wav.substr(0, 30));
    // The header stays whole and still promises 200000 frames of 4 bytes, 800000 in all, while
    // roughly 267000 bytes are left.
    WriteFile(Path("data_cut.wav"), wav.substr(0, wav.size() / 3));
    WriteFile(Path("stream_cut.flac"), flac.substr(0, flac.size() / 2));
    ::unlink(Path("good.wav").c_str());
    ::unlink(Path("good.flac").c_str());

    struct BrokenCase {
        const char* file;
        const char* message;
    };
    // Some messages stop at the colon because the rest is the reader's own wording. Those spelled
    // out are the system's error text and vssenc's truncation message.
    const BrokenCase cases[] = {
        {"missing.wav", "missing.wav: No such file or directory"},
        {"garbage.wav", "garbage.wav: "},
        {"header_cut.wav", "header_cut.wav: "},
        {"data_cut.wav", "data_cut.wav: the file is truncated"},
        {"stream_cut.flac", "stream_cut.flac: "},
    };
    // Taken after the good files are removed and the broken ones written, so any later difference
    // is something a run left behind, temporary files included.
    const std::vector<std::string> before = Listing();
    for (const BrokenCase& c : cases) {
        RunResult r = Vssenc({Path(c.file)});
        EXPECT_EQ(r.status, 1) << c.file << ": " << r.err;
        // Each message starts with the file name, so passing it through Path puts the directory in
        // front and yields the full text as printed.
        EXPECT_NE(r.err.find(std::string("vssenc: ") + Path(c.message)), std::string::npos) << r.err;
        EXPECT_EQ(Listing(), before) << c.file << " left something behind";
    }
    // What a truncated file holds can still be had on request.
    RunResult keep = Vssenc({"-Q", "--ignore-length", Path("data_cut.wav")});
    // The same file failed in the loop above, so the option alone makes the difference. Its output
    // must be a complete, valid stream.
    EXPECT_EQ(keep.status, 0) << keep.err;
    ExpectValidOgg(Path("data_cut.ogg"));
}

TEST_F(VssencTest, FailedEncodeLeavesAnExistingOutputUntouched)
{
    MakeAudio(Path("good.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 300000});
    const std::string flac = ReadFile(Path("good.flac"));
    // Two thirds of the stream keeps the FLAC header and the early frames intact, so the damage
    // lies at the end of the file.
    WriteFile(Path("cut.flac"), flac.substr(0, flac.size() * 2 / 3));
    // Occupies the default output name for cut.flac, so any write to the final name would show in
    // its content.
    WriteFile(Path("cut.ogg"), "precious");
    RunResult r = Vssenc({Path("cut.flac")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.flac: "), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("cut.ogg")), "precious");
    // The temporary output carries ".vssenc-" in its name, so a match means that the clean-up was
    // missed.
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
    // The cases fail at different points: the first has a regular file where a directory is
    // needed, /dev/full opens normally but refuses the data with ENOSPC, and /proc does not allow
    // the file to be created.
    const OutputCase cases[] = {
        {Path("plain_file/out.ogg"), "a file of that name is in the way"},  // a folder that is a regular file
        {"/dev/full", "write failed: No space left on device"},
        {"/proc/vssenc-test.ogg", ""},  // procfs takes no new files, not even from root
    };
    for (const OutputCase& c : cases) {
        RunResult r = Vssenc({"-o", c.output, Path("in.wav")});
        EXPECT_EQ(r.status, 1) << c.output;
        // The message must name the output and not the input, since that is where the trouble
        // lies.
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
    // Carries the RIFF and WAVE markers but no usable chunks, so it looks like a WAV file until
    // its structure is read.
    WriteFile(Path("bad.wav"), "RIFF....WAVEjunk");
    // Position 4 follows "-j", "3", f0 and f1, so the bad file is third of six, with good files
    // before and after it.
    args.insert(args.begin() + 4, Path("bad.wav"));
    RunResult r = Vssenc(args);
    // One failure is enough for status 1, even though the other five files are encoded.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("5 of 6 files encoded; failed: " + Path("bad.wav")), std::string::npos) << r.err;
    for (int i = 0; i < 5; ++i) {
        const std::string ogg = Path("f" + std::to_string(i) + ".ogg");
        ASSERT_TRUE(Exists(ogg)) << ogg;
        // Decoding each result, not just finding it, shows that jobs running side by side did not
        // mix up their audio.
        ExpectDecodesTo(ogg, shape);
    }
    EXPECT_FALSE(Exists(Path("bad.ogg")));
}

// ---------------------------------------------------------------------------
// Stop by signal.

TEST_F(VssencTest, SignalStopsTheEncodeAndRemovesThePartialOutput)
{
    // Long enough that the encode, on one thread, is still running when the
    // signal comes.
    MakeAudio(Path("long.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 240});
    // Builds the callback that receives the child's process id while it runs. The signal number is
    // captured by value because the callback outlives the call that made it.
    auto stopWhenStarted = [this](int signal) {
        return [this, signal](pid_t pid) {
            // The temporary output held open shows that encoding is under way.
            for (int i = 0; i < 500 && !HoldsAnOutputOpen(pid, "long.wav"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The loop above waits at most 500 times 10 ms, five seconds, and goes on regardless.
            // This further pause lets the encode get beyond merely opening its output.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(pid, signal);
        };
    };
    const std::vector<std::string> before = Listing();
    RunResult interrupted =
        Vssenc({"--threads", "1", Path("long.wav")}, "/dev/null", {}, nullptr, stopWhenStarted(SIGINT));
    // The usual shell convention for a process stopped by a signal: 128 + 2 = 130 for SIGINT, and
    // 143 for SIGTERM below.
    EXPECT_EQ(interrupted.status, 128 + SIGINT) << interrupted.err;
    EXPECT_NE(interrupted.err.find("long.wav: stopped; no output written"), std::string::npos)
        << interrupted.err;
    // An unchanged listing covers both the final name and the temporary file.
    EXPECT_EQ(Listing(), before);

    RunResult terminated =
        Vssenc({"--threads", "1", Path("long.wav")}, "/dev/null", {}, nullptr, stopWhenStarted(SIGTERM));
    EXPECT_EQ(terminated.status, 128 + SIGTERM) << terminated.err;
    EXPECT_EQ(Listing(), before);

    // This run has to come last, because it leaves long.ogg behind and the earlier listings must
    // match the state before any encode.
    RunResult kept = Vssenc({"--keep-partial", "--threads", "1", Path("long.wav")}, "/dev/null", {}, nullptr,
                            stopWhenStarted(SIGINT));
    EXPECT_EQ(kept.status, 128 + SIGINT) << kept.err;
    // The stream breaks off where the signal caught it, so the check asks just for the Ogg capture
    // pattern at the start and not for a valid file.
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
    EXPECT_NE(version.out.find("RIFF Ogg Vorbis File aoTuV beta3"), std::string::npos) << version.out;

    // Running with no arguments counts as a usage error, not as a request for help.
    RunResult none = Vssenc({});
    EXPECT_EQ(none.status, 2);
    RunResult unknown = Vssenc({"--bogus", "x.wav"});
    EXPECT_EQ(unknown.status, 2);
    // One output name cannot serve two inputs. Neither input exists, so status 2 instead of 1
    // shows that the command line is judged before any file is opened.
    RunResult twoWithOutput = Vssenc({"-o", Path("x.ogg"), "a.wav", "b.wav"});
    EXPECT_EQ(twoWithOutput.status, 2);
    RunResult badPlugin = Vssenc({"--plugin", Path("nothing.vss"), "a.wav"});
    // Status 1, because the command line itself is well formed and the failure comes from loading.
    // The input does not exist either, yet the message must be about the plug-in.
    EXPECT_EQ(badPlugin.status, 1);
    EXPECT_NE(badPlugin.err.find("cannot load the plug-in"), std::string::npos) << badPlugin.err;

    // The option writes the signal to the named WAV file and then encodes that file, so chord.ogg
    // appears beside it under the default naming.
    RunResult signal = Vssenc({"--test-signal", Path("chord.wav")});
    ASSERT_EQ(signal.status, 0) << signal.err;
    EXPECT_NE(signal.err.find("chord.wav -> " + Path("chord.ogg")), std::string::npos) << signal.err;
    ExpectValidOgg(Path("chord.ogg"));
    if (HaveTool("vorbiscomment")) {
        EXPECT_NE(Comments(Path("chord.ogg")).find("title=vssenc test signal"), std::string::npos);
    }
    // An existing file is replaced only with --overwrite, like every other write.
    WriteFile(Path("mine.wav"), "precious");
    RunResult kept = Vssenc({"-Q", "--test-signal", Path("mine.wav")});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find(Path("mine.wav") + ": cannot write the test signal: exists; not replaced"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(ReadFile(Path("mine.wav")), "precious");
    // A refused test signal must stop the run, not go on to encode the file that was already
    // there.
    EXPECT_FALSE(Exists(Path("mine.ogg")));
    RunResult replaced = Vssenc({"-Q", "--overwrite", "--test-signal", Path("mine.wav")});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    // Reading this many frames back shows that real audio has replaced the eight bytes of text.
    EXPECT_GT(ReadAudio(Path("mine.wav")).frames(), 44100u);
}

}  // namespace
