// The command line as users of oggenc, flac and opusenc meet it: what is
// refused before anything is opened, oggenc's spellings, where what was
// asked for goes, and serial numbers for reproducible output.
#include "tests/vssenc/vssenc_harness.h"

namespace vssenc_e2e {
namespace {

const AudioSpec Stereo{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30000};

// The serial numbers ogginfo reports for the file's logical streams, in hex.
std::vector<std::string> Serials(const std::string& ogg)
{
    std::vector<std::string> serials;
    const std::string info = Shell("ogginfo '" + ogg + "'").out;
    for (size_t at = info.find("serial: "); at != std::string::npos; at = info.find("serial: ", at + 1))
        serials.push_back(info.substr(at + 8, 8));
    return serials;
}

class VssencCliTest : public VssencTest {};

// Nonsense is refused with status 2 before any file is opened: no output
// appears, and the message says what is wrong.
TEST_F(VssencCliTest, NonsenseIsRefusedBeforeAnyFileIsOpened)
{
    MakeAudio(Path("in.wav"), Stereo);
    struct Refusal {
        std::vector<std::string> args;  // the input is added at the end
        const char* message;
    };
    const Refusal cases[] = {
        {{"--resample", "0"}, "1 to 200000 Hz, the rates libvorbis encodes (libsoxr converts"},
        {{"--resample", "384000"}, "1 to 200000 Hz"},
        {{"-j", "0"}, "--jobs: 0 is not from 1 to"},
        {{"-j", "-3"}, "--jobs: -3 is not from 1 to"},
        {{"--threads", "0"}, "--threads: 0 is not from 1 to 64 threads for one file's encode"},
        {{"--threads", "-2"}, "--threads: -2 is not from 1 to 64"},
        {{"--threads", "65"}, "--threads: 65 is not from 1 to 64"},
        {{"--threads", "two"}, "--threads: two is not from 1 to 64"},
        {{"-r", "--raw-endianness", "2"}, "--raw-endianness: 2 is not a byte order (0, 1)"},
        {{"-r", "--raw-float", "-B", "16"}, "--raw-float reads 32- or 64-bit samples, not -B 16"},
        {{"-r", "-B", "64"}, "-B 64 reads 64-bit floating-point samples only"},
        {{"-r", "-B", "12"}, "--raw-bits: 12 is not a sample size vssenc reads (8, 16, 24, 32, 64)"},
        {{"-r", "-C", "0"}, "--raw-chan: 0 is not from 1 to 255"},
        {{"-r", "-R", "0"}, "--raw-rate: 0 is not from 1 to 200000 Hz"},
        {{"-R", "48000"}, "--raw-rate requires --raw"},
        {{"-C", "1"}, "--raw-chan requires --raw"},
        {{"-B", "24"}, "--raw-bits requires --raw"},
        {{"--raw-float"}, "--raw-float requires --raw"},
        {{"--raw-endianness", "1"}, "--raw-endianness requires --raw"},
        {{"-q", "11"}, "--quality: 11 is not from -1 to 10"},
        {{"-q", "nan"}, "--quality: nan is not from -1 to 10"},
        {{"-q", "4", "-b", "128"}, "excludes --quality"},
        {{"-q", "4", "-M", "200"}, "excludes --quality"},
        {{"-q", "4", "--managed"}, "excludes --quality"},
        {{"-b", "0"}, "--bitrate: 0 is not from 1 to"},
        {{"--lowpass", "48001"}, "--lowpass: 48001 is not from 0 to 48000 Hz"},
        {{"--scale", "0"}, "--scale: 0 is not from"},
        {{"--scale", "nan"}, "--scale: nan is not from"},
        {{"-o", Path("x.ogg"), "-n", "%t"}, "--output excludes --names"},
        {{"-o", Path("x.ogg"), "--output-dir", Path("d")}, "--output excludes --output-dir"},
        {{"-o", Path("x.ogg"), Path("in.wav")}, "-o names one output, but 2 inputs were given"},
        {{"-o", Path("d") + "/", Path("in.wav")}, "-o names one output, but 2 inputs were given"},
        {{"--replaygain", "-o", "-"},
         "--replaygain writes its values into the file's header after the audio; it needs an output file"},
        {{"--album-gain", "-o", "-"},
         "--album-gain writes its values into the file's header after the audio; it needs an output file"},
        {{"-s", "4294967296"}, "--serial"},
        {{"-s", "-1"}, "--serial"},
        {{"--utf8", "-t", "Caf\xE9"}, "the text of -t is not valid UTF-8 (--utf8)"},
    };
    for (const Refusal& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(Path("in.wav"));
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        const RunResult r = Vssenc(args);
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\nwant: " << c.message << "\n"
                                                            << r.err;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(Listing(), std::vector<std::string>{"in.wav"}) << shown;
    }
}

// -b, -m and -M as oggenc takes them: --managed is accepted, and -m or -M
// alone select the managed mode with that limit. oggenc's own output for the
// same options is the measure.
TEST_F(VssencCliTest, ManagedModeSpelledAsOggencSpellsIt)
{
    if (!HaveTool("oggenc") || !HaveTool("ogginfo"))
        GTEST_SKIP() << "oggenc or ogginfo not installed";
    MakeAudio(Path("in.wav"), Stereo);
    struct ManagedCase {
        std::vector<std::string> options;
        std::vector<std::string> fields;  // ogginfo's fields that must match oggenc's
    };
    const ManagedCase cases[] = {
        {{"--managed", "-b", "128"}, {"Nominal bitrate", "Upper bitrate", "Lower bitrate"}},
        {{"--managed"}, {"Nominal bitrate", "Upper bitrate", "Lower bitrate"}},
        {{"-M", "200"}, {"Nominal bitrate", "Upper bitrate", "Lower bitrate"}},
        {{"-m", "96"}, {"Nominal bitrate", "Lower bitrate"}},
        {{"-m", "96", "-M", "200"}, {"Nominal bitrate", "Upper bitrate", "Lower bitrate"}},
        {{"-M", "200", "--hard-limit"}, {"Nominal bitrate", "Upper bitrate"}},
    };
    for (const ManagedCase& c : cases) {
        std::string options;
        for (const std::string& o : c.options)
            options += o + " ";
        SCOPED_TRACE(options);
        std::vector<std::string> args{"-Q", "--overwrite", "--config-dir", dir_, "-o", Path("vssenc.ogg")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path("in.wav"));
        const RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string oggencOptions = options;
        if (oggencOptions.find("--hard-limit") != std::string::npos)
            oggencOptions = "-M 200 ";  // oggenc has no hard limits; the figures are the same
        ASSERT_EQ(
            Shell("oggenc -Q " + oggencOptions + "-o '" + Path("oggenc.ogg") + "' '" + Path("in.wav") + "'")
                .status,
            0);
        for (const std::string& field : c.fields)
            EXPECT_EQ(OgginfoField(Path("vssenc.ogg"), field), OgginfoField(Path("oggenc.ogg"), field))
                << field;
        ExpectValidOgg(Path("vssenc.ogg"));
    }
}

// -s N: the first stream of the batch gets serial N, the next ones N+1, ...,
// on every page (ogginfo sees one stream per file and no broken page), also
// when the stream is written a second time for ReplayGain.
TEST_F(VssencCliTest, SerialNumbersFollowFromTheFirst)
{
    if (!HaveTool("ogginfo"))
        GTEST_SKIP() << "ogginfo not installed";
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        MakeAudio(Path(name), Stereo);
    struct SerialCase {
        std::vector<std::string> options;
        std::vector<std::string> serials;  // of a.ogg, b.ogg, c.ogg
    };
    const SerialCase cases[] = {
        {{"-s", "1234"}, {"000004d2", "000004d3", "000004d4"}},
        {{"--serial", "4294967294", "-j", "1"}, {"fffffffe", "ffffffff", "00000000"}},
        {{"-s", "7", "--album-gain"}, {"00000007", "00000008", "00000009"}},
        {{"-s", "7", "-f", "wav", "--output-dir", Path("riff")}, {}},  // checked through its data chunk below
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1] + (c.options.size() > 2 ? " " + c.options[2] : ""));
        std::vector<std::string> args{"-Q", "--overwrite"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            args.push_back(Path(name));
        const RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const char* outputs[] = {"a.ogg", "b.ogg", "c.ogg"};
        for (size_t i = 0; i < c.serials.size(); ++i) {
            EXPECT_EQ(Serials(Path(outputs[i])), std::vector<std::string>{c.serials[i]}) << outputs[i];
            const RunResult info = Shell("ogginfo '" + Path(outputs[i]) + "'");
            EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
        }
    }
    // The RIFF-wrapped stream (header of 66 bytes) carries the serial too.
    WriteFile(Path("data.ogg"), ReadFile(Path("riff/b.wav")).substr(66));
    EXPECT_EQ(Serials(Path("data.ogg")), std::vector<std::string>{"00000008"});
}

// The same input with the same -s gives the same bytes, run after run (and
// without -s two runs differ: the serial is random then).
TEST_F(VssencCliTest, SerialMakesTheOutputReproducible)
{
    MakeAudio(Path("in.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 60000},
              {{SF_STR_TITLE, "Same"}});
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-s", "42"}, std::vector<std::string>{"-s", "42", "-f", "wav"},
          std::vector<std::string>{"-s", "42", "--replaygain", "-b", "128"}}) {
        std::string outputs[2];
        for (int run = 0; run < 2; ++run) {
            std::vector<std::string> args{"-Q", "--overwrite", "-o", Path("run" + std::to_string(run))};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(Path("in.flac"));
            const RunResult r = Vssenc(args);
            ASSERT_EQ(r.status, 0) << r.err;
            outputs[run] = ReadFile(Path("run" + std::to_string(run)));
        }
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_TRUE(outputs[0] == outputs[1]) << options.back();
    }
    std::string unseeded[2];
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Vssenc({"-Q", "--overwrite", "-o", Path("free.ogg"), Path("in.flac")}).status, 0);
        unseeded[run] = ReadFile(Path("free.ogg"));
    }
    EXPECT_FALSE(unseeded[0] == unseeded[1]);
}

