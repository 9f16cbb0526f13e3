// The input read once, whatever way it comes: every comment and picture of
// FLAC, Ogg FLAC, Ogg Vorbis and Opus inputs reaches the output by path,
// through a pipe and through a named FIFO; pictures keep their order and
// their own switch; the writer's ENCODER comment stays behind; every input
// path is opened once. The inputs are made by flac, metaflac, oggenc,
// vorbiscomment, opusenc and ffmpeg; vorbiscomment, oggdec, base64 and strace
// judge the outputs.
#include <strings.h>
#include <tuple>

#include "tests/vssenc/vssenc_harness.h"

namespace vssenc_e2e {
namespace {

const AudioSpec Shape{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30000};

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool HasName(const std::string& line, const char* name)
{
    const size_t n = std::strlen(name);
    return line.size() > n && line[n] == '=' && ::strncasecmp(line.c_str(), name, n) == 0;
}

// The comments of an output as vorbiscomment lists them, apart from the
// plug-in's own "encoded by" and the pictures.
std::vector<std::string> TextComments(const std::string& listing)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(listing))
        if (!HasName(line, "encoded by") && !HasName(line, "METADATA_BLOCK_PICTURE"))
            out.push_back(line);
    return out;
}

std::vector<std::string> PictureValues(const std::string& listing)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(listing))
        if (HasName(line, "METADATA_BLOCK_PICTURE"))
            out.push_back(line.substr(std::strlen("METADATA_BLOCK_PICTURE=")));
    return out;
}

// The picture type and image bytes of a METADATA_BLOCK_PICTURE value, decoded
// by coreutils' base64: the first and the last field of the FLAC picture block.
struct PictureFields {
    uint32_t type = 0;
    std::string image;
};
PictureFields DecodePicture(const std::string& base64, const std::string& scratch)
{
    WriteFile(scratch + ".b64", base64);
    if (std::system(("base64 -d '" + scratch + ".b64' > '" + scratch + ".block'").c_str()) != 0)
        return {};
    const std::string block = ReadFile(scratch + ".block");
    if (block.size() < 32)
        return {};
    auto word = [&block](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(block.at(at + i));
        return v;
    };
    size_t at = 4;
    at += 4 + word(at);  // MIME type
    at += 4 + word(at);  // description
    return {word(0), block.substr(at + 20, word(at + 16))};
}

std::string PictureImage(const std::string& base64, const std::string& scratch)
{
    return DecodePicture(base64, scratch).image;
}

class VssencInputTest : public VssencTest {
protected:
    // The tools that make and judge the inputs.
    bool HaveTools()
    {
        for (const char* tool :
             {"flac", "metaflac", "oggenc", "vorbiscomment", "opusenc", "ffmpeg", "base64"})
            if (!HaveTool(tool))
                return false;
        return true;
    }

    // vssenc with args and the input given the way named: "path", "pipe"
    // (through cat) or "fifo" (a named pipe that cat writes).
    RunResult Through(const std::string& way, const std::string& input, const std::string& args)
    {
        const std::string vssenc = std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                                   VSSENC_LSAN_SUPPRESSIONS + " '" VSSENC_BINARY "' " + args;
        if (way == "pipe")
            return Shell("cat " + Quoted(input) + " | " + vssenc + " -");
        if (way == "fifo") {
            const std::string fifo = Path("in.fifo");
            ::unlink(fifo.c_str());
            if (::mkfifo(fifo.c_str(), 0600) != 0)
                return {};
            // vssenc's status and messages, not the writer's.
            return Shell("{ cat " + Quoted(input) + " > '" + fifo + "' & " + vssenc + " '" + fifo +
                         "'; status=$?; wait; exit $status; }");
        }
        return Shell(vssenc + " " + Quoted(input));
    }

    std::string MakeImage(const std::string& name, const std::string& size)
    {
        const std::string path = Path(name);
        EXPECT_EQ(
            Shell("ffmpeg -v error -y -f lavfi -i testsrc=s=" + size + " -frames:v 1 '" + path + "'").status,
            0);
        return path;
    }
};

// ---------------------------------------------------------------------------
// Every comment and picture, by path, pipe and FIFO.

