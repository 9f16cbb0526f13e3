// End-to-end tests of vssenc for converting a music library: output names
// from patterns and folders, per-input tags, resampling, downmix and scale,
// ReplayGain against ffmpeg's ebur128 filter, cover art, and the manual
// page, completion and option manners. Outside tools judge the results:
// vorbiscomment, ogginfo, oggdec, ffprobe, ffmpeg, metaflac, base64, groff.
#include "tests/vssenc/vssenc_harness.h"

#include <cctype>
#include <complex>
#include <strings.h>
#include <sys/resource.h>

namespace {

using namespace vssenc_e2e;

// A file with a sine of the given frequency and amplitude on one channel
// (the others silent), for level checks.
void MakeToneOnChannel(const std::string& path, int format, int channels, int rate, size_t frames,
                       int channel, double hz, double amplitude)
{
    // When writing, libsndfile takes the format, channel count and rate from this struct; the
    // braces set its other fields to zero.
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion leaves just this helper, which is why it returns void. The calling test
    // goes on with the failure recorded, and its later steps then work on a missing or partial
    // file.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The buffer is interleaved and starts as silence; the loop then fills one slot per frame.
    // With 6 channels and channel 2, frames 0, 1 and 2 land at indices 2, 8 and 14.
    std::vector<double> samples(frames * static_cast<size_t>(channels), 0.0);
    for (size_t i = 0; i < frames; ++i)
        samples[i * channels + channel] = amplitude * std::sin(2 * Pi * hz * static_cast<double>(i) / rate);
    // sf_writef_double counts frames, not single samples, so the frame count is passed and
    // compared whatever the number of channels.
    ASSERT_EQ(sf_writef_double(file, samples.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    sf_close(file);
}

// Music-like programme: two tones whose level steps between loud and quiet
// sections, so that the loudness gate matters.
void MakeProgramme(const std::string& path, int rate, double seconds, double loudDb, double quietDb)
{
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    info.channels = 2;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The length is cut to whole frames: 0.2 s at 48000 Hz gives 9600 frames, 12 s at 44100 Hz
    // gives 529200.
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<double> samples(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The level goes by the whole second: seconds 0 and 1 are loud, 2 is quiet, 3 and 4 are
        // loud, 5 is quiet. A programme of 2 s or less never reaches quietDb.
        const double db = static_cast<int>(t) % 3 == 2 ? quietDb : loudDb;
        const double a = std::pow(10.0, db / 20.0);
        // The two weights add up to 1, so no sample goes beyond a, the level asked for. The
        // channels carry different tones, so neither is a copy of the other.
        samples[2 * i] = a * (0.6 * std::sin(2 * Pi * 330 * t) + 0.4 * std::sin(2 * Pi * 2500 * t));
        samples[2 * i + 1] = a * (0.6 * std::sin(2 * Pi * 220 * t) + 0.4 * std::sin(2 * Pi * 5000 * t));
    }
    ASSERT_EQ(sf_writef_double(file, samples.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    sf_close(file);
}

// The amplitude of the component at hz in one decoded channel (a single DFT
// bin over the middle of the signal), so that level and frequency both count.
double AmplitudeAt(const Decoded& d, int channel, double hz)
{
    // Just the middle half is measured, which keeps the start and end of a lossy encode out of the
    // result. One second at 48000 Hz gives frames 12000 to 36000, which is 500 whole cycles of a 1
    // kHz tone. An empty signal gives 0/0, a NaN that fails the caller's EXPECT_NEAR.
    const size_t begin = d.frames() / 4, end = 3 * d.frames() / 4;
    std::complex<double> sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += d.samples[i * d.channels + channel] *
               std::polar(1.0, -2 * Pi * hz * static_cast<double>(i) / d.rate);
    // A real sine splits its amplitude evenly between the positive and the negative frequency, and
    // the sum above sees one of them, hence the factor 2. A sine of 0.5 gives a mean of 0.25 and
    // so a result of 0.5.
    return 2.0 * std::abs(sum) / static_cast<double>(end - begin);
}

// Decodes through a temporary WAV beside the Ogg file and removes it after reading, so it doesn't
// stay in the test folder. Because the function returns a value it can't use ASSERT: a failed
// decode is recorded and the read is still tried.
Decoded DecodeOgg(const std::string& ogg)
{
    const std::string wav = ogg + ".decoded.wav";
    // Float output keeps the decoder's levels as they are, with no rounding to integers and no
    // clipping of peaks above full scale.
    const RunResult dec = Shell("ffmpeg -v error -y -i '" + ogg + "' -c:a pcm_f32le '" + wav + "'");
    EXPECT_EQ(dec.status, 0) << dec.out;
    Decoded d = ReadAudio(wav);
    ::unlink(wav.c_str());
    return d;
}

// The values of the comments NAME= in vorbiscomment's listing (names
// compared without case, as Vorbis comments are).
std::vector<std::string> CommentValues(const std::string& listing, const std::string& name)
{
    // A name counts only when '=' follows it directly, so TITLE doesn't match a line such as
    // TITLESORT=x. The length is tested first, which keeps the index inside the line. Values stay
    // in the order of the listing, and the picture tests rely on that order.
    std::vector<std::string> values;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > name.size() && line[name.size()] == '=' &&
            ::strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
            values.push_back(line.substr(name.size() + 1));
    return values;
}

// Gives the first value of that name. A missing comment and an empty one both come back as an
// empty string, so tests that care about presence use CountComments instead.
std::string CommentValue(const std::string& listing, const std::string& name)
{
    const std::vector<std::string> values = CommentValues(listing, name);
    return values.empty() ? std::string() : values.front();
}

// Counts repeats as well, which lets a test tell one value from a computed value written next to
// an old one.
size_t CountComments(const std::string& listing, const std::string& name)
{
    return CommentValues(listing, name).size();
}

// ffmpeg's ebur128 filter on a file (after extra filters): integrated
// loudness in LUFS and true peak in dBFS.
struct Ebur128 {
    // NAN marks a value that wasn't found in ffmpeg's output. It fails any EXPECT_NEAR it reaches,
    // so a missing measurement can't pass for a good one.
    double lufs = NAN, peakDb = NAN;
};
// The extra filters are put directly in front of ebur128, so a non-empty argument must end in a
// comma: "volume=0.5," becomes "volume=0.5,ebur128=peak=true". The log goes to stderr, which is
// why it is redirected into the captured output.
Ebur128 MeasureWithFfmpeg(const std::string& input, const std::string& filters = "")
{
    const RunResult r = Shell("ffmpeg -nostats -hide_banner -i '" + input + "' -af '" + filters +
                              "ebur128=peak=true' -f null - 2>&1");
    Ebur128 m;
    // The filter also logs running values while it works, with an "I:" of their own. Starting at
    // the last "Summary:" leaves just the final figures to search.
    const size_t summary = r.out.rfind("Summary:");
    if (summary == std::string::npos)
        return m;
    // "I:         -20.0 LUFS" and, under "True peak:", "Peak:       -19.9 dBFS".
    const std::string tail = r.out.substr(summary);
    // The offsets below skip the label itself, 2 characters for "I:" and 5 for "Peak:"; strtod
    // then passes over the blanks and stops at the unit.
    const size_t integrated = tail.find("I:");
    // The search minds case, so it goes past the heading "True peak:" and finds the value line
    // below it.
    const size_t peak = tail.find("Peak:");
    if (integrated != std::string::npos)
        m.lufs = std::strtod(tail.c_str() + integrated + 2, nullptr);
    if (peak != std::string::npos)
        m.peakDb = std::strtod(tail.c_str() + peak + 5, nullptr);
    return m;
}

// Reads the number in front of the unit; std::stod stops at the blank. An empty string, as
// CommentValue gives for a missing comment, makes std::stod throw, and GoogleTest reports that as
// a failure of the test.
double GainDb(const std::string& value)  // "-6.02 dB"
{
    EXPECT_NE(value.find(" dB"), std::string::npos) << value;
    return std::stod(value);
}

// ---------------------------------------------------------------------------
// Output names from patterns and folders.

TEST_F(VssencTest, PatternNamesFromTagsWithSlashColonAndNonAsciiMakeFolders)
{
    // A missing judge skips the test instead of failing it; GTEST_SKIP returns from the test body
    // at once.
    if (!HaveTool("vorbiscomment"))
        GTEST_SKIP() << "vorbiscomment not installed";
    const AudioSpec flac{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 22050};
    // Both inputs share artist and album, so both outputs go into one folder and just the title
    // and track number from the options keep their names apart.
    MakeAudio(Path("one.flac"), flac, {{SF_STR_ARTIST, "AC/DC"}, {SF_STR_ALBUM, "Live: Wien"}});
    MakeAudio(Path("two.flac"), flac, {{SF_STR_ARTIST, "AC/DC"}, {SF_STR_ALBUM, "Live: Wien"}});
    // The titles and track numbers from the options, one each, in order.
    const std::string title = "Über/Unter: \xE6\x9D\xB1\xE4\xBA\xAC?";  // "Über/Unter: 東京?"
    // The first -t and -N belong to one.flac, the second ones to two.flac, while %a and %l come
    // from the tags inside the FLAC files. The title is UTF-8 bytes, so the run gets a UTF-8
    // locale.
    RunResult r = Vssenc({"-Q", "-q", "2", "--output-dir", Path("library"), "-n", "%a/%l/%n %t", "-t", title,
                          "-t", "..", "-N", "1/2", "-N", "2/2", Path("one.flac"), Path("two.flac")},
                         "/dev/null", {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each slash, colon and question mark from a tag becomes an underscore, while the slashes of
    // the pattern itself make folders. %n keeps the number without its total, so "1/2" gives "1".
    // The literal is split after \x9C because the "b" that follows is a hex digit and would be
    // read as part of the escape.
    const std::string first = Path("library/AC_DC/Live_ Wien/1 \xC3\x9C"
                                   "ber_Unter_ \xE6\x9D\xB1\xE4\xBA\xAC_.ogg");
    const std::string second = Path("library/AC_DC/Live_ Wien/2 __.ogg");  // ".." never climbs
    ASSERT_TRUE(Exists(first)) << Shell("find '" + dir_ + "'").out;
    ASSERT_TRUE(Exists(second)) << Shell("find '" + dir_ + "'").out;
    ExpectValidOgg(first);
    // The tags themselves keep every character.
    const std::string comments = Comments(first);
    // The replacement of characters applies to file names alone; the comment must hold the title
    // byte for byte.
    EXPECT_EQ(CommentValue(comments, "TITLE"), title);
    EXPECT_EQ(CommentValue(comments, "ARTIST"), "AC/DC");
    EXPECT_EQ(CommentValue(comments, "TRACKNUMBER"), "1/2");
    EXPECT_EQ(CommentValue(Comments(second), "TITLE"), "..");
}

// Each case is a run of its own in the same folder, with names that differ from case to case, so
// no output gets in the way of a later one.
TEST_F(VssencTest, PatternRulesOfOggencAndNamesBesideOrInAFolder)
{
    const AudioSpec wav{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025};
    // This input has a title but no artist, so in the first case %a expands to "(none)".
    MakeAudio(Path("a.wav"), wav, {{SF_STR_TITLE, "x:y*z"}});
    ::mkdir(Path("in").c_str(), 0755);
    MakeAudio(Path("in/b.wav"), wav);
    // In the first case -X lists two characters and -P gives a replacement for the first alone:
    // the colon turns into "-" and the star is dropped, so "x:y*z" gives "x-yz". The second case
    // shows that a pattern already ending in .ogg doesn't get the extension twice.
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* expected;
    } cases[] = {
        {{"-n", Path("%t-%a"), "-X", ":*", "-P", "-"}, "a.wav", "x-yz-(none).ogg"},
        {{"-n", Path("%f.ogg")}, "a.wav", "a.ogg"},
        {{"--output-dir", Path("out/deeper")}, "in/b.wav", "out/deeper/b.ogg"},
        {{}, "in/b.wav", "in/b.ogg"},
        // -o with a name that ends in a separator: a folder, made when missing, as cp reads it.
        {{"-o", Path("new/")}, "a.wav", "new/a.ogg"},
        {{"-f", "wav", "-o", Path("new/wavs/")}, "in/b.wav", "new/wavs/b.wav"},
        {{"-o", Path("in/")}, "a.wav", "in/a.ogg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-Q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path(c.input));
        RunResult r = Vssenc(args);
        // A failed run ends the test here, while a wrong name below is just recorded, so that one
        // run can show several wrong names.
        ASSERT_EQ(r.status, 0) << c.expected << ": " << r.err;
        EXPECT_TRUE(Exists(Path(c.expected))) << c.expected << "\n" << Shell("find '" + dir_ + "'").out;
    }
}

// The clash can't be seen in the arguments, since it arises once %t has been replaced by each
// file's title.
TEST_F(VssencTest, ExpandedNamesAreCheckedForTheWholeBatch)
{
    const AudioSpec wav{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025};
    MakeAudio(Path("a.wav"), wav, {{SF_STR_TITLE, "Same"}});
    MakeAudio(Path("b.wav"), wav, {{SF_STR_TITLE, "Same"}});
    MakeAudio(Path("c.wav"), wav, {{SF_STR_TITLE, "Other"}});
    RunResult r = Vssenc({"-Q", "-n", Path("%t"), Path("a.wav"), Path("b.wav"), Path("c.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(Path("a.wav") + " and " + Path("b.wav") + " would both be written to " + Path("Same.ogg")),
        std::string::npos)
        << r.err;
    // Neither of the two clashing inputs is written, not even the first, while c.wav is still
    // encoded. The exit status is 1 all the same, because part of the batch failed.
    EXPECT_FALSE(Exists(Path("Same.ogg")));
    EXPECT_TRUE(Exists(Path("Other.ogg")));

    // A pattern that names an input of the batch.
    r = Vssenc({"-Q", "-f", "wav", "-n", Path("%f.wav"), Path("c.wav")});
    // With -f wav the pattern %f.wav expands to the name of c.wav itself.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would overwrite the input"), std::string::npos) << r.err;
    // The full count of 11025 frames shows that the input wasn't cut short or replaced.
    EXPECT_EQ(ReadAudio(Path("c.wav")).frames(), 11025u);
}

// Every output of the batch is checked against what its file system takes
// before the first encode: a name found impossible is reported before any
// other file is encoded, and nothing is made for it.
TEST_F(VssencTest, OutputNamesTheFileSystemRefusesAreFoundBeforeAnyEncode)
{
    const AudioSpec wav{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025};
    MakeAudio(Path("a.wav"), wav);
    MakeAudio(Path("b.wav"), wav);
    // A regular file with the name that the second case needs for a folder.
    WriteFile(Path("plain_file"), "x");
    // Seventeen levels of a 250-byte folder name: longer than any Linux path.
    std::string deep;
    for (int i = 0; i < 17; ++i)
        deep += "%a/";
    // 250 bytes stay below the usual limit of 255 for one name, so each folder name is fine by
    // itself. Seventeen of them with their slashes make 17 x 251 = 4267 bytes, which is over
    // Linux's 4096 for a path, so the length of the whole path is what gets refused.
    const std::string longName(250, 'y');
    // In both cases the pattern is the same for a.wav and b.wav. The first -a gives a.wav a
    // harmless name and the second gives b.wav an impossible one, so one output must succeed and
    // the other must be refused.
    struct Case {
        std::vector<std::string> args;
        std::string aOutput, bTrace;  // a's output; what would show that something was made for b
        const char* reason;
    } cases[] = {
        {{"-n", Path(deep + "%t"), "-a", "s", "-a", longName},
         Path("s/s/s/s/s/s/s/s/s/s/s/s/s/s/s/s/s/one.ogg"), Path(longName), "bytes long; the file system of"},
        {{"-n", Path("%a/%t"), "-a", "out", "-a", "plain_file"}, Path("out/one.ogg"),
         Path("plain_file/two.ogg"), "a file of that name is in the way"},
    };
    for (const Case& c : cases) {
        // One job and a.wav in first place mean that a check made just before each encode would
        // report b.wav after a.wav was done. There is no -Q, as the test needs the "a.wav -> "
        // line to know when that encode was reported.
        std::vector<std::string> args{"-j", "1", "-t", "one", "-t", "two"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path("a.wav"));
        args.push_back(Path("b.wav"));
        RunResult r = Vssenc(args);
        EXPECT_EQ(r.status, 1) << r.err;
        // Both positions are taken in the same stderr text, so the smaller one was printed first.
        // They are asserted to exist before the comparison, since npos would make it meaningless.
        const size_t refused = r.err.find(c.reason);
        const size_t aDone = r.err.find(Path("a.wav") + " -> ");
        ASSERT_NE(refused, std::string::npos) << r.err;
        ASSERT_NE(aDone, std::string::npos) << r.err;
        EXPECT_LT(refused, aDone) << r.err;
        EXPECT_NE(r.err.find("nothing written for " + Path("b.wav")), std::string::npos) << r.err;
        EXPECT_TRUE(Exists(c.aOutput)) << r.err;
        // In the first case this is the outermost folder for b.wav: not even the folders that
        // could have been made may be there.
        EXPECT_FALSE(Exists(c.bTrace)) << r.err;
    }
    // The file in the way must keep its content.
    EXPECT_EQ(ReadFile(Path("plain_file")), "x");

    // -o with a name longer than a file name may be: refused up front, not after the encode.
    const std::string tooLong = Path(std::string(300, 'x') + ".ogg");
    RunResult r = Vssenc({"-o", tooLong, Path("a.wav")});
    EXPECT_EQ(r.status, 1);
    // 300 letters and the 4 of ".ogg" make the 304 bytes in the message.
    EXPECT_NE(r.err.find("the file name " + std::string(300, 'x') + ".ogg is 304 bytes long"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(" -> "), std::string::npos) << r.err;  // never encoded
    // This is the system's own text for ENAMETOOLONG. Its absence shows that the name was refused
    // by a check and not by a failed attempt to open the file.
    EXPECT_EQ(r.err.find("File name too long"), std::string::npos) << r.err;
}

// An absolute pattern and an output folder contradict each other about where the file goes. Such a
// contradiction in the options ends with status 2, while a problem with an input or output, as in
// the tests above, ends with status 1.
TEST_F(VssencTest, AnAbsolutePatternWithAnOutputFolderIsAUsageError)
{
    MakeAudio(Path("a.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025});
    RunResult r = Vssenc({"-Q", "--output-dir", Path("out"), "-n", Path("abs/%f"), Path("a.wav")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--output-dir"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(Path("abs")));
    EXPECT_FALSE(Exists(Path("out")));
}

// Names made from tags are taken by FAT, exFAT and NTFS alike (a phone's SD card).
TEST_F(VssencTest, NamesFromTagsTravelToOtherFileSystems)
{
    MakeAudio(Path("a.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025});
    // Blanks and dots at the end of a name are dropped: "Intro." gives "Intro.ogg", not
    // "Intro..ogg". Windows device names get an underscore whatever their case, placed before the
    // first dot, so "aux.live" becomes "aux_.live". Trimming comes first: "com7 " turns into
    // "com7" and then "com7_". Folder names follow the same rules, as "Nul." and "LPT1" show.
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"-n", Path("%t"), "-t", "Intro."}, "Intro.ogg"},
        {{"-n", Path("%t"), "-t", "Outro "}, "Outro.ogg"},
        {{"-n", Path("%t"), "-t", "CON"}, "CON_.ogg"},
        {{"-n", Path("%t"), "-t", "aux.live"}, "aux_.live.ogg"},
        {{"-n", Path("%t"), "-t", "com7 "}, "com7_.ogg"},
        {{"-n", Path("%a/%t.ogg"), "-a", "Nul.", "-t", "x. "}, "Nul_/x.ogg"},
        {{"-n", Path("%a/%l/%t"), "-a", "The Band ", "-l", "LPT1", "-t", "y"}, "The Band/LPT1_/y.ogg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-Q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path("a.wav"));
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << c.expected << ": " << r.err;
        EXPECT_TRUE(Exists(Path(c.expected))) << c.expected << "\n" << Shell("find '" + dir_ + "'").out;
        ::unlink(Path(c.expected).c_str());
    }
}

// A tag that -X / -P empty never makes the name absolute: the output stays in
// the output folder, a placeholder standing for the empty folder name. The
// artist and album would make a name under /tmp if the title's folder fell away.
TEST_F(VssencTest, TagsEmptiedByTheNameRuleStayInTheOutputFolder)
{
    MakeAudio(Path("x.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025});
    // The process id makes the name unique, because a run that goes wrong would write into the
    // shared /tmp and not into the test's own folder.
    const std::string escape = "vssenc-escape-" + std::to_string(::getpid());
    // The rule empties the title in the first four cases, and "_" takes its place. In the fifth
    // nothing is removed, but a name of just dots has each dot replaced, so ".." gives "__". In
    // the last, dropping the slash from "../.." leaves "....", which becomes "____".
    struct Case {
        std::vector<std::string> rule;
        const char* title;
        const char* expected;  // inside out/
    } cases[] = {
        {{"-P", ""}, "/", "_/tmp/"},
        {{"-X", "?"}, "?", "_/tmp/"},
        {{"-X", "/", "-P", ""}, "//", "_/tmp/"},
        {{"-X", ". "}, ". .", "_/tmp/"},
        {{"-X", "x"}, "..", "__/tmp/"},
        {{"-X", "/", "-P", ""}, "../..", "____/tmp/"},  // "...." only dots
    };
    for (const Case& c : cases) {
        // The title is the first folder of the pattern. If it vanished, "%t/%a/%l" would shrink to
        // "/tmp/" and the escape name, which is the path looked for below.
        std::vector<std::string> args{"-Q", "--output-dir", Path("out"), "-n", "%t/%a/%l",
                                      "-t", c.title, "-a", "tmp", "-l", escape};
        args.insert(args.end(), c.rule.begin(), c.rule.end());
        args.push_back(Path("x.wav"));
        RunResult r = Vssenc(args);
        // The result is kept in a variable so that the stray file can be deleted before the check,
        // whether or not the check holds.
        const bool escaped = Exists("/tmp/" + escape + ".ogg");
        ::unlink(("/tmp/" + escape + ".ogg").c_str());
        EXPECT_FALSE(escaped) << c.title;
        ASSERT_EQ(r.status, 0) << c.title << ": " << r.err;
        const std::string expected = Path("out/" + std::string(c.expected) + escape + ".ogg");
        EXPECT_TRUE(Exists(expected)) << expected << "\n" << Shell("find '" + dir_ + "'").out;
        // The first four cases expect the same path, so without this removal a case could pass on
        // the file of the one before it.
        Shell("rm -rf '" + Path("out") + "'");
    }
}

TEST_F(VssencTest, TagOptionsOncePerInputOrOnceForAll)
{
    if (!HaveTool("vorbiscomment"))
        GTEST_SKIP() << "vorbiscomment not installed";
    const AudioSpec wav{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025};
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        MakeAudio(Path(name), wav);
    // -a is given once and goes to all three inputs; -t is given three times and is dealt out in
    // the order of the inputs.
    RunResult r = Vssenc({"-Q", "-a", "Band", "-t", "One", "-t", "Two", "-t", "Three", Path("a.wav"),
                          Path("b.wav"), Path("c.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const struct {
        const char* file;
        const char* title;
    } expected[] = {{"a.ogg", "One"}, {"b.ogg", "Two"}, {"c.ogg", "Three"}};
    for (const auto& e : expected) {
        const std::string comments = Comments(Path(e.file));
        EXPECT_EQ(CommentValue(comments, "TITLE"), e.title) << e.file;
        EXPECT_EQ(CommentValue(comments, "ARTIST"), "Band") << e.file;
    }

    // Two titles for three inputs say nothing clear: refused before any encode.
    r = Vssenc({"-Q", "--overwrite", "-t", "One", "-t", "Two", Path("a.wav"), Path("b.wav"), Path("c.wav")});
    // The run has --overwrite so that the files left by the first run can't be the cause of the
    // failure. Status 2 marks it as a mistake in the options.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-t was given 2 times for 3 inputs"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// PCM changes before the plug-in.

TEST_F(VssencTest, ResamplingKeepsTheDurationAndTheTonesFrequencies)
{
    if (!HaveTool("oggdec") || !HaveTool("ogginfo"))
        GTEST_SKIP() << "oggdec or ogginfo not installed";
    // The odd 123 frames make a length that isn't a round number of seconds: 96123 x 44100 / 48000
    // = 88313.006, so 88313 frames are expected.
    const size_t in = 48000 * 2 + 123;
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, in});
    RunResult r = Vssenc({"-Q", "-q", "6", "--resample", "44100", Path("in.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectValidOgg(Path("in.ogg"));
    EXPECT_NE(Shell("ogginfo '" + Path("in.ogg") + "'").out.find("Rate: 44100"), std::string::npos);
    ASSERT_EQ(Shell("oggdec -Q -o '" + Path("out.wav") + "' '" + Path("in.ogg") + "'").status, 0);
    const Decoded d = ReadAudio(Path("out.wav"));
    EXPECT_EQ(d.rate, 44100);
    const double expectedFrames = std::round(static_cast<double>(in) * 44100 / 48000);  // 88313
    // One frame of difference is allowed for rounding. Samples lost or padded at the ends by the
    // resampler or the codec would show up here.
    EXPECT_NEAR(static_cast<double>(d.frames()), expectedFrames, 1.0);
    // Each channel's tone, at its own frequency and level (220 Hz at 0.5,
    // 330 Hz at 0.45), now sampled at 44.1 kHz.
    EXPECT_NEAR(AmplitudeAt(d, 0, 220), 0.5, 0.01);
    // Each channel is searched for its own frequency, so swapped channels would fail here even
    // though both tones were present.
    EXPECT_NEAR(AmplitudeAt(d, 1, 330), 0.45, 0.01);
    EXPECT_GT(ChannelCorrelation(d, 0), 0.99);
    EXPECT_GT(ChannelCorrelation(d, 1), 0.99);
}

TEST_F(VssencTest, DownmixLevelsFollowTheItuCoefficients)
{
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    // A 1 kHz tone of 0.5 on one input channel; each output's level is
    // 0.5 x its coefficient: front 1, centre and surround 0.7071, LFE 0, each
    // row divided by its sum (1 + 2 x 0.7071 for 5.1, 1 + 3 x 0.7071 for 7.1).
    const double n5 = 1 / (1 + 2 * 0.70710678), n7 = 1 / (1 + 3 * 0.70710678);
    // In numbers: the front factor for 5.1 is 1 / 2.4142 = 0.4142, so a front tone of 0.5 comes
    // out at 0.2071 and a centre tone at 0.1464 on both sides. For 7.1 the factor is 1 / 3.1213 =
    // 0.3204, which gives 0.1133 for a back or side tone. Stereo becomes mono as half of each
    // channel, hence 0.25.
    const struct {
        const char* name;
        int channels;
        // An index in WAV channel order: front left, front right, centre, LFE, then the back or
        // surround pair, and for 7.1 the side pair as 6 and 7.
        int toneOn;
        double left, right;  // expected output levels; mono: left only
    } cases[] = {
        {"stereo_left", 2, 0, 0.25, -1},
        {"stereo_right", 2, 1, 0.25, -1},
        {"5.1_front_left", 6, 0, 0.5 * n5, 0},
        {"5.1_centre", 6, 2, 0.5 * 0.70710678 * n5, 0.5 * 0.70710678 * n5},
        {"5.1_lfe", 6, 3, 0, 0},
        {"5.1_right_surround", 6, 5, 0, 0.5 * 0.70710678 * n5},
        {"7.1_left_back", 8, 4, 0.5 * 0.70710678 * n7, 0},
        {"7.1_right_side", 8, 7, 0, 0.5 * 0.70710678 * n7},
    };
    for (const auto& c : cases) {
        const std::string in = Path(std::string(c.name) + ".wav");
        MakeToneOnChannel(in, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, c.channels, 48000, 48000, c.toneOn, 1000,
                          0.5);
        RunResult r = Vssenc({"-Q", "-q", "8", "--downmix", in});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const Decoded d = DecodeOgg(Path(std::string(c.name) + ".ogg"));
        // A negative right level in the table stands for a mono result, so it sets the channel
        // count expected here and skips the check of the second channel.
        ASSERT_EQ(d.channels, c.right < 0 ? 1 : 2) << c.name;
        EXPECT_NEAR(AmplitudeAt(d, 0, 1000), c.left, 0.005) << c.name << " left";
        if (c.right >= 0) {
            // A tone on one side must leave the other side at 0, which catches leaks between the
            // outputs as well as wrong levels.
            EXPECT_NEAR(AmplitudeAt(d, 1, 1000), c.right, 0.005) << c.name << " right";
        }
    }
    // Layouts without a downmix are refused with the reason.
    MakeToneOnChannel(Path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 48000, 4800, 0, 1000, 0.5);
    RunResult r = Vssenc({"-Q", "--downmix", Path("three.wav")});
    // The options are fine here and the input is what can't be handled, so the status is 1 and not
    // 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not 3 channels"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(Path("three.ogg")));
}

TEST_F(VssencTest, ScaleMultipliesTheLevel)
{
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    // An input level of 0.8 times the scale of 0.25 gives the 0.2 expected below.
    MakeToneOnChannel(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100, 0, 1000, 0.8);
    RunResult r = Vssenc({"-Q", "-q", "8", "--scale", "0.25", Path("in.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(AmplitudeAt(DecodeOgg(Path("in.ogg")), 0, 1000), 0.2, 0.004);
    // Zero, negative and non-numeric factors are mistakes in the options. --overwrite rules out
    // the existing in.ogg as the reason for the refusal.
    for (const char* bad : {"0", "-1", "nan"}) {
        r = Vssenc({"-Q", "--overwrite", "--scale", bad, Path("in.wav")});
        EXPECT_EQ(r.status, 2) << bad;
    }
}

// ---------------------------------------------------------------------------
// ReplayGain.

TEST_F(VssencTest, TrackGainAgreesWithFfmpegsEbur128Filter)
{
    if (!HaveTool("ffmpeg") || !HaveTool("vorbiscomment"))
        GTEST_SKIP() << "ffmpeg or vorbiscomment not installed";
    // Two loud seconds and one quiet one in turn, 16 dB apart, so a plain average over the whole
    // file would give another loudness than the gated one.
    MakeProgramme(Path("song.wav"), 44100, 12, -14, -30);
    MakeAudio(Path("old.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 48000 * 5});
    // A stale and absurd gain is planted in the input. If it were carried over, there would be two
    // values or one far from the measurement. The backslash protects the blank from the shell.
    ASSERT_EQ(Shell("metaflac --set-tag=REPLAYGAIN_TRACK_GAIN=-99.00\\ dB '" + Path("old.flac") + "'").status,
              0);
    // The measurement is of what is encoded: after --scale and --resample too.
    const struct {
        // song.wav is encoded twice, so the second case has a name pattern of its own. Its filter
        // repeats just the scaling, since a change of sample rate should leave loudness and peak
        // within the tolerances.
        const char* input;
        std::vector<std::string> options;
        const char* filters;  // the same change for ffmpeg
    } cases[] = {
        {"song.wav", {}, ""},
        {"song.wav", {"--scale", "0.5", "--resample", "48000", "-n", Path("%f-scaled")}, "volume=0.5,"},
        {"old.flac", {}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-Q", "--replaygain"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path(c.input));
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Cuts the name at its first dot, so "song.wav" gives "song", and the line below adds
        // "-scaled" for the case that has options.
        const std::string stem = std::string(c.input).substr(0, std::string(c.input).find('.'));
        const std::string ogg = Path(stem + (c.options.empty() ? "" : "-scaled") + ".ogg");
        ExpectValidOgg(ogg);
        const std::string comments = Comments(ogg);
        EXPECT_EQ(CountComments(comments, "REPLAYGAIN_TRACK_GAIN"), 1u) << comments;
        const Ebur128 reference = MeasureWithFfmpeg(Path(c.input), c.filters);
        ASSERT_FALSE(std::isnan(reference.lufs));
        // The gain is what brings the file to the reference of -18 LUFS: a file at -23 LUFS gets
        // -18 - (-23) = +5 dB.
        EXPECT_NEAR(GainDb(CommentValue(comments, "REPLAYGAIN_TRACK_GAIN")), -18.0 - reference.lufs, 0.1)
            << c.input << " " << c.filters;
        // The comment holds the peak as a linear factor and ffmpeg reports dBFS, so it is
        // converted first: 0.5 becomes -6.02 dB.
        EXPECT_NEAR(20 * std::log10(std::stod(CommentValue(comments, "REPLAYGAIN_TRACK_PEAK"))),
                    reference.peakDb, 0.2)
            << c.input << " " << c.filters;
        EXPECT_EQ(CountComments(comments, "REPLAYGAIN_ALBUM_GAIN"), 0u);
    }
}

TEST_F(VssencTest, AlbumGainIsTheSameInEveryFileAndAgreesWithFfmpegOverTheAlbum)
{
    if (!HaveTool("ffmpeg") || !HaveTool("vorbiscomment") || !HaveTool("sox"))
        GTEST_SKIP() << "ffmpeg, vorbiscomment or sox not installed";
    // The tracks differ in length as well as level, so the album's loudness isn't the plain mean
    // of the three track values.
    MakeProgramme(Path("1.wav"), 44100, 6, -12, -24);
    MakeProgramme(Path("2.wav"), 44100, 9, -20, -36);
    MakeProgramme(Path("3.wav"), 44100, 4, -26, -30);
    // Three jobs may finish in any order, and still each file must carry values that depend on all
    // three.
    RunResult r = Vssenc({"-Q", "-j", "3", "--album-gain", Path("1.wav"), Path("2.wav"), Path("3.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // sox joins the tracks, in the order of the album, into one file. Measuring that file gives
    // the album's reference without using anything vssenc computed.
    ASSERT_EQ(Shell("sox '" + Path("1.wav") + "' '" + Path("2.wav") + "' '" + Path("3.wav") + "' '" +
                    Path("album.wav") + "'")
                  .status,
              0);
    const Ebur128 album = MeasureWithFfmpeg(Path("album.wav"));
    ASSERT_FALSE(std::isnan(album.lufs));
    std::string albumGain;
    double highestTrackPeak = 0;
    for (const char* name : {"1", "2", "3"}) {
        const std::string ogg = Path(std::string(name) + ".ogg");
        ExpectValidOgg(ogg);
        const std::string comments = Comments(ogg);
        const std::string gain = CommentValue(comments, "REPLAYGAIN_ALBUM_GAIN");
        if (albumGain.empty())
            albumGain = gain;
        EXPECT_EQ(gain, albumGain) << name;
        // The track values must stay each file's own and not be replaced by the album's.
        EXPECT_NEAR(GainDb(CommentValue(comments, "REPLAYGAIN_TRACK_GAIN")),
                    -18.0 - MeasureWithFfmpeg(Path(std::string(name) + ".wav")).lufs, 0.1)
            << name;
        highestTrackPeak =
            std::max(highestTrackPeak, std::stod(CommentValue(comments, "REPLAYGAIN_TRACK_PEAK")));
        EXPECT_EQ(CommentValue(comments, "REPLAYGAIN_ALBUM_PEAK"),
                  CommentValue(Comments(Path("1.ogg")), "REPLAYGAIN_ALBUM_PEAK"));
    }
    EXPECT_NEAR(GainDb(albumGain), -18.0 - album.lufs, 0.1);
    // An album's peak is the highest of its tracks' peaks. The small tolerance covers the rounding
    // of the values as text.
    EXPECT_NEAR(std::stod(CommentValue(Comments(Path("1.ogg")), "REPLAYGAIN_ALBUM_PEAK")), highestTrackPeak,
                1e-6);
    // Nothing but the outputs is left in the folder.
    for (const std::string& name : Listing())
        EXPECT_TRUE(name.find(".wav") != std::string::npos || name.find(".ogg") != std::string::npos) << name;
}

// Files shorter than one 400 ms loudness block have no track values, but
// the album joins them into one programme: twelve files of 0.2 s get album
// values that agree with ffmpeg's measurement of the files joined.
TEST_F(VssencTest, AnAlbumOfFilesShorterThanABlockStillGetsItsValues)
{
    if (!HaveTool("ffmpeg") || !HaveTool("vorbiscomment") || !HaveTool("sox"))
        GTEST_SKIP() << "ffmpeg, vorbiscomment or sox not installed";
    // The warnings looked for below must appear in spite of -Q.
    std::vector<std::string> args{"-Q", "-j", "4", "--album-gain"};
    std::string joined = "sox";
    // Twelve pieces of 0.2 s make 2.4 s, enough for 400 ms blocks that span several files. Their
    // levels fall by 1 dB each, from -14 to -25 dB, so a lost or repeated file would shift the
    // result.
    for (int i = 0; i < 12; ++i) {
        const std::string wav = Path("short" + std::to_string(i) + ".wav");
        MakeProgramme(wav, 48000, 0.2, -14 - i, -30);
        args.push_back(wav);
        // The sox command grows in the same order as vssenc's arguments, because blocks run across
        // the joins and the order affects what they hold.
        joined += " '" + wav + "'";
    }
    RunResult r = Vssenc(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Shell(joined + " '" + Path("album.wav") + "'").status, 0);
    const Ebur128 album = MeasureWithFfmpeg(Path("album.wav"));
    ASSERT_FALSE(std::isnan(album.lufs));
    for (int i = 0; i < 12; ++i) {
        const std::string comments = Comments(Path("short" + std::to_string(i) + ".ogg"));
        EXPECT_EQ(CountComments(comments, "REPLAYGAIN_TRACK_GAIN"), 0u) << comments;
        // Said once for each file, in the spelling of every warning.
        const std::string warning = Path("short" + std::to_string(i) + ".wav") +
                                    ": warning: silent or shorter than 0.4 s; no track values written";
        // The second search starts one character after the first hit, so it finds just a repeat.
        // If there was no hit, npos + 1 wraps round to 0 and the text is searched again from its
        // start, again without a hit.
        const size_t at = r.err.find(warning);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << r.err;
        EXPECT_NEAR(GainDb(CommentValue(comments, "REPLAYGAIN_ALBUM_GAIN")), -18.0 - album.lufs, 0.1) << comments;
    }
}

TEST_F(VssencTest, AnAlbumWithAFailedFileGetsTrackValuesOnly)
{
    if (!HaveTool("vorbiscomment"))
        GTEST_SKIP() << "vorbiscomment not installed";
    MakeProgramme(Path("1.wav"), 44100, 3, -12, -24);
    // The file begins like a WAV but has no valid content, so it fails when it is opened.
    WriteFile(Path("2.wav"), "RIFF this is no audio file");
    RunResult r = Vssenc({"-Q", "--album-gain", Path("1.wav"), Path("2.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no album values written"), std::string::npos) << r.err;
    const std::string comments = Comments(Path("1.ogg"));
    // The good track is still written with its own values. A gain over part of the album would be
    // wrong for the whole, so no album value is stored.
    EXPECT_EQ(CountComments(comments, "REPLAYGAIN_TRACK_GAIN"), 1u) << comments;
    EXPECT_EQ(CountComments(comments, "REPLAYGAIN_ALBUM_GAIN"), 0u) << comments;
    EXPECT_FALSE(Exists(Path("2.ogg")));
}

// A file that fails at its final write (here the file-size limit, which its
// long comment passes while its stream alone does not) is a failed file of
// the album as one that failed before: the others get track values only.
TEST_F(VssencTest, AFailureAtTheFinalWriteLeavesTheAlbumIncomplete)
{
    if (!HaveTool("vorbiscomment") || !HaveTool("metaflac"))
        GTEST_SKIP() << "vorbiscomment or metaflac not installed";
    for (const char* name : {"1.flac", "2.flac"})
        MakeAudio(Path(name), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 44100 * 3});
    // Just the second file gets 6000 bytes of extra comment. Both are made from the same
    // specification, so this is what makes one output larger than the other.
    ASSERT_EQ(
        Shell("metaflac --set-tag=NOTES=" + std::string(6000, 'n') + " '" + Path("2.flac") + "'").status, 0);
    // A trial encode of the file without the long comment shows how large such an output is on
    // this machine, so that the limit below doesn't depend on a fixed number.
    RunResult probe = Vssenc({"-Q", "-o", Path("probe.ogg"), Path("1.flac")});
    ASSERT_EQ(probe.status, 0) << probe.err;
    struct stat st {};
    ASSERT_EQ(::stat(Path("probe.ogg").c_str(), &st), 0);

    // Beyond the limit a write fails with EFBIG (SIGXFSZ ignored, as vssenc inherits it).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Just the soft limit is lowered in the copy. The hard limit stays as it was, so the process
    // may raise the soft one again afterwards.
    struct rlimit limit = saved;
    // With a trial size of S the limit is S + 3000. The first output fits, with room for its
    // ReplayGain comments, while the second needs about S + 6000 and doesn't.
    limit.rlim_cur = static_cast<rlim_t>(st.st_size) + 3000;
    // The default action of SIGXFSZ would kill vssenc before it could report the error. An ignored
    // signal stays ignored in a child process, as does the limit, so both are set here just around
    // the run.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    RunResult r = Vssenc({"-Q", "-j", "2", "--album-gain", Path("1.flac"), Path("2.flac")});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the checks, so a failed check can't leave them set for
    // later tests in this process.
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(r.status, 1) << r.err;
    // "File too large" is the system's text for EFBIG, which shows that the run failed at the
    // limit and not for some other reason.
    EXPECT_NE(r.err.find(Path("2.ogg") + ": write failed: File too large"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no album values written"), std::string::npos) << r.err;
    // A failed final write must not leave a partial file under the output's name.
    EXPECT_FALSE(Exists(Path("2.ogg")));
    ExpectValidOgg(Path("1.ogg"));
    const std::string comments = Comments(Path("1.ogg"));
    EXPECT_EQ(CountComments(comments, "REPLAYGAIN_TRACK_GAIN"), 1u) << comments;
    EXPECT_EQ(CountComments(comments, "REPLAYGAIN_ALBUM_GAIN"), 0u) << comments;
    EXPECT_EQ(CountComments(comments, "REPLAYGAIN_ALBUM_PEAK"), 0u) << comments;
}

// Samples that are no finite numbers (NaN, infinity) in a float input are
// left out of the loudness, with a warning that counts them: the file gets
// its values, alone and as a track of an album.
TEST_F(VssencTest, NonFiniteSamplesAreLeftOutOfTheLoudness)
{
    if (!HaveTool("ffmpeg") || !HaveTool("vorbiscomment"))
        GTEST_SKIP() << "ffmpeg or vorbiscomment not installed";
    // A tone at a peak of 0.30, and the same with 46 NaN and 2 infinite samples.
    auto write = [](const std::string& path, bool damaged) {
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        info.channels = 1;
        info.samplerate = 44100;
        // Three seconds of mono make 132300 samples, so all the indices used for the damage below
        // lie inside the buffer.
        std::vector<float> samples(3 * 44100);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(0.3 * std::sin(2 * Pi * 997.0 * static_cast<double>(i) / 44100));
        if (damaged) {
            for (size_t k = 0; k < 46; ++k)
                samples[1000 + 2000 * k] = NAN;
            // The NaN samples sit at 1000, 3000 and so on up to 91000, all even. These two indices
            // are odd, so nothing overlaps and the count in the warning is 46 + 2 = 48.
            samples[50001] = INFINITY;
            samples[90001] = -INFINITY;
        }
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())),
                  static_cast<sf_count_t>(samples.size()));
        sf_close(file);
    };
    write(Path("clean.wav"), false);
    write(Path("damaged.wav"), true);
    // The undamaged twin gives the reference, since a single NaN could spoil a measurement of the
    // damaged file itself.
    const Ebur128 reference = MeasureWithFfmpeg(Path("clean.wav"));
    ASSERT_FALSE(std::isnan(reference.lufs));
    const struct {
        const char* option;
        std::vector<std::string> inputs;
    } cases[] = {
        {"--replaygain", {"damaged.wav"}},
        {"--album-gain", {"damaged.wav", "clean.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Both cases encode damaged.wav to the same name, so the second needs --overwrite.
        std::vector<std::string> args{"-Q", "--overwrite", c.option};
        for (const std::string& input : c.inputs)
            args.push_back(Path(input));
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(Path("damaged.wav") + ": warning: 48 samples"), std::string::npos) << r.err;
        // One NaN in a running sum would make the whole loudness NaN. This check makes sure the
        // file isn't then reported as having nothing to measure.
        EXPECT_EQ(r.err.find("silent"), std::string::npos) << r.err;
        for (const std::string& input : c.inputs) {
            const std::string comments = Comments(Path(input.substr(0, input.find('.')) + ".ogg"));
            EXPECT_NEAR(GainDb(CommentValue(comments, "REPLAYGAIN_TRACK_GAIN")), -18.0 - reference.lufs, 0.1)
                << input;
            EXPECT_NEAR(20 * std::log10(std::stod(CommentValue(comments, "REPLAYGAIN_TRACK_PEAK"))),
                        reference.peakDb, 0.2)
                << input;
            // Just the case with two inputs has album values. Both inputs are the same tone at the
            // same level, so the loudness of the two together equals that of one, and the same
            // reference serves.
            if (c.inputs.size() > 1) {
                EXPECT_NEAR(GainDb(CommentValue(comments, "REPLAYGAIN_ALBUM_GAIN")), -18.0 - reference.lufs,
                            0.1)
                    << input;
            }
        }
    }
}

TEST_F(VssencTest, ReplayGainNeedsAPlainOggFile)
{
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025});
    // The two kinds of output without a plain Ogg file: standard output and WAV. Both count as
    // mistakes in the options, and the message names --replaygain even when --album-gain was the
    // option given.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--replaygain", "-o", "-", Path("in.wav")},
          std::vector<std::string>{"--album-gain", "-f", "wav", "-o", Path("out.wav"), Path("in.wav")}}) {
        RunResult r = Vssenc(args, "/dev/null");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--replaygain"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(Exists(Path("out.wav")));
}

// ---------------------------------------------------------------------------
// Cover art.

// The FLAC picture block of a METADATA_BLOCK_PICTURE comment, decoded by
// coreutils' base64: type, MIME type, description, width, height and data.
struct PictureFields {
    // A field that the block doesn't reach stays 0, since word() returns 0 past the end of the
    // data.
    uint32_t type = 0, width = 0, height = 0, depth = 0, colors = 0;
    std::string mime, description, data;
};
// scratch is the start of a path; the files made from it, ending in .b64 and .block, stay in the
// folder. A second call with the same scratch replaces them, so the result is complete in the
// returned struct.
PictureFields DecodePictureComment(const std::string& base64, const std::string& scratch)
{
    WriteFile(scratch + ".b64", base64);
    EXPECT_EQ(std::system(("base64 -d '" + scratch + ".b64' > '" + scratch + ".block'").c_str()), 0);
    const std::string b = ReadFile(scratch + ".block");
    // Reads a 32-bit number with the highest byte first: 00 00 00 40 gives 64. The cast keeps
    // bytes above 0x7F from turning negative, and the bound stops the read at the end of a block
    // that is too short.
    auto word = [&b](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
            v = v << 8 | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    PictureFields p;
    size_t at = 0;
    p.type = word(at);
    // The cursor is moved inside the call, so the order of these statements is part of the
    // parsing. For "image/png" and "Inside", the MIME length is at 4, its text at 8, the
    // description length at 17, its text at 21, the width at 27, the data length at 43 and the
    // data at 47.
    const uint32_t mime = word(at += 4);
    p.mime = b.substr(at += 4, mime);
    const uint32_t description = word(at += mime);
    p.description = b.substr(at += 4, description);
    at += description;
    p.width = word(at);
    p.height = word(at + 4);
    p.depth = word(at + 8);
    p.colors = word(at + 12);
    const uint32_t length = word(at + 16);
    p.data = b.substr(at + 20, length);
    return p;
}

TEST_F(VssencTest, PictureCommentsDecodeToTheSameImageBytes)
{
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe") || !HaveTool("metaflac") || !HaveTool("vorbiscomment") ||
        !HaveTool("base64"))
        GTEST_SKIP() << "ffmpeg, ffprobe, metaflac, vorbiscomment or base64 not installed";
    // The two pictures differ in format and size, so neither can be taken for the other in the
    // checks.
    ASSERT_EQ(
        Shell("ffmpeg -v error -f lavfi -i testsrc=s=64x48 -frames:v 1 '" + Path("cover.jpg") + "'").status,
        0);
    ASSERT_EQ(
        Shell("ffmpeg -v error -f lavfi -i testsrc=s=32x32 -frames:v 1 '" + Path("inside.png") + "'").status,
        0);
    MakeAudio(Path("song.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 44100});
    // The argument's fields are type, MIME type, description, dimensions and file. MIME type and
    // dimensions are left empty for metaflac to read from the image.
    ASSERT_EQ(Shell("metaflac --import-picture-from='6||Inside||" + Path("inside.png") + "' '" +
                    Path("song.flac") + "'")
                  .status,
              0);

    RunResult r = Vssenc({"-Q", "--picture", Path("cover.jpg"), Path("song.flac")});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectValidOgg(Path("song.ogg"));
    const std::vector<std::string> pictures =
        CommentValues(Comments(Path("song.ogg")), "METADATA_BLOCK_PICTURE");
    // Fatal, because the lines below index both elements.
    ASSERT_EQ(pictures.size(), 2u);
    // The picture the user gives comes first, before the input's own.
    const PictureFields carried = DecodePictureComment(pictures[1], Path("p1"));
    EXPECT_EQ(carried.type, 6u);
    EXPECT_EQ(carried.mime, "image/png");
    EXPECT_EQ(carried.description, "Inside");
    EXPECT_EQ(carried.data, ReadFile(Path("inside.png")));
    const PictureFields added = DecodePictureComment(pictures[0], Path("p0"));
    EXPECT_EQ(added.type, 3u);  // front cover
    EXPECT_EQ(added.mime, "image/jpeg");
    // The option named just a file, so type 3, the MIME type and the size must come from defaults
    // and from the image itself.
    EXPECT_EQ(added.width, 64u);
    EXPECT_EQ(added.height, 48u);
    EXPECT_EQ(added.data, ReadFile(Path("cover.jpg")));
    // ffmpeg reads the cover as an attached picture of the stream.
    const std::string streams = Shell("ffprobe -v error -show_streams '" + Path("song.ogg") + "'").out;
    EXPECT_NE(streams.find("codec_name=mjpeg"), std::string::npos) << streams;
    EXPECT_NE(streams.find("width=64"), std::string::npos) << streams;

    // song.flac still holds its own picture, so an output without any shows that the option drops
    // what the input brings.
    r = Vssenc({"-Q", "--discard-pictures", "-o", Path("bare.ogg"), Path("song.flac")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(CommentValues(Comments(Path("bare.ogg")), "METADATA_BLOCK_PICTURE").empty());

    // The name says JPEG and the content doesn't, so this passes only if the bytes are looked at
    // and not the extension.
    WriteFile(Path("fake.jpg"), "GIF89a not a jpeg");
    r = Vssenc({"-Q", "--picture", Path("fake.jpg"), "-o", Path("fake.ogg"), Path("song.flac")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a JPEG or PNG"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(Path("fake.ogg")));
}

// --picture takes flac's five-field picture argument: the same argument given
// to metaflac and to vssenc makes the same picture block.
TEST_F(VssencTest, PictureArgumentsAsFlacReadsThem)
{
    if (!HaveTool("ffmpeg") || !HaveTool("flac") || !HaveTool("metaflac") || !HaveTool("vorbiscomment") ||
        !HaveTool("base64"))
        GTEST_SKIP() << "ffmpeg, flac, metaflac, vorbiscomment or base64 not installed";
    for (const char* image : {"cover.png", "cover.jpg", "anim.gif"})
        ASSERT_EQ(
            Shell("ffmpeg -v error -f lavfi -i testsrc=s=40x30 -frames:v 1 '" + Path(image) + "'").status, 0);
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 20000});
    // The first argument fills each field with values that don't match the 40x30 image, which
    // shows that given values are kept as they are. The others leave fields empty, to be filled in
    // as metaflac does it. Type 21 lies beyond the named types 0 to 20 and must be accepted too.
    const std::string arguments[] = {
        "4|image/x-test|Back side|10x20x24/5|" + Path("cover.png"),
        "6||Inside||" + Path("cover.png"),
        "||||" + Path("cover.jpg"),
        "21||||" + Path("cover.png"),
        "8||Artist \xC3\xA9||" + Path("cover.jpg"),
        "|image/gif||40x30x8/256|" + Path("anim.gif"),
    };
    // metaflac's listing of the block: "  type: 4 (Cover (back))" and so on,
    // after the block's own type and length.
    auto field = [](const std::string& listing, const std::string& name) {
        // The search starts behind the block's "length" line, as the block has a "type" line of
        // its own above it. The 5 added below covers the line break, two blanks, the colon and the
        // blank after it. The value ends at the next blank, so "4 (Cover (back))" gives "4".
        const size_t at = listing.find("\n  " + name + ": ", listing.find("\n  length: "));
        if (at == std::string::npos)
            return std::string("missing");
        const size_t from = at + name.size() + 5;
        return listing.substr(from, listing.find_first_of(" \n", from) - from);
    };
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        // flac -f writes the reference anew for each argument, so it holds exactly one picture
        // when it is listed.
        ASSERT_EQ(Shell("flac -s -f -o '" + Path("ref.flac") + "' '" + Path("in.wav") + "' && metaflac " +
                        "--import-picture-from='" + argument + "' '" + Path("ref.flac") + "'")
                      .status,
                  0);
        const std::string listing =
            Shell("metaflac --list --block-type=PICTURE '" + Path("ref.flac") + "'").out;
        const RunResult r =
            Vssenc({"-Q", "--overwrite", "--picture", argument, "-o", Path("out.ogg"), Path("in.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> pictures =
            CommentValues(Comments(Path("out.ogg")), "METADATA_BLOCK_PICTURE");
        ASSERT_EQ(pictures.size(), 1u);
        const PictureFields p = DecodePictureComment(pictures[0], Path("p"));
        EXPECT_EQ(std::to_string(p.type), field(listing, "type"));
        EXPECT_EQ(p.mime, field(listing, "MIME type"));
        // A description may contain blanks, as "Back side" does, and field() would cut it at the
        // first one. So the text is taken to the end of its line; 16 is the length of the label
        // with its line break and blanks.
        const size_t at = listing.find("\n  description: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(p.description, listing.substr(at + 16, listing.find('\n', at + 1) - at - 16));
        EXPECT_EQ(std::to_string(p.width), field(listing, "width"));
        EXPECT_EQ(std::to_string(p.height), field(listing, "height"));
        EXPECT_EQ(std::to_string(p.depth), field(listing, "depth"));
        EXPECT_EQ(std::to_string(p.colors), field(listing, "colors"));
        // The file name is what follows the last bar of the argument.
        EXPECT_EQ(p.data, ReadFile(argument.substr(argument.rfind('|') + 1)));
    }
    // What flac refuses, vssenc refuses before it encodes.
    const std::string refused[] = {"x||||" + Path("cover.png"), "3|||12x|" + Path("cover.png"),
                                   "|-->|||http://example.com/a.png"};
    // A type that is neither a number nor empty, dimensions that break off, and a link in place of
    // an image file. metaflac must refuse each one too, which keeps the table true to flac's own
    // rules.
    for (const std::string& argument : refused) {
        SCOPED_TRACE(argument);
        EXPECT_NE(
            Shell("metaflac --import-picture-from='" + argument + "' '" + Path("ref.flac") + "'").status,
            0);
        const RunResult r = Vssenc({"--picture", argument, "-o", Path("no.ogg"), Path("in.wav")});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_FALSE(Exists(Path("no.ogg")));
    }
}

// ---------------------------------------------------------------------------
// Manual page, completion and the usual options.

TEST_F(VssencTest, ManualPageAndCompletionAreInstalledFromTheOptionTable)
{
    if (!HaveTool("groff") || !HaveTool("bash"))
        GTEST_SKIP() << "groff or bash not installed";
    // The installation goes into the test's own folder, so nothing on the system changes.
    // VSSENC_BUILD_DIR is a string literal that the compiler joins with its neighbours.
    const RunResult install =
        Shell("cmake --install '" VSSENC_BUILD_DIR "' --prefix '" + Path("prefix") + "'");
    ASSERT_EQ(install.status, 0) << install.out;
    const std::string page = Path("prefix/share/man/man1/vssenc.1");
    ASSERT_TRUE(Exists(page));
    // With -ww groff reports each warning and with -z it prints no page, so any output at all is a
    // complaint about the markup.
    EXPECT_EQ(Shell("groff -man -ww -z '" + page + "'").out, "");
    // Unhyphenated and wide, so that no option name is broken across lines.
    const std::string text = Shell("groff -man -rHY=0 -rLL=300n -Tascii -P-cbou '" + page + "'").out;
    // Every option --help shows is on the page.
    const std::string help = Vssenc({"--help"}).out;
    size_t options = 0;
    // Walks through the help text from one "--" to the next and takes the letters, digits and
    // hyphens that follow as the option's name.
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        const std::string option = help.substr(at, end - at);
        // A bare "--" and dashes inside other words aren't options: the name needs two or more
        // characters, and a blank, a comma or the start of the text must come before it.
        if (option.size() > 3 && (at == 0 || help[at - 1] == ' ' || help[at - 1] == ',')) {
            EXPECT_NE(text.find(option), std::string::npos) << option;
            ++options;
        }
        // The loop adds 2 before it searches again, so the next search begins exactly at the end
        // of this option.
        at = end - 2;
    }
    // Without a lower bound the loop would also pass if it found no options at all.
    EXPECT_GT(options, 40u);
    EXPECT_NE(text.find("REPLAYGAIN"), std::string::npos);
    // FILES lists every key of the settings file with its default.
    const size_t files = text.find("\nFILES\n");
    ASSERT_NE(files, std::string::npos);
    // The page sets the keys and defaults in columns of varying width. With the blanks merged,
    // "Bitrate      160" reads "Bitrate 160" and can be searched as plain text.
    std::string filesSection;  // with every run of blanks made one space
    for (size_t at = files, end = text.find("\nSEE ALSO\n"); at < end; ++at) {
        const bool blank = std::isspace(static_cast<unsigned char>(text[at])) != 0;
        if (!blank || filesSection.empty() || filesSection.back() != ' ')
            filesSection += blank ? ' ' : text[at];
    }
    for (const char* row : {"UseChannelCoupling TRUE", "Bitrate 160", "Quality 40", "LPF CutOff Freq -1",
                            "UseBitrateLimit FALSE", "UseHardLimit FALSE", "MinBitrate 48",
                            "MaxBitrate 352"})
        EXPECT_NE(filesSection.find(row), std::string::npos) << row << "\n" << filesSection;

    // The installed program must also run from its new place and name its plug-in there.
    const RunResult version = Shell("'" + Path("prefix/bin/vssenc") + "' --version");
    EXPECT_EQ(version.status, 0) << version.out;
    EXPECT_NE(version.out.find("plug-in: "), std::string::npos) << version.out;

    // What the completion offers for the last word, in a folder holding
    // song.wav and the folder sofa: after a flag, which takes no value, file
    // names again; after an option's value, nothing but its words.
    ASSERT_EQ(::mkdir(Path("c").c_str(), 0755), 0);
    // The folder and the file both begin with "so", so one typed prefix shows whether files,
    // folders, both or neither are offered.
    ASSERT_EQ(::mkdir(Path("c/sofa").c_str(), 0755), 0);
    WriteFile(Path("c/song.wav"), "");
    const std::pair<const char*, const char*> completions[] = {
        {"vssenc --resa", "--resample"},
        {"vssenc -f ''", "ogg wav"},
        {"vssenc -Q so", "sofa song.wav"},
        {"vssenc --overwrite --discard-pictures so", "sofa song.wav"},
        {"vssenc -q so", ""},
        {"vssenc --output-dir so", "sofa"},
        {"vssenc -o so", "sofa song.wav"},
    };
    for (const auto& [line, offered] : completions) {
        SCOPED_TRACE(line);
        // The script does what bash does on a press of Tab: it fills COMP_WORDS and the index of
        // the last word, calls the completion function and reads COMPREPLY. The line is put in
        // unquoted so that the shell splits it into words, and '' stays as an empty last word.
        // Sorting makes the result independent of the order of the offers.
        WriteFile(Path("complete.sh"), "source '" + Path("prefix/share/bash-completion/completions/vssenc") +
                                           "'\ncd '" + Path("c") + "'\nCOMP_WORDS=(" + line +
                                           "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vssenc\n"
                                           "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '\n");
        // When nothing is offered, printf still prints one empty line, so the expected text is a
        // single line break in that case too.
        EXPECT_EQ(Shell("bash '" + Path("complete.sh") + "'").out, std::string(offered) + "\n");
    }
}

// An installed vssenc (the module in <prefix>/lib/vssenc) reads the user's
// settings, as the XDG Base Directory rules place them; the build
// tree's keeps them beside the module.
TEST_F(VssencTest, InstalledVssencReadsTheUsersSettingsFolder)
{
    const RunResult install =
        Shell("cmake --install '" VSSENC_BUILD_DIR "' --prefix '" + Path("prefix") + "'");
    ASSERT_EQ(install.status, 0) << install.out;
    ASSERT_EQ(::mkdir(Path("xdg").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("xdg/vssenc").c_str(), 0755), 0);
    // 96 differs from the default of 160 that the manual page gives, so seeing it in the report
    // proves that this file was read.
    WriteFile(Path("xdg/vssenc/Encoder.cfg"), "[VERevezar]\nBitrate=96\n");
    const std::string installed = Path("prefix/bin/vssenc");
    // env is placed first so that it can be an option such as "-u NAME" as well as an assignment.
    // The LSAN_OPTIONS entry passes the suppressions file along for builds with the leak
    // sanitizer.
    auto settings = [&](const std::string& binary, const std::string& env) {
        return Shell("env " + env +
                     " LSAN_OPTIONS=print_suppressions=0:suppressions=" VSSENC_LSAN_SUPPRESSIONS " '" +
                     binary + "' --show-settings")
            .out;
    };
    const std::string xdg = settings(installed, "XDG_CONFIG_HOME='" + Path("xdg") + "'");
    EXPECT_NE(xdg.find("Settings file:   " + Path("xdg/vssenc/Encoder.cfg") + "\n"), std::string::npos)
        << xdg;
    EXPECT_NE(xdg.find("Bitrate:         96\n"), std::string::npos) << xdg;
    // Without XDG_CONFIG_HOME (or with a relative one): ~/.config.
    for (const std::string env : {"-u XDG_CONFIG_HOME", "XDG_CONFIG_HOME=relative"}) {
        SCOPED_TRACE(env);
        // The folder "home" is never created, so the report names the path it would use and says
        // that nothing was found there. A relative XDG_CONFIG_HOME must be ignored, as the XDG
        // rules ask.
        const std::string home = settings(installed, env + " HOME='" + Path("home") + "'");
        EXPECT_NE(home.find("Settings file:   " + Path("home/.config/vssenc/Encoder.cfg") + " (not found"),
                  std::string::npos)
            << home;
    }
    // The build tree's vssenc keeps the settings beside its module.
    const std::string tree = settings(VSSENC_BINARY, "XDG_CONFIG_HOME='" + Path("xdg") + "'");
    // The folder of the build tree's program, where its module is expected too. The run above had
    // XDG_CONFIG_HOME pointing to a folder with valid settings, so this also shows that the build
    // tree doesn't look there.
    const std::string beside = std::string(VSSENC_BINARY).substr(0, std::string(VSSENC_BINARY).rfind('/'));
    EXPECT_NE(tree.find("Settings file:   " + beside + "/Encoder.cfg"), std::string::npos) << tree;
    // The manual page says where.
    const std::string page = ReadFile(Path("prefix/share/man/man1/vssenc.1"));
    EXPECT_NE(page.find("XDG_CONFIG_HOME"), std::string::npos);
}

TEST_F(VssencTest, HelpGroupsVerboseReportAndIgnoreLengthAlias)
{
    const std::string help = Vssenc({"--help"}).out;
    // The headings must appear in this order; each position is compared with the one before.
    const char* groups[] = {"General:", "Raw input:", "Encoding", "Naming:", "Tags"};
    size_t last = 0;
    for (const char* group : groups) {
        const size_t at = help.find(group);
        ASSERT_NE(at, std::string::npos) << group;
        EXPECT_GT(at, last) << group;
        last = at;
    }

    // A WAV whose header promises more than it holds: refused, then encoded
    // with oggenc's spelling of the option.
    MakeAudio(Path("in.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100});
    const std::string whole = ReadFile(Path("in.wav"));
    // Half of the file is kept with its header unchanged, so the header now promises about twice
    // the samples that are there.
    WriteFile(Path("cut.wav"), whole.substr(0, whole.size() / 2));
    // Without the option a short file is an error of the input, status 1. The run below uses the
    // same file, so the option alone makes the difference.
    EXPECT_EQ(Vssenc({"-Q", Path("cut.wav")}).status, 1);
    RunResult r = Vssenc({"-v", "--ignorelength", "--resample", "32000", Path("cut.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists(Path("cut.ogg")));
    // The report may go to either stream, so both are searched as one text.
    const std::string said = r.out + r.err;
    // No -q was given, so the quality in the report is the one vssenc chooses by itself.
    for (const char* part : {"encoder library: ", "libvorbis", "16-bit PCM", "resampled to 32000 Hz",
                             "quality 3.0", "encoded in ", "x real time"})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
}

}  // namespace