// Standard input without an output name is a filter to standard output, as
// with oggenc; -o makes the folders it names.
TEST_F(VssencCliTest, StandardInputAloneGoesToStandardOutputAndOutputFoldersAreMade)
{
    MakeAudio(Path("in.wav"), Stereo);
    const std::string ogg = Path("piped.ogg");
    const RunResult piped = Shell("'" VSSENC_BINARY "' -Q - < '" + Path("in.wav") + "' > '" + ogg + "'");
    ASSERT_EQ(piped.status, 0) << piped.out;
    ExpectValidOgg(ogg);
    ExpectDecodesTo(ogg, Stereo);

    // Among other inputs it still needs a name.
    const RunResult mixed = Vssenc({"-", Path("in.wav")}, Path("in.wav"));
    EXPECT_EQ(mixed.status, 2) << mixed.err;
    EXPECT_NE(mixed.err.find("standard input among other inputs needs an output name"), std::string::npos)
        << mixed.err;

    const RunResult made = Vssenc({"-Q", "-o", Path("new/dir/x.ogg"), Path("in.wav")});
    ASSERT_EQ(made.status, 0) << made.err;
    ExpectValidOgg(Path("new/dir/x.ogg"));
}

// What was asked for goes to standard output; errors and reports of work to
// standard error.
TEST_F(VssencCliTest, WhatWasAskedForGoesToStandardOutput)
{
    MakeAudio(Path("in.wav"), Stereo);
    struct StreamCase {
        std::vector<std::string> args;
        int status;
        const char* out;  // what standard output holds; null: nothing
        const char* err;  // what standard error holds; null: nothing
    };
    const StreamCase cases[] = {
        {{"--help"}, 0, "Usage: vssenc", nullptr},
        {{"--version"}, 0, "plug-in: ", nullptr},
        {{"--manual-page"}, 0, ".TH VSSENC 1", nullptr},
        {{"--bash-completion"}, 0, "complete -o filenames -F _vssenc vssenc", nullptr},
        {{"--show-settings", "--config-dir", dir_, "-q", "5"}, 0, "Quality:         50\n", "note: "},
        {{"--show-settings", "--config-dir", dir_, "-b", "5000"}, 1, "refuses this configuration", "note: "},
        {{"--bogus"}, 2, nullptr, "The following argument was not expected: --bogus"},
        {{"-Q", "-o", Path("x.ogg"), Path("in.wav")}, 0, nullptr, nullptr},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = Vssenc(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.out != nullptr) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
        if (c.err != nullptr) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        // What was asked for, into a full disk: lost output is an error, as
        // GNU tools report it.
        if (c.status == 0 && c.out != nullptr) {
            std::string command = std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                                  VSSENC_LSAN_SUPPRESSIONS + " '" VSSENC_BINARY "'";
            for (const std::string& arg : c.args)
                command += " '" + arg + "'";
            const RunResult full = Shell("{ " + command + " > /dev/full; }");
            EXPECT_EQ(full.status, 1) << full.out;
            EXPECT_NE(full.out.find("vssenc: standard output: write error"), std::string::npos) << full.out;
        }
    }
}