TEST_F(VssencInputTest, EveryCommentAndPictureSurvivesEveryWayIn)
{
    if (!HaveTools())
        GTEST_SKIP() << "flac, metaflac, oggenc, vorbiscomment, opusenc, ffmpeg or base64 not installed";
    // Names exactly as written (any case), a repeated field, fields the
    // plug-in has no slot for, many of them and one larger than an Ogg page.
    std::vector<std::string> comments{"TITLE=Song",
                                      "ARTIST=First Artist",
                                      "ARTIST=Second Artist",
                                      "Composer=Mixed Case",
                                      "LYRICIST=Someone",
                                      "ALBUM=Ünïcödé",
                                      "MUSICBRAINZ_TRACKID=0b4f7c6a-7d9e-4b1a-9f3e-2c1d5e6f7a8b",
                                      "DESCRIPTION=" + std::string(70000, 'x')};
    for (int i = 0; i < 40; ++i)
        comments.push_back("NOTE=" + std::to_string(i));
    MakeAudio(Path("in.wav"), Shape);
    const std::string cover = MakeImage("cover.png", "24x16");
    std::string flacTags, opusTags, oggTags;
    for (const std::string& c : comments) {
        flacTags += " -T " + Quoted(c);
        opusTags += " --comment " + Quoted(c);
        oggTags += " -c " + Quoted(c);
    }
    const std::string wav = Path("in.wav");
    ASSERT_EQ(
        Shell("flac -s -o '" + Path("in.flac") + "'" + flacTags + " --picture='" + cover + "' '" + wav + "'")
            .status,
        0);
    ASSERT_EQ(Shell("flac -s --ogg -o '" + Path("in.oga") + "'" + flacTags + " --picture='" + cover + "' '" +
                    wav + "'")
                  .status,
              0);
    ASSERT_EQ(Shell("opusenc --quiet" + opusTags + " --picture '" + cover + "' '" + wav + "' '" +
                    Path("in.opus") + "'")
                  .status,
              0);
    // oggenc has no picture option: vorbiscomment adds the picture comment,
    // a FLAC picture block (front cover, PNG, 24x16x24) in base64.
    ASSERT_EQ(Shell("oggenc -Q" + oggTags + " -o '" + Path("in.ogg") + "' '" + wav + "'").status, 0);
    auto be32 = [](size_t v) {
        return std::string{char(v >> 24 & 0xFF), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    const std::string png = ReadFile(cover);
    WriteFile(Path("block"), be32(3) + be32(9) + "image/png" + be32(0) + be32(24) + be32(16) + be32(24) +
                                 be32(0) + be32(png.size()) + png);
    const RunResult encoded = Shell("base64 -w0 '" + Path("block") + "'");
    ASSERT_EQ(encoded.status, 0);
    ASSERT_EQ(Shell("vorbiscomment -a -t " + Quoted("METADATA_BLOCK_PICTURE=" + encoded.out) + " '" +
                    Path("in.ogg") + "'")
                  .status,
              0);

    struct Row {
        const char* file;
        bool lossless;  // decodes to the tone exactly as long as the WAV
        bool picture;
    };
    const Row rows[] = {
        {"in.flac", true, true},
        {"in.oga", true, true},
        {"in.opus", false, true},
        {"in.ogg", false, true},
    };
    for (const Row& row : rows) {
        for (const std::string way : {"path", "pipe", "fifo"}) {
            SCOPED_TRACE(std::string(row.file) + " by " + way);
            const std::string out = Path("out.ogg");
            ::unlink(out.c_str());
            const RunResult r = Through(way, Path(row.file), "-Q -o '" + out + "'");
            ASSERT_EQ(r.status, 0) << r.out;
            ExpectValidOgg(out);
            const std::string listing = Comments(out);
            EXPECT_EQ(TextComments(listing), comments);
            const std::vector<std::string> pictures = PictureValues(listing);
            ASSERT_EQ(pictures.size(), row.picture ? 1u : 0u);
            if (row.picture) {
                EXPECT_EQ(PictureImage(pictures[0], Path("picture")), ReadFile(cover));
            }
            if (row.lossless)
                ExpectDecodesTo(out, Shape);
        }
    }
}

// ---------------------------------------------------------------------------
// Pictures: the user's first, kept with --discard-comments, a folder refused.

TEST_F(VssencInputTest, PicturesComeUserFirstAndOnlyTheirOwnSwitchDropsThem)
{
    if (!HaveTools())
        GTEST_SKIP() << "flac, metaflac, oggenc, vorbiscomment, opusenc, ffmpeg or base64 not installed";
    MakeAudio(Path("in.wav"), Shape);
    const std::string own = MakeImage("own.png", "24x16");
    const std::string given = MakeImage("given.jpg", "32x32");
    const std::string wav = Path("in.wav");
    ASSERT_EQ(
        Shell("flac -s -T TITLE=Song -o '" + Path("in.flac") + "' --picture='" + own + "' '" + wav + "'")
            .status,
        0);
    ASSERT_EQ(Shell("opusenc --quiet --comment TITLE=Song --picture '" + own + "' '" + wav + "' '" +
                    Path("in.opus") + "'")
                  .status,
              0);

    struct Row {
        const char* input;
        std::vector<std::string> options;
        std::vector<std::string> images;  // the pictures of the output, in order
        bool title;                       // the input's TITLE reaches the output
    };
    const Row rows[] = {
        {"in.flac", {"--picture", given}, {given, own}, true},
        {"in.opus", {"--picture", given}, {given, own}, true},
        {"in.flac", {"--discard-comments"}, {own}, false},
        {"in.opus", {"--discard-comments"}, {own}, false},
        {"in.flac", {"--discard-comments", "--discard-pictures"}, {}, false},
        {"in.opus", {"--discard-pictures", "--picture", given}, {given}, true},
    };
    for (const Row& row : rows) {
        std::string options;
        for (const std::string& o : row.options)
            options += " " + o.substr(o.rfind('/') + 1);
        SCOPED_TRACE(row.input + options);
        const std::string out = Path("out.ogg");
        std::vector<std::string> args{"-Q", "--overwrite", "-o", out};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(Path(row.input));
        const RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string listing = Comments(out);
        const std::vector<std::string> pictures = PictureValues(listing);
        ASSERT_EQ(pictures.size(), row.images.size()) << listing.substr(0, 400);
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(PictureImage(pictures[i], Path("picture")), ReadFile(row.images[i])) << "picture " << i;
        EXPECT_EQ(listing.find("TITLE=Song") != std::string::npos, row.title) << listing.substr(0, 400);
    }

    // Only a regular file is a picture file; what the others are is said, and
    // a named pipe without a writer is not waited for.
    ::mkdir(Path("covers").c_str(), 0700);
    ASSERT_EQ(::mkfifo(Path("cover.fifo").c_str(), 0600), 0);
    struct NotAFile {
        std::string path;
        const char* message;
    };
    const NotAFile notFiles[] = {
        {Path("covers"), ": is a folder"},
        {Path("cover.fifo"), ": is a pipe"},
        {"/dev/zero", ": is a device"},
    };
    for (const NotAFile& n : notFiles) {
        SCOPED_TRACE(n.path);
        const RunResult r = Vssenc({"-Q", "--picture", n.path, "-o", Path("x.ogg"), Path("in.flac")});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(n.path + n.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("larger than"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(Path("x.ogg")));
    }
}

// A picture type beyond the named ones (32 and up) is no enumerator: the
// picture is carried, as libFLAC's decoder reads such a type ("other", 0),
// without undefined behaviour (the sanitizer builds report any).
TEST_F(VssencInputTest, PictureTypesBeyondTheNamedOnesAreCarriedAsOther)
{
    if (!HaveTools())
        GTEST_SKIP() << "flac, metaflac, oggenc, vorbiscomment, opusenc, ffmpeg or base64 not installed";
    MakeAudio(Path("in.wav"), Shape);
    const std::string cover = MakeImage("cover.png", "24x16");
    ASSERT_EQ(Shell("flac -s --picture='" + cover + "' -o '" + Path("in.flac") + "' '" + Path("in.wav") + "'")
                  .status,
              0);
    // The PICTURE block (type 6) among the metadata blocks after "fLaC": its
    // first four bytes are the picture type.
    std::string flac = ReadFile(Path("in.flac"));
    size_t at = 4;
    bool found = false;
    while (!found && at + 4 <= flac.size()) {
        const auto header = static_cast<unsigned char>(flac[at]);
        const size_t length = size_t{static_cast<unsigned char>(flac[at + 1])} << 16 |
                              size_t{static_cast<unsigned char>(flac[at + 2])} << 8 |
                              static_cast<unsigned char>(flac[at + 3]);
        found = (header & 0x7F) == 6;
        if (!found && (header & 0x80) != 0)
            break;
        if (!found)
            at += 4 + length;
    }
    ASSERT_TRUE(found);
    for (const uint32_t type : {32u, 200u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        flac.replace(at + 4, 4,
                     std::string{char(type >> 24), char(type >> 16 & 0xFF), char(type >> 8 & 0xFF),
                                 char(type & 0xFF)});
        WriteFile(Path("odd.flac"), flac);
        const RunResult r = Vssenc({"-Q", "--overwrite", "-o", Path("out.ogg"), Path("odd.flac")});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> pictures = PictureValues(Comments(Path("out.ogg")));
        ASSERT_EQ(pictures.size(), 1u);
        const PictureFields p = DecodePicture(pictures[0], Path("picture"));
        EXPECT_EQ(p.type, 0u);
        EXPECT_EQ(p.image, ReadFile(cover));
    }
}

// ---------------------------------------------------------------------------
// Large pictures are held once: a FLAC with eight pictures of 16 MiB encodes
// within an address space of 2.5 times the pictures plus 64 MiB (a plain
// encode needs far less than that), with and without ReplayGain (whose output
// waits for its values), and every picture arrives exactly.

TEST_F(VssencInputTest, LargePicturesEncodeWithinTwoAndAHalfTimesTheirSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any bound here";
#endif
    if (!HaveTools())
        GTEST_SKIP() << "flac, metaflac, oggenc, vorbiscomment, opusenc, ffmpeg or base64 not installed";
    MakeAudio(Path("in.wav"), Shape);
    ASSERT_EQ(Shell("flac -s -o '" + Path("in.flac") + "' '" + Path("in.wav") + "'").status, 0);
    constexpr int Count = 8;
    constexpr size_t Size = (16u << 20) - 256;  // a FLAC metadata block holds less than 16 MiB
    std::string imports;
    for (int i = 0; i < Count; ++i) {
        const std::string image = Path("p" + std::to_string(i) + ".bin");
        ASSERT_EQ(Shell("head -c " + std::to_string(Size) + " /dev/urandom > '" + image + "'").status, 0);
        imports += " --import-picture-from='3|image/png|" + std::to_string(i) + "|1x1x24|" + image + "'";
    }
    ASSERT_EQ(Shell("metaflac" + imports + " '" + Path("in.flac") + "'").status, 0);
    const size_t boundKiB = (Count * Size * 5 / 2 + (64u << 20)) >> 10;

    for (const char* options : {"", "--replaygain"}) {
        SCOPED_TRACE(options);
        const std::string out = Path("out.ogg");
        ::unlink(out.c_str());
        const RunResult r = Shell("ulimit -v " + std::to_string(boundKiB) + " && '" VSSENC_BINARY "' -Q " +
                                  options + " -o '" + out + "' '" + Path("in.flac") + "'");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> pictures = PictureValues(Comments(out));
        ASSERT_EQ(pictures.size(), size_t{Count});
        for (int i = 0; i < Count; ++i)
            EXPECT_TRUE(PictureImage(pictures[static_cast<size_t>(i)], Path("picture")) ==
                        ReadFile(Path("p" + std::to_string(i) + ".bin")))
                << "picture " << i;
        ExpectDecodesTo(out, Shape);
    }
}

// ---------------------------------------------------------------------------
// The program that wrote the input is not the one that wrote the output.

TEST_F(VssencInputTest, TheInputsEncoderCommentIsLeftOut)
{
    if (!HaveTools())
        GTEST_SKIP() << "flac, metaflac, oggenc, vorbiscomment, opusenc, ffmpeg or base64 not installed";
    MakeAudio(Path("in.wav"), Shape);
    struct Row {
        const char* file;
        const char* codec;  // ffmpeg's encoder; it writes encoder=Lavf... into each
    };
    const Row rows[] = {{"lavf.flac", "flac"}, {"lavf.ogg", "libvorbis"}, {"lavf.opus", "libopus"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + Path("in.wav") + "' -c:a " + row.codec +
                        " -metadata title=Song '" + Path(row.file) + "'")
                      .status,
                  0);
        const RunResult r = Vssenc({"-Q", "--overwrite", "-o", Path("out.ogg"), Path(row.file)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = Lines(Comments(Path("out.ogg")));
        size_t encoder = 0, encodedBy = 0, title = 0;
        for (const std::string& line : lines) {
            encoder += HasName(line, "ENCODER") ? 1 : 0;
            encodedBy += HasName(line, "encoded by") ? 1 : 0;
            title += line == "title=Song" || line == "TITLE=Song" ? 1 : 0;
        }
        EXPECT_EQ(encoder, 0u) << Comments(Path("out.ogg"));
        EXPECT_EQ(encodedBy, 1u);
        EXPECT_EQ(title, 1u);
    }
    // An ENCODER the user gives is the user's to give.
    const RunResult r =
        Vssenc({"-Q", "--overwrite", "-c", "ENCODER=by hand", "-o", Path("out.ogg"), Path("lavf.flac")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string listing = Comments(Path("out.ogg"));
    EXPECT_NE(listing.find("ENCODER=by hand"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Lavf"), std::string::npos) << listing;
}

// ---------------------------------------------------------------------------
// The tags other tools write into WAV and AIFF: ID3v2 chunks (mutagen writes
// them as MusicBrainz Picard does), RIFF INFO as ffmpeg writes it, and 8-bit
// text that is not UTF-8. ffprobe reads the same fixtures for the expected
// values.

// ffprobe's tags of a file: "name=value" per line of its format section.
std::map<std::string, std::string> FfprobeTags(const std::string& path)
{
    std::map<std::string, std::string> tags;
    const std::string out =
        Shell("ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 " + Quoted(path))
            .out;
    for (const std::string& line : Lines(out)) {
        const size_t eq = line.find('=');
        if (line.compare(0, 4, "TAG:") == 0 && eq != std::string::npos)
            tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    return tags;
}

// The value of every comment of that name (compared without case), in order.
std::vector<std::string> ValuesOf(const std::string& listing, const std::string& name)
{
    std::vector<std::string> values;
    for (const std::string& line : Lines(listing))
        if (HasName(line, name.c_str()))
            values.push_back(line.substr(name.size() + 1));
    return values;
}

// Debian's python3 with mutagen, which writes ID3v2 chunks as Picard does.
constexpr const char* Mutagen = "/usr/bin/python3";
bool HaveMutagen()
{
    return Shell(std::string(Mutagen) + " -c 'import mutagen'").status == 0;
}

TEST_F(VssencInputTest, Id3ChunksOfWavAndAiffReachTheStreamEveryWayIn)
{
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe") || !HaveTool("base64") || !HaveMutagen())
        GTEST_SKIP() << "ffmpeg, ffprobe, base64 or python3-mutagen not installed";
    const std::string cover = MakeImage("cover.png", "24x16");
    // The frames a tag editor writes; AIFF gets ID3v2.3 (TYER), WAV v2.4 (TDRC).
    const std::string frames =
        "TIT2(encoding=3, text='Song \\u00e9'), TPE1(encoding=3, text='Artist'), TPE2(encoding=3, "
        "text='Band'), "
        "TALB(encoding=3, text='Album'), TRCK(encoding=3, text='4/12'), TPOS(encoding=3, text='1/2'), "
        "TCON(encoding=3, text='Jazz'), COMM(encoding=3, lang='eng', desc='', text='Remark'), "
        "TCOM(encoding=3, text='Composer'), TXXX(encoding=3, desc='MOOD', text='Calm'), "
        "APIC(encoding=3, mime='image/png', type=3, desc='Front', data=open(" +
        Quoted(cover) + ", 'rb').read())";
    struct Row {
        const char* file;
        int format;
        const char* module;  // mutagen's module and class
        const char* date;    // the date frame of the ID3 version
        int version;
    };
    const Row rows[] = {
        {"id3.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wave import WAVE as F",
         "TDRC(encoding=3, text='2019')", 4},
        {"id3.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff import AIFF as F",
         "TYER(encoding=3, text='2019')", 3},
    };
    // ffprobe's names, and the Vorbis comments each becomes.
    const std::pair<const char*, const char*> names[] = {
        {"title", "TITLE"},       {"artist", "ARTIST"}, {"album_artist", "ALBUMARTIST"},
        {"album", "ALBUM"},       {"genre", "GENRE"},   {"comment", "COMMENT"},
        {"composer", "COMPOSER"}, {"date", "DATE"},     {"MOOD", "MOOD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string input = Path(row.file);
        MakeAudio(input, {row.format, 2, 44100, 30000});
        const std::string script =
            std::string("from mutagen.") + row.module +
            "\nfrom mutagen.id3 import APIC, COMM, TALB, TCOM, TCON, TDRC, TIT2, TPE1, TPE2, "
            "TPOS, TRCK, TXXX, TYER\n" +
            "f = F(" + Quoted(input) + ")\nf.add_tags()\nfor frame in [" + frames + ", " + row.date +
            "]:\n    f.tags.add(frame)\nf.save(v2_version=" + std::to_string(row.version) + ")\n";
        WriteFile(Path("tag.py"), script);
        const RunResult tagged = Shell(std::string(Mutagen) + " '" + Path("tag.py") + "'");
        ASSERT_EQ(tagged.status, 0) << tagged.out << script;
        const std::map<std::string, std::string> probed = FfprobeTags(input);
        ASSERT_EQ(probed.count("track"), 1u) << "ffprobe does not read the chunk";
        for (const std::string way : {"path", "pipe", "fifo"}) {
            SCOPED_TRACE(way);
            const std::string out = Path("out.ogg");
            ::unlink(out.c_str());
            const RunResult r = Through(way, input, "-Q -o '" + out + "'");
            ASSERT_EQ(r.status, 0) << r.out;
            const std::string listing = Comments(out);
            for (const auto& [probe, comment] : names) {
                ASSERT_EQ(probed.count(probe), 1u) << probe;
                EXPECT_EQ(ValuesOf(listing, comment), std::vector<std::string>{probed.at(probe)})
                    << comment << "\n"
                    << listing;
            }
            // "4/12" as Vorbis comments carry it: a number and a total.
            for (const auto& [probe, number, total] :
                 {std::tuple<const char*, const char*, const char*>{"track", "TRACKNUMBER", "TRACKTOTAL"},
                  {"disc", "DISCNUMBER", "DISCTOTAL"}}) {
                const std::string value = probed.at(probe);
                const size_t slash = value.find('/');
                EXPECT_EQ(ValuesOf(listing, number), std::vector<std::string>{value.substr(0, slash)});
                EXPECT_EQ(ValuesOf(listing, total), std::vector<std::string>{value.substr(slash + 1)});
            }
            const std::vector<std::string> pictures = PictureValues(listing);
            ASSERT_EQ(pictures.size(), 1u);
            const PictureFields picture = DecodePicture(pictures[0], Path("picture"));
            EXPECT_EQ(picture.type, 3u);
            EXPECT_EQ(picture.image, ReadFile(cover));
            ExpectDecodesTo(out, {row.format, 2, 44100, 30000});
        }
    }
}

TEST_F(VssencInputTest, RiffInfoAsFfmpegWritesItAndBesideAnId3Chunk)
{
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe not installed";
    MakeAudio(Path("in.wav"), Shape);
    // ffmpeg writes the track number as IPRT, the ids it has no name for as
    // themselves (ITRK among them), and its own name as ISFT.
    const std::string common =
        "-metadata title=Song -metadata artist=Artist -metadata album=Album "
        "-metadata date=2020 -metadata genre=Rock -metadata comment=Remark "
        "-metadata copyright='(C) Label' -metadata IENG=Engineer -metadata ISBJ=Subject ";
    struct Row {
        const char* file;
        const char* tags;
    };
    const Row rows[] = {{"iprt.wav", "-metadata track=3"}, {"itrk.wav", "-metadata ITRK=7"}};
    // ffprobe's names, and the Vorbis comments each becomes.
    const std::pair<const char*, const char*> names[] = {
        {"title", "title"},  {"artist", "artist"},     {"album", "album"},         {"date", "date"},
        {"genre", "genre"},  {"comment", "comment"},   {"copyright", "COPYRIGHT"}, {"IENG", "ENGINEER"},
        {"ISBJ", "SUBJECT"}, {"track", "tracknumber"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string input = Path(row.file);
        ASSERT_EQ(
            Shell("ffmpeg -v error -y -i '" + Path("in.wav") + "' " + common + row.tags + " '" + input + "'")
                .status,
            0);
        const std::map<std::string, std::string> probed = FfprobeTags(input);
        ASSERT_EQ(probed.count("encoder"), 1u);
        for (const std::string way : {"path", "pipe"}) {
            SCOPED_TRACE(way);
            const RunResult r = Through(way, input, "-Q --overwrite -o '" + Path("out.ogg") + "'");
            ASSERT_EQ(r.status, 0) << r.out;
            const std::string listing = Comments(Path("out.ogg"));
            for (const auto& [probe, comment] : names) {
                ASSERT_EQ(probed.count(probe), 1u) << probe;
                EXPECT_EQ(ValuesOf(listing, comment), std::vector<std::string>{probed.at(probe)})
                    << comment << "\n"
                    << listing;
            }
            // ISFT names the program that wrote the file, as ENCODER does.
            EXPECT_EQ(listing.find("Lavf"), std::string::npos) << listing;
        }
    }
    // A stream as ffmpeg writes it, with no sizes in its header.
    const RunResult streamed =
        Shell("ffmpeg -v error -i '" + Path("iprt.wav") + "' -map_metadata 0 -f wav - | " +
              "LSAN_OPTIONS=print_suppressions=0:suppressions=" + VSSENC_LSAN_SUPPRESSIONS +
              " '" VSSENC_BINARY "' -Q --overwrite -o '" + Path("streamed.ogg") + "' -");
    ASSERT_EQ(streamed.status, 0) << streamed.out;
    EXPECT_EQ(ValuesOf(Comments(Path("streamed.ogg")), "COPYRIGHT"), std::vector<std::string>{"(C) Label"});

    // Both INFO and ID3: the ID3 tag's value of a name wins, INFO fills in
    // the names the ID3 tag does not have.
    if (!HaveMutagen())
        return;
    WriteFile(Path("tag.py"), "from mutagen.wave import WAVE\nfrom mutagen.id3 import TIT2, TPE2\n"
                              "f = WAVE('" +
                                  Path("iprt.wav") +
                                  "')\nf.add_tags()\n"
                                  "f.tags.add(TIT2(encoding=3, text='ID3 Song'))\n"
                                  "f.tags.add(TPE2(encoding=3, text='Band'))\nf.save()\n");
    ASSERT_EQ(Shell(std::string(Mutagen) + " '" + Path("tag.py") + "'").status, 0);
    const RunResult both = Vssenc({"-Q", "--overwrite", "-o", Path("both.ogg"), Path("iprt.wav")});
    ASSERT_EQ(both.status, 0) << both.err;
    const std::string listing = Comments(Path("both.ogg"));
    EXPECT_EQ(ValuesOf(listing, "TITLE"), std::vector<std::string>{"ID3 Song"}) << listing;
    EXPECT_EQ(ValuesOf(listing, "ALBUMARTIST"), std::vector<std::string>{"Band"});
    EXPECT_EQ(ValuesOf(listing, "ARTIST"), std::vector<std::string>{"Artist"});
    EXPECT_EQ(ValuesOf(listing, "TRACKNUMBER"), std::vector<std::string>{"3"});
}

// Text that is not UTF-8 is Windows-1252, as the WHATWG encoding standard
// reads "latin1": 0x80-0x9F are typographic characters, not C1 controls.
TEST_F(VssencInputTest, EightBitTagTextIsWindows1252)
{
    if (!HaveTool("flac") || !HaveTool("metaflac"))
        GTEST_SKIP() << "flac or metaflac not installed";
    struct Row {
        const char* bytes;
        const char* utf8;
    };
    const Row rows[] = {
        {"\x93"
         "Caf\xE9\x94",
         "\xE2\x80\x9C"
         "Caf\xC3\xA9\xE2\x80\x9D"},                                                         // “Café”
        {"5 \x80 \x85 \x96 \x99", "5 \xE2\x82\xAC \xE2\x80\xA6 \xE2\x80\x93 \xE2\x84\xA2"},  // 5 € … – ™
        {"\x8A\x9F\xFF", "\xC5\xA0\xC5\xB8\xC3\xBF"},                                        // ŠŸÿ
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},  // unassigned in the code page: their C1 code points
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.utf8);
        MakeAudio(Path("info.wav"), Shape, {{SF_STR_TITLE, row.bytes}});
        // metaflac takes UTF-8 only: the comment is written with a stand-in
        // of the same length, whose bytes are then replaced.
        const std::string bytes = row.bytes;
        const std::string standIn = "TITLE=" + std::string(bytes.size(), '#');
        MakeAudio(Path("plain.wav"), Shape);
        ASSERT_EQ(
            Shell("flac -s -f -T '" + standIn + "' -o '" + Path("in.flac") + "' '" + Path("plain.wav") + "'")
                .status,
            0);
        std::string flac = ReadFile(Path("in.flac"));
        const size_t at = flac.find(standIn);
        ASSERT_NE(at, std::string::npos);
        flac.replace(at + 6, bytes.size(), bytes);
        WriteFile(Path("in.flac"), flac);
        for (const char* input : {"info.wav", "in.flac"}) {
            SCOPED_TRACE(input);
            const RunResult r = Vssenc({"-Q", "--overwrite", "-o", Path("out.ogg"), Path(input)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ValuesOf(Comments(Path("out.ogg")), "title"), std::vector<std::string>{row.utf8});
        }
    }
}

// ---------------------------------------------------------------------------
// One open per input, even where a batch probes its files for their length
// and an -n pattern for their tags.

TEST_F(VssencInputTest, EveryInputPathIsOpenedOnce)
{
    if (!HaveTools() || !HaveTool("strace"))
        GTEST_SKIP() << "the input tools or strace not installed";
    MakeAudio(Path("a.wav"), Shape, {{SF_STR_TITLE, "A"}});
    ASSERT_EQ(Shell("flac -s -T TITLE=B -o '" + Path("b.flac") + "' '" + Path("a.wav") + "'").status, 0);
    ASSERT_EQ(Shell("flac -s --ogg -T TITLE=C -o '" + Path("c.oga") + "' '" + Path("a.wav") + "'").status, 0);
    ASSERT_EQ(
        Shell("opusenc --quiet --comment TITLE=D '" + Path("a.wav") + "' '" + Path("d.opus") + "'").status,
        0);
    const std::vector<std::string> inputs{"a.wav", "b.flac", "c.oga", "d.opus"};
    struct Row {
        const char* what;
        std::vector<std::string> options;
        size_t inputs;  // how many of the inputs the run gets
    };
    const Row rows[] = {
        {"one file", {"-o", Path("one.ogg")}, 1},
        {"a batch named from its tags", {"-n", Path("%t")}, 4},
        {"a batch on two threads", {"-j", "2", "--output-dir", Path("out")}, 4},
        {"an album", {"--album-gain", "--output-dir", Path("album")}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string command = "strace -f -qq -e trace=open,openat,openat2 -o '" + Path("trace") + "' '" +
                              VSSENC_BINARY "' -Q --overwrite";
        for (const std::string& o : row.options)
            command += " " + Quoted(o);
        for (size_t i = 0; i < row.inputs; ++i)
            command += " " + Quoted(Path(inputs[i]));
        const RunResult r = Shell("LSAN_OPTIONS=detect_leaks=0 " + command);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string trace = ReadFile(Path("trace"));
        for (size_t i = 0; i < row.inputs; ++i) {
            size_t opens = 0;
            for (const std::string& line : Lines(trace))
                opens += line.find("\"" + Path(inputs[i]) + "\"") != std::string::npos ? 1 : 0;
            EXPECT_EQ(opens, 1u) << inputs[i] << " opened " << opens << " times";
        }
    }
    EXPECT_TRUE(Exists(Path("B.ogg")) && Exists(Path("C.ogg")) && Exists(Path("D.ogg")));
}

// A batch larger than the descriptors the process may hold: the probes that
// find no room give their descriptors back (those files are opened again for
// their encode), and every file is encoded.
TEST_F(VssencInputTest, ABatchBeyondTheDescriptorLimitStillEncodes)
{
    MakeAudio(Path("in.wav"), Shape, {{SF_STR_TITLE, "t"}});
    const std::string wav = ReadFile(Path("in.wav"));
    std::string files;
    for (int i = 0; i < 30; ++i) {
        WriteFile(Path("f" + std::to_string(i) + ".wav"), wav);
        files += " '" + Path("f" + std::to_string(i) + ".wav") + "'";
    }
    const RunResult r = Shell("ulimit -n 40 && LSAN_OPTIONS=detect_leaks=0 '" VSSENC_BINARY "' -Q -j 2 -n '" +
                              Path("out") + "/%f-%t'" + files);
    ASSERT_EQ(r.status, 0) << r.out;
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(Exists(Path("out/f" + std::to_string(i) + "-t.ogg"))) << i;
    ExpectDecodesTo(Path("out/f29-t.ogg"), Shape);
}

// ---------------------------------------------------------------------------
// A comment header that lies about its counts or lengths.

// The CRC of an Ogg page (polynomial 0x04C11DB7, unreflected, checksum field zero).
uint32_t OggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

TEST_F(VssencInputTest, ADamagedCommentHeaderIsAnErrorNotAnEmptyEncode)
{
    if (!HaveTool("oggenc") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "oggenc or ffmpeg not installed";
    MakeAudio(Path("in.wav"), Shape);
    ASSERT_EQ(Shell("oggenc -Q -c ARTIST=a -c TITLE=t -o '" + Path("good.ogg") + "' '" + Path("in.wav") + "'")
                  .status,
              0);
    const std::string good = ReadFile(Path("good.ogg"));
    // The second page starts with the comment header: "\x03vorbis", the
    // vendor's length and text, the entry count, each entry's length and text.
    const size_t page = good.find("OggS", 4);
    ASSERT_NE(page, std::string::npos);
    const size_t body = page + 27 + static_cast<unsigned char>(good[page + 26]);
    ASSERT_EQ(good.compare(body, 7, "\x03vorbis"), 0);
    auto little32 = [](const std::string& s, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
        return v;
    };
    const size_t vendor = body + 7;
    const size_t count = vendor + 4 + little32(good, vendor);
    const size_t firstEntry = count + 4;
    const size_t pageEnd = good.find("OggS", page + 4);
    ASSERT_NE(pageEnd, std::string::npos);

    struct Lie {
        const char* what;
        size_t at;  // the 32-bit field replaced
        uint32_t value;
    };
    const Lie lies[] = {
        {"vendor length", vendor, 0x7FFFFFF0u},
        {"entry count", count, 0x7FFFFFFFu},
        {"entry length", firstEntry, 0x00FFFFFFu},
    };
    for (const Lie& lie : lies) {
        std::string bad = good;
        for (int i = 0; i < 4; ++i)
            bad[lie.at + static_cast<size_t>(i)] = static_cast<char>(lie.value >> (8 * i) & 0xFF);
        bad.replace(page + 22, 4, std::string(4, '\0'));
        const uint32_t crc = OggCrc(bad.substr(page, pageEnd - page));
        for (int i = 0; i < 4; ++i)
            bad[page + 22 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i) & 0xFF);
        WriteFile(Path("bad.ogg"), bad);
        // ffmpeg still finds audio after it: the file is not empty.
        EXPECT_EQ(Shell("ffmpeg -v error -i '" + Path("bad.ogg") + "' -f null -").status, 0);
        for (const std::string way : {"path", "pipe"}) {
            SCOPED_TRACE(std::string(lie.what) + " by " + way);
            ::unlink(Path("out.ogg").c_str());
            const RunResult r = Through(way, Path("bad.ogg"), "-Q -o '" + Path("out.ogg") + "'");
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("comment header is damaged"), std::string::npos) << r.out;
            EXPECT_FALSE(Exists(Path("out.ogg")));
        }
    }
}

// An input cut inside its audio chunk's size field has audio it never
// reaches: refused, from a file and from a pipe, as a cut after the size is.
TEST_F(VssencInputTest, AnInputCutInsideItsSizeFieldIsRefused)
{
    MakeAudio(Path("whole.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 4410});
    MakeAudio(Path("whole.w64"), {SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 44100, 4410});
    struct Cut {
        const char* whole;
        size_t bytes;  // WAV: the size field at 40..43; W64: at 96..103
    };
    const Cut cuts[] = {
        {"whole.wav", 41}, {"whole.wav", 43}, {"whole.w64", 96}, {"whole.w64", 99}, {"whole.w64", 103}};
    for (const Cut& cut : cuts) {
        const std::string name = Path("cut" + std::string(cut.whole).substr(5));
        WriteFile(name, ReadFile(Path(cut.whole)).substr(0, cut.bytes));
        for (const std::string way : {"path", "pipe"}) {
            SCOPED_TRACE(std::string(cut.whole) + " cut at " + std::to_string(cut.bytes) + " by " + way);
            ::unlink(Path("out.ogg").c_str());
            const RunResult r = Through(way, name, "-Q -o '" + Path("out.ogg") + "'");
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("truncated"), std::string::npos) << r.out;
            EXPECT_FALSE(Exists(Path("out.ogg")));
        }
    }
}

// The frames of a stereo file as a decoder no one here wrote gets them:
// oggdec (libvorbisfile) for Ogg Vorbis, since ffmpeg's Vorbis decoder drops
// the first 128 frames of a stream, ffmpeg for the rest; -1 when it fails.
long DecodedFrames(const std::string& path)
{
    const bool vorbis = path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0;
    const RunResult r = Shell(vorbis ? "oggdec -Q -R -o - " + Quoted(path) + " | wc -c"
                                     : "ffmpeg -v error -i " + Quoted(path) + " -f s16le - | wc -c");
    return r.status == 0 ? std::stol(r.out) / 4 : -1;
}

// Every container's promise of a length is held to, and a file, a pipe and a
// FIFO of the same bytes get the same verdict: the whole input encodes to
// the frames ffmpeg decodes from it; an input cut in the middle or by its
// last byte (a partial last frame, a cut Ogg page, a FLAC frame without its
// end) is refused with nothing written; with --ignore-length the cut one
// encodes what is there, with a warning.
TEST_F(VssencInputTest, EveryContainerHoldsItsPromisedLengthFromFileAndPipe)
{
    if (!HaveTools() || !HaveTool("sox"))
        GTEST_SKIP() << "sox, flac, oggenc, opusenc or ffmpeg not installed";
    // 4 s and a frame of stereo noise, 16-bit, in each container by its own
    // tool (an Ogg file of several audio pages, also Opus's of a second each;
    // an odd frame count, which leaves a W64 data chunk short of the chunks'
    // 8-byte alignment).
    const std::string noise = "-r 44100 -c 2 -b 16 -e signed-integer";
    ASSERT_EQ(Shell("sox -n " + noise + " '" + Path("whole.wav") + "' synth 176401s pinknoise vol 0.5").status, 0);
    for (const char* ext : {"aiff", "au", "w64"})
        ASSERT_EQ(Shell("sox '" + Path("whole.wav") + "' '" + Path(std::string("whole.") + ext) + "'").status, 0);
    MakeAudio(Path("whole.rf64"), {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 44100, 176401});
    ASSERT_EQ(Shell("flac -s -o '" + Path("whole.flac") + "' '" + Path("whole.wav") + "'").status, 0);
    ASSERT_EQ(Shell("oggenc -Q -o '" + Path("whole.ogg") + "' '" + Path("whole.wav") + "'").status, 0);
    ASSERT_EQ(Shell("opusenc --quiet '" + Path("whole.wav") + "' '" + Path("whole.opus") + "'").status, 0);

    enum class Verdict { Encodes, Refused, EncodesWithWarning };
    struct Cut {
        const char* name;
        double keep;  // the share of the bytes kept; 1 with last_byte: all but the last
        bool last_byte;
        const char* options;
        Verdict verdict;
    };
    const Cut cuts[] = {
        {"whole", 1.0, false, "", Verdict::Encodes},
        {"cut in the middle", 0.5, false, "", Verdict::Refused},
        {"without its last byte", 1.0, true, "", Verdict::Refused},
        {"cut in the middle, --ignore-length", 0.5, false, "--ignore-length", Verdict::EncodesWithWarning},
    };
    for (const char* ext : {"wav", "aiff", "au", "w64", "rf64", "flac", "ogg", "opus"}) {
        const std::string whole = ReadFile(Path(std::string("whole.") + ext));
        for (const Cut& cut : cuts) {
            const size_t keep =
                cut.last_byte ? whole.size() - 1 : static_cast<size_t>(static_cast<double>(whole.size()) * cut.keep);
            const std::string input = Path(std::string("input.") + ext);
            WriteFile(input, whole.substr(0, keep));
            for (const std::string way : {"path", "pipe", "fifo"}) {
                SCOPED_TRACE(std::string(ext) + ", " + cut.name + ", by " + way);
                ::unlink(Path("out.ogg").c_str());
                const RunResult r =
                    Through(way, input, std::string("-o '") + Path("out.ogg") + "' " + cut.options);
                if (cut.verdict == Verdict::Refused) {
                    EXPECT_EQ(r.status, 1) << r.out;
                    EXPECT_NE(r.out.find("truncated"), std::string::npos) << r.out;
                    EXPECT_FALSE(Exists(Path("out.ogg")));
                    continue;
                }
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_EQ(r.out.find("warning") != std::string::npos, cut.verdict == Verdict::EncodesWithWarning)
                    << r.out;
                ExpectValidOgg(Path("out.ogg"));
                if (cut.verdict == Verdict::Encodes)
                    EXPECT_EQ(DecodedFrames(Path("out.ogg")), DecodedFrames(input));
                else
                    EXPECT_GT(DecodedFrames(Path("out.ogg")), 0);
            }
        }
    }
}

// Chained Ogg Vorbis and Opus (files joined with cat) encode every link
// into the one output, with the first link's comments and a note naming the
// number of links, by path, pipe and FIFO alike; the length is the chain's
// as oggdec (Vorbis; ffmpeg's Vorbis decoder is off by 128 frames) or ffmpeg
// (Opus) decodes it. An Ogg Vorbis file with an Ogg Skeleton (oggenc -k)
// encodes its audio stream with its comments. A chain whose links differ in
// rate or channels is refused, with nothing written.
TEST_F(VssencInputTest, ChainedOggEncodesEveryLinkFromFilePipeAndFifo)
{
    if (!HaveTools() || !HaveTool("sox"))
        GTEST_SKIP() << "sox, oggenc, opusenc, oggdec or ffmpeg not installed";
    const struct {
        const char* name;
        const char* shape;
        const char* seconds;
    } sources[] = {{"a", "-r 44100 -c 2", "3"},
                   {"b", "-r 44100 -c 2", "2"},
                   {"c", "-r 44100 -c 2", "1"},
                   {"mono", "-r 22050 -c 1", "1"}};
    for (const auto& source : sources) {
        const std::string wav = Path(std::string(source.name) + ".wav");
        ASSERT_EQ(Shell(std::string("sox -n ") + source.shape + " -b 16 '" + wav + "' synth " + source.seconds +
                        " sine 440")
                      .status,
                  0);
        // Distinct serials, as two encodes give; each link its own title.
        const std::string serial = std::to_string(&source - sources + 1);
        ASSERT_EQ(Shell("oggenc -Q -s " + serial + " -t 'Title " + source.name + "' -o '" +
                        Path(std::string(source.name) + ".ogg") + "' '" + wav + "'")
                      .status,
                  0);
        ASSERT_EQ(Shell("opusenc --quiet --serial " + serial + " --title 'Title " + source.name + "' '" + wav +
                        "' '" + Path(std::string(source.name) + ".opus") + "'")
                      .status,
                  0);
    }
    ASSERT_EQ(Shell("oggenc -Q -k -t 'Title a' -o '" + Path("skeleton.ogg") + "' '" + Path("a.wav") + "'").status, 0);
    const struct {
        const char* name;
        std::vector<const char*> parts;
        int links;  // 0: refused
        const char* title;
    } rows[] = {
        {"Vorbis chain", {"a.ogg", "b.ogg"}, 2, "Title a"},
        {"Vorbis chain of three", {"b.ogg", "a.ogg", "c.ogg"}, 3, "Title b"},
        {"Opus chain", {"a.opus", "b.opus"}, 2, "Title a"},
        {"Vorbis with a Skeleton", {"skeleton.ogg"}, 1, "Title a"},
        {"Vorbis chain of another rate and channel count", {"a.ogg", "mono.ogg"}, 0, ""},
        {"Opus chain of another channel count", {"a.opus", "mono.opus"}, 0, ""},
    };
    for (const auto& row : rows) {
        std::string joined;
        for (const char* part : row.parts)
            joined += ReadFile(Path(part));
        const bool opus = std::string(row.parts[0]).find(".opus") != std::string::npos;
        const std::string input = Path(opus ? "chain.opus" : "chain.ogg");
        WriteFile(input, joined);
        const long frames = DecodedFrames(input);
        for (const std::string way : {"path", "pipe", "fifo"}) {
            SCOPED_TRACE(std::string(row.name) + " by " + way);
            ::unlink(Path("out.ogg").c_str());
            const RunResult r = Through(way, input, "-o '" + Path("out.ogg") + "'");
            if (row.links == 0) {
                EXPECT_EQ(r.status, 1) << r.out;
                EXPECT_NE(r.out.find("a chain of different formats is not encoded"), std::string::npos) << r.out;
                EXPECT_FALSE(Exists(Path("out.ogg")));
                continue;
            }
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find("chained stream of " + std::to_string(row.links) + " links") != std::string::npos,
                      row.links > 1)
                << r.out;
            ExpectValidOgg(Path("out.ogg"));
            EXPECT_EQ(DecodedFrames(Path("out.ogg")), frames);
            const std::string comments = Shell("vorbiscomment -l '" + Path("out.ogg") + "'").out;
            EXPECT_NE(comments.find(std::string("title=") + row.title + "\n"), std::string::npos) << comments;
            EXPECT_EQ(comments.find("title=", comments.find("title=") + 1), std::string::npos) << comments;
        }
    }
}

// RF64 sizes near 2^63 (the ds64 chunk's RIFF size or data size set to
// 2^63-1) are placeholders like 0xFFFFFFFF: the audio runs to the end of
// the input. The seeks libsndfile makes from them are past any sum of
// offsets that fits in 64 bits; they fail as seeks, never overflow (an
// instrumented build reports an overflow as an error), and the audio that
// is there is encoded, by path and by pipe.
TEST_F(VssencInputTest, Rf64SizesNearTwoToThe63ReadToTheEnd)
{
    const AudioSpec shape{SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 44100, 4410};
    MakeAudio(Path("whole.rf64"), shape);
    const std::string whole = ReadFile(Path("whole.rf64"));
    const size_t ds64 = whole.find("ds64");
    ASSERT_NE(ds64, std::string::npos);
    struct Field {
        const char* name;
        size_t offset;  // in the ds64 chunk's body: RIFF size at 0, data size at 8
    };
    for (const Field field : {Field{"RIFF size", 0}, Field{"data size", 8}}) {
        std::string rf64 = whole;
        rf64.replace(ds64 + 8 + field.offset, 8, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8));
        WriteFile(Path("huge.rf64"), rf64);
        for (const std::string way : {"path", "pipe"}) {
            SCOPED_TRACE(std::string(field.name) + " 2^63-1 by " + way);
            ::unlink(Path("out.ogg").c_str());
            const RunResult r = Through(way, Path("huge.rf64"), "-Q -o '" + Path("out.ogg") + "'");
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
            ExpectValidOgg(Path("out.ogg"));
            ExpectDecodesTo(Path("out.ogg"), shape, 4410);
        }
    }
}

// An AIFF whose audio starts after an SSND offset (bytes that are no audio,
// counted in the chunk's size) promises only the frames after it: every one
// encodes, none of the offset's bytes among them, by path and by pipe.
TEST_F(VssencInputTest, AnAiffSsndOffsetIsNoPartOfTheAudio)
{
    const AudioSpec shape{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 4410};
    MakeAudio(Path("plain.aiff"), shape);
    std::string aiff = ReadFile(Path("plain.aiff"));
    const size_t ssnd = aiff.find("SSND");
    ASSERT_NE(ssnd, std::string::npos);
    // Big-endian 32-bit fields: FORM's size at 4, SSND's at ssnd + 4, its offset at ssnd + 8 (0 as written).
    auto add = [&aiff](size_t at, uint32_t more) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | static_cast<uint8_t>(aiff[at + i]);
        v += more;
        for (int i = 0; i < 4; ++i)
            aiff[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    ASSERT_EQ(aiff.substr(ssnd + 8, 4), std::string(4, '\0'));
    const uint32_t offset = 12;
    add(4, offset);
    add(ssnd + 4, offset);
    add(ssnd + 8, offset);
    aiff.insert(ssnd + 16, std::string(offset, '\x7F'));
    WriteFile(Path("offset.aiff"), aiff);
    for (const std::string way : {"path", "pipe"}) {
        SCOPED_TRACE(way);
        ::unlink(Path("out.ogg").c_str());
        const RunResult r = Through(way, Path("offset.aiff"), "-Q -o '" + Path("out.ogg") + "'");
        EXPECT_EQ(r.status, 0) << r.out;
        ExpectValidOgg(Path("out.ogg"));
        ExpectDecodesTo(Path("out.ogg"), shape);
    }
}

// A read that ends with no audio is an error unless the input is really
// empty: its header promises nothing and nothing that could be audio follows.
// Damaged inputs of other shapes than the two above: WAV with coded audio
// (IMA ADPCM, GSM 6.10) whose data chunk says 0 bytes though the audio
// follows it, and an Ogg Vorbis file whose audio pages (valid pages, with
// their granule positions) hold no audio packet; from a file and from a pipe.
// Really empty inputs (sox's and oggenc's and opusenc's of no samples) still
// encode.
TEST_F(VssencInputTest, NoAudioFromAnInputThatIsNotEmptyIsAnError)
{
    if (!HaveTools())
        GTEST_SKIP() << "flac, metaflac, oggenc, vorbiscomment, opusenc, ffmpeg or base64 not installed";
    // Coded WAV audio whose data size is then written as 0.
    for (const auto& [name, format] : {std::pair<const char*, int>{"adpcm.wav", SF_FORMAT_IMA_ADPCM},
                                       std::pair<const char*, int>{"gsm.wav", SF_FORMAT_GSM610}}) {
        MakeAudio(Path(std::string("whole-") + name), {SF_FORMAT_WAV | format, 1, 8000, 8000});
        std::string wav = ReadFile(Path(std::string("whole-") + name));
        const size_t data = wav.find("data");
        ASSERT_NE(data, std::string::npos);
        wav.replace(data + 4, 4, std::string(4, '\0'));
        WriteFile(Path(name), wav);
    }
    // Ogg Vorbis: every page after the three header pages keeps its header
    // and gets a body of bytes that are no audio packet (the first bit of an
    // audio packet is 0), with its checksum made anew.
    MakeAudio(Path("in.wav"), Shape);
    ASSERT_EQ(Shell("oggenc -Q -o '" + Path("good.ogg") + "' '" + Path("in.wav") + "'").status, 0);
    const std::string good = ReadFile(Path("good.ogg"));
    std::string bad;
    for (size_t at = 0, page = 0; at + 27 <= good.size(); ++page) {
        const size_t segments = static_cast<unsigned char>(good[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += static_cast<unsigned char>(good[at + 27 + i]);
        std::string p = good.substr(at, 27 + segments + body);
        if (page >= 2) {
            std::fill(p.begin() + static_cast<std::ptrdiff_t>(27 + segments), p.end(), '\xA5');
            p.replace(22, 4, std::string(4, '\0'));
            const uint32_t crc = OggCrc(p);
            for (int i = 0; i < 4; ++i)
                p[22 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i) & 0xFF);
        }
        bad += p;
        at += p.size();
    }
    WriteFile(Path("no-audio-packets.ogg"), bad);
    // Really empty ones.
    MakeAudio(Path("empty.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0});
    ASSERT_EQ(Shell("oggenc -Q -o '" + Path("empty.ogg") + "' '" + Path("empty.wav") + "'").status, 0);
    ASSERT_EQ(Shell("opusenc --quiet '" + Path("empty.wav") + "' '" + Path("empty.opus") + "'").status, 0);

    struct Row {
        const char* input;
        bool empty;  // really empty: encodes
    };
    const Row rows[] = {
        {"adpcm.wav", false}, {"gsm.wav", false},  {"no-audio-packets.ogg", false},
        {"empty.wav", true},  {"empty.ogg", true}, {"empty.opus", true},
    };
    for (const Row& row : rows)
        for (const std::string way : {"path", "pipe"}) {
            SCOPED_TRACE(std::string(row.input) + " by " + way);
            ::unlink(Path("out.ogg").c_str());
            const RunResult r = Through(way, Path(row.input), "-Q -o '" + Path("out.ogg") + "'");
            if (row.empty) {
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_TRUE(Exists(Path("out.ogg")));
            } else {
                EXPECT_EQ(r.status, 1) << r.out;
                EXPECT_NE(r.out.find("no audio could be read"), std::string::npos) << r.out;
                EXPECT_FALSE(Exists(Path("out.ogg")));
            }
        }
}

}  // namespace
}  // namespace vssenc_e2e