// --help reads as oggenc's and flac's: within 79 columns, each option's text
// beginning on its names' line, one blank line between groups, what options
// need or exclude in notes after them; its Inputs paragraph names every input
// format this suite encodes.
TEST_F(VssencCliTest, HelpNamesEveryInputFormatAndKeepsOneLineAnOption)
{
    const RunResult help = Vssenc({"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string& text = help.out;

    const size_t inputs = text.find("Inputs: ");
    ASSERT_NE(inputs, std::string::npos) << text;
    std::string paragraph = text.substr(inputs, text.find(" is standard input.", inputs) - inputs);
    std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
    for (const char* format : {"WAV", "WAVE_FORMAT_EXTENSIBLE", "RF64", "W64", "AIFF", "CAF", "FLAC",
                               "Ogg FLAC", "Ogg Vorbis", "Opus", "raw PCM"})
        EXPECT_NE(paragraph.find(format), std::string::npos) << format << " in: " << paragraph;

    std::istringstream lines(text);
    std::string line, previous = "x";
    bool inNotes = false;
    while (std::getline(lines, line)) {
        inNotes = inNotes || line == "Notes:";
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_FALSE(line.empty() && previous.empty()) << "two blank lines before: " << line;
        EXPECT_EQ(line.find("Needs:"), std::string::npos) << line;
        EXPECT_EQ(line.find("Excludes:"), std::string::npos) << line;
        // An option's line: its names, then its text on the same line.
        if (!inNotes && line.rfind("  -", 0) == 0) {
            const size_t gap = line.find("  ", 2);
            EXPECT_TRUE(gap != std::string::npos && line.find_first_not_of(' ', gap) != std::string::npos)
                << "no text beside the names: " << line;
        }
        previous = line;
    }
    const size_t notes = text.find("\nNotes:\n");
    ASSERT_NE(notes, std::string::npos) << text;
    for (const char* note : {"-B, -C, -R, --raw-float and --raw-endianness need -r.",
                             "-q excludes -b, --managed, -m, -M and --hard-limit.",
                             "-o excludes -n and --output-dir."})
        EXPECT_NE(text.find(note, notes), std::string::npos) << note << "\n" << text.substr(notes);
}

// --utf8: the texts are UTF-8 whatever the locale says; without it they are
// read in the locale's character set (here ISO-8859-1).
TEST_F(VssencCliTest, Utf8OptionTakesTheTextsAsUtf8InAnyLocale)
{
    if (!HaveTool("vorbiscomment") || !HaveTool("localedef"))
        GTEST_SKIP() << "vorbiscomment or localedef not installed";
    Shell("localedef -f ISO-8859-1 -i en_US '" + Path("en_US.ISO-8859-1") + "'");
    if (!Exists(Path("en_US.ISO-8859-1")))
        GTEST_SKIP() << "localedef could not build en_US.ISO-8859-1";
    MakeAudio(Path("in.wav"), Stereo);
    const std::vector<std::string> latin1{"LC_ALL=en_US.ISO-8859-1", "LOCPATH=" + dir_};
    const std::string cafe = "Caf\xC3\xA9";  // "Café" in UTF-8
    struct Utf8Case {
        bool utf8;
        std::string title;  // as it must reach the stream
    };
    for (const Utf8Case& c : {Utf8Case{true, cafe}, Utf8Case{false, "Caf\xC3\x83\xC2\xA9"}}) {
        std::vector<std::string> args{"-Q", "--overwrite",  "-t", cafe,          "-n",
                                      "%t", "--output-dir", dir_, Path("in.wav")};
        if (c.utf8)
            args.insert(args.begin(), "--utf8");
        const RunResult r = Vssenc(args, "/dev/null", latin1);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string ogg = Path(c.title + ".ogg");
        EXPECT_NE(Comments(ogg).find("title=" + c.title + "\n"), std::string::npos) << Comments(ogg);
    }
}

// --downmix on an input with nothing to downmix says so and encodes.
TEST_F(VssencCliTest, DownmixOfMonoIsANote)
{
    const AudioSpec mono{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 30000};
    MakeAudio(Path("mono.wav"), mono);
    const RunResult r = Vssenc({"--downmix", "-o", Path("mono.ogg"), Path("mono.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("mono.wav: note: --downmix: the input is mono; nothing to downmix"),
              std::string::npos)
        << r.err;
    ExpectDecodesTo(Path("mono.ogg"), mono);
}

}  // namespace
}  // namespace vssenc_e2e

namespace vssenc_e2e {
namespace {

// The README's spread of a library with GNU parallel, run here with the local
// machine as its one login (":"): every output is byte for byte the one a
// single vssenc with the same -s writes, wherever it was encoded.
TEST_F(VssencCliTest, LibrarySpreadWithGnuParallelIsReproducible)
{
    if (!HaveTool("parallel"))
        GTEST_SKIP() << "GNU parallel not installed";
    Shell("mkdir -p '" + Path("music/album") + "' '" + Path("reference") + "'");
    const char* names[] = {"one", "two", "three"};
    for (const char* name : names)
        MakeAudio(Path(std::string("music/album/") + name + ".flac"),
                  {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 40000});
    std::string bin = VSSENC_BINARY;
    bin.resize(bin.rfind('/'));
    const RunResult spread = Shell("cd '" + dir_ + "' && export PATH='" + bin + "':\"$PATH\" && " +
                                   "find music -name '*.flac' | parallel --will-cite --sshlogin : "
                                   "--transferfile {} --return {.}.ogg --cleanup vssenc -Q -s 1 -q 5 {}");
    ASSERT_EQ(spread.status, 0) << spread.out;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string ogg = Path(std::string("music/album/") + name + ".ogg");
        const std::string alone = Path(std::string("reference/") + name + ".ogg");
        ASSERT_EQ(Vssenc({"-Q", "-s", "1", "-q", "5", "-o", alone,
                          Path(std::string("music/album/") + name + ".flac")})
                      .status,
                  0);
        const std::string bytes = ReadFile(ogg);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == ReadFile(alone));
    }
}

}  // namespace
}  // namespace vssenc_e2e

namespace vssenc_e2e {
namespace {

// The tag fields both ways through RIFF INFO: the field options land in the
// INFO ids of a -f wav output, and a WAV input's INFO fields become the
// stream's comments of those names (as the manual page's table says).
TEST_F(VssencCliTest, TagFieldsMeetTheirRiffInfoIds)
{
    if (!HaveTool("vorbiscomment"))
        GTEST_SKIP() << "vorbiscomment not installed";
    struct FieldCase {
        const char* option;
        const char* comment;
        const char* info;
        int sndfile;
        const char* value;
    };
    const FieldCase fields[] = {
        {"-t", "title", "INAM", SF_STR_TITLE, "A Title"},
        {"-a", "artist", "IART", SF_STR_ARTIST, "Someone"},
        {"-d", "date", "ICRD", SF_STR_DATE, "1999"},
        {"-l", "album", "IPRD", SF_STR_ALBUM, "An Album"},
        {"-N", "tracknumber", "ITRK", SF_STR_TRACKNUMBER, "7"},
        {"-G", "genre", "IGNR", SF_STR_GENRE, "Jazz"},
        {"-c", "comment", "ICMT", SF_STR_COMMENT, "Notes"},
    };
    MakeAudio(Path("plain.wav"), Stereo);
    std::vector<std::string> args{"-Q", "-f", "wav", "-o", Path("tagged.wav")};
    for (const FieldCase& f : fields) {
        args.push_back(f.option);
        args.push_back(f.value);
    }
    args.push_back(Path("plain.wav"));
    const RunResult r = Vssenc(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string riff = ReadFile(Path("tagged.wav"));
    for (const FieldCase& f : fields) {
        const size_t at = riff.rfind(f.info);
        ASSERT_NE(at, std::string::npos) << f.info;
        EXPECT_EQ(riff.substr(at + 8, std::strlen(f.value) + 1), std::string(f.value) + '\0') << f.info;
    }

    std::map<int, std::string> info;
    for (const FieldCase& f : fields)
        info[f.sndfile] = f.value;
    MakeAudio(Path("info.wav"), Stereo, info);
    ASSERT_EQ(Vssenc({"-Q", "-o", Path("info.ogg"), Path("info.wav")}).status, 0);
    const std::string comments = Comments(Path("info.ogg"));
    for (const FieldCase& f : fields)
        EXPECT_NE(comments.find(std::string(f.comment) + "=" + f.value + "\n"), std::string::npos)
            << f.comment << "\n"
            << comments;
}

}  // namespace
}  // namespace vssenc_e2e

namespace vssenc_e2e {
namespace {

// Each field option writes the comment oggenc writes for the same option.
TEST_F(VssencCliTest, FieldOptionsWriteTheCommentsOggencWrites)
{
    if (!HaveTool("oggenc") || !HaveTool("vorbiscomment"))
        GTEST_SKIP() << "oggenc or vorbiscomment not installed";
    MakeAudio(Path("in.wav"), Stereo);
    const std::pair<const char*, const char*> options[] = {{"-t", "A Title"},  {"-a", "Someone"},
                                                           {"-l", "An Album"}, {"-d", "1999"},
                                                           {"-N", "7"},        {"-G", "Jazz"}};
    for (const auto& [option, value] : options) {
        SCOPED_TRACE(option);
        ASSERT_EQ(
            Vssenc({"-Q", "--overwrite", option, value, "-o", Path("vssenc.ogg"), Path("in.wav")}).status, 0);
        ASSERT_EQ(Shell(std::string("oggenc -Q ") + option + " '" + value + "' -o '" + Path("oggenc.ogg") +
                        "' '" + Path("in.wav") + "'")
                      .status,
                  0);
        // Beside each encoder's own "encoded by"/ENCODER line, the same comment.
        auto fields = [&](const std::string& ogg) {
            std::string kept;
            std::istringstream lines(Comments(ogg));
            for (std::string line; std::getline(lines, line);)
                if (line.compare(0, 8, "encoder=") != 0 && line.compare(0, 11, "encoded by=") != 0)
                    kept += line + "\n";
            return kept;
        };
        EXPECT_EQ(fields(Path("vssenc.ogg")), fields(Path("oggenc.ogg")));
    }
}

}  // namespace
}  // namespace vssenc_e2e
