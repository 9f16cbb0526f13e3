/*
 * Builds the CLI11 parser for vssenc with its options bound to fields of the caller's CommandLine,
 * so that parsing fills the structure directly and an absent option leaves its field as it was.
 * Once parsing succeeds, ConvertTags rewrites the tag texts as UTF-8 in place and separates named
 * comments from plain text. A failure is printed here and returned as Error, and the structure may
 * then be partly filled. Run says only that the syntax was accepted: number ranges and
 * combinations of options are not judged here.
 */
#include "tools/vssenc/command_line.h"

#include <CLI/CLI.hpp>

#include "tools/vssenc/console.h"

namespace vssenc {
namespace {

const char Description[] =
    "vssenc encodes audio files to Ogg Vorbis through the ZuZuvezi.vss plug-in.\n"
    "Inputs: WAV (also WAVE_FORMAT_EXTENSIBLE), RF64, W64, AIFF, FLAC, CAF, raw PCM (--raw); - is standard "
    "input.\n"
    "Each FILE becomes FILE.ogg (or .wav with -f wav) beside it unless -o names the output.\n"
    "An existing output is not replaced without --overwrite; an output that is an input, or that two\n"
    "inputs share, is refused before anything is encoded.\n"
    "Standard input may be a pipe in any format: WAV/AIFF with a streaming writer's placeholder sizes\n"
    "are read to the end; input that ends before its header's length is refused (--ignore-length).\n";

// Stores through a callback so that two cases stay apart: without the option the optional stays
// unset, while an empty argument, as in -t "", sets it to an empty string, which asks for removal
// of the input's comments of that name. The callback keeps target until app.parse runs, so it must
// still be valid then.
void AddTag(CLI::App& app, const char* names, std::optional<std::string>* target, const char* help)
{
    app.add_option_function<std::string>(
           names, [target](const std::string& v) { *target = v; }, help)
        ->type_name("TEXT");
}

// Command-line text arrives in the locale's character set: the tags become
// UTF-8, and each -c is sorted into a NAME=value comment or comment text.
bool ConvertTags(TagOverrides* tags)
{
    struct Field {
        const char* option;
        std::optional<std::string>* value;
    };
    // The entries point into *tags, so writing through value changes the caller's text. The short
    // option name serves only the error message.
    const Field fields[] = {{"-t", &tags->title}, {"-a", &tags->artist}, {"-l", &tags->album},
                            {"-d", &tags->date},  {"-N", &tags->track},  {"-G", &tags->genre}};
    std::string utf8, why;
    for (const Field& field : fields) {
        if (!*field.value)
            continue;
        // A failure returns at once and leaves the earlier fields converted. The function is meant
        // to run once per parse, since a second run would convert text that is UTF-8 already.
        if (!CommandLineToUtf8(**field.value, &utf8, &why)) {
            PrintError(std::string("the text of ") + field.option + " " + why);
            return false;
        }
        **field.value = utf8;
    }
    std::vector<std::string> texts;
    for (const std::string& given : tags->comments) {
        if (!CommandLineToUtf8(given, &utf8, &why)) {
            PrintError("the text of -c " + why);
            return false;
        }
        // Only the first '=' divides, so a value may contain more of them: TITLE=a=b gives the
        // name TITLE and the value a=b. If IsCommentName refuses the part before it, the whole
        // argument stays plain text.
        const size_t equals = utf8.find('=');
        if (equals != std::string::npos && IsCommentName(utf8.substr(0, equals)))
            tags->extras.push_back({utf8.substr(0, equals), utf8.substr(equals + 1)});
        else
            texts.push_back(utf8);
    }
    // The named comments now live in extras, so this list keeps only the texts without a name, in
    // the order given.
    tags->comments = texts;
    return true;
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, char** argv, CommandLine* line)
{
    CLI::App app(Description, "vssenc");
    app.get_formatter()->column_width(30);
    app.footer(
        "Examples:\n"
        "  vssenc song.wav                      song.ogg at quality 3 (or the settings file's mode)\n"
        "  vssenc -q 6 -t Title -a Artist a.flac\n"
        "  vssenc -c REPLAYGAIN_TRACK_GAIN=-3.2dB -c DISCNUMBER=2 a.flac\n"
        "  vssenc -b 192 -m 128 -M 256 --hard-limit -o out.ogg in.aiff\n"
        "  vssenc -j 4 *.wav                    four files at a time\n"
        "  sox in.mp3 -t wav - | vssenc -o out.ogg -\n"
        "Exit status: 0 all files encoded, 1 a file failed or an existing output was kept, 2 usage error,\n"
        "128+N stopped by signal N.");

    // Not marked as required, so that vssenc -V or --show-settings parses without a file. An empty
    // list therefore reaches the caller as Run.
    app.add_option("FILE", line->inputs, "input files (- for standard input)")->type_name("");
    app.add_option("-o,--output", line->output, "output file (- for standard output); one input only")
        ->type_name("FILE");
    app.add_option("-f,--format", line->format,
                   "output format: ogg (Ogg Vorbis) or wav (Ogg Vorbis in RIFF/WAVE)")
        ->type_name("FMT");

    // CLI11 gathers options under one help heading by comparing group names, so every option of a
    // section must pass this same text. The heading also explains the default.
    auto* encoding =
        "Encoding (default: the settings file Encoder.cfg when there is one, else quality 3 as oggenc)";
    // The callback runs only when the option is given, so settings.quality otherwise keeps its
    // initial state and the caller can tell that no quality was asked for. The bitrate and
    // low-pass options work the same way.
    app.add_option_function<double>(
           "-q,--quality", [line](double q) { line->settings.quality = q; },
           "quality mode, -1 (lowest) to 10, fractions allowed")
        ->type_name("Q")
        ->group(encoding);
    app.add_option_function<int>(
           "-b,--bitrate", [line](int v) { line->settings.bitrate = v; },
           "managed bitrate mode, nominal kbps for the whole file (any channel count)")
        ->type_name("KBPS")
        ->group(encoding);
    app.add_option_function<int>(
           "-m,--min-bitrate", [line](int v) { line->settings.minBitrate = v; },
           "lower bitrate limit, kbps for the whole file")
        ->type_name("KBPS")
        ->group(encoding);
    app.add_option_function<int>(
           "-M,--max-bitrate", [line](int v) { line->settings.maxBitrate = v; },
           "upper bitrate limit, kbps for the whole file")
        ->type_name("KBPS")
        ->group(encoding);
    app.add_flag("--hard-limit", line->settings.hardLimit, "make the limits hard (with -b)")->group(encoding);
    app.add_option_function<int>(
           "--lowpass", [line](int v) { line->settings.lowpass = v; },
           "low-pass cut-off, 0 = the library's choice")
        ->type_name("HZ")
        ->group(encoding);
    app.add_flag("--no-coupling", line->settings.noCoupling, "switch channel coupling off")->group(encoding);
    app.add_flag(
           "--show-settings", line->showSettings,
           "print the effective settings, whether the library accepts them (stereo, 44100 Hz), and exit")
        ->group(encoding);
    app.add_option("--config-dir", line->configDir,
                   "read Encoder.cfg from DIR (which must exist) instead of beside the plug-in")
        ->type_name("DIR")
        ->group(encoding);

    auto* tags = "Tags (default: every comment of the input; an option replaces the input's comments of its "
                 "name, and an empty value removes them)";
    AddTag(app, "-t,--title", &line->tags.title, "title");
    AddTag(app, "-a,--artist", &line->tags.artist, "artist");
    AddTag(app, "-l,--album", &line->tags.album, "album");
    AddTag(app, "-d,--date", &line->tags.date, "date");
    AddTag(app, "-N,--tracknum", &line->tags.track, "track number");
    AddTag(app, "-G,--genre", &line->tags.genre, "genre");
    // A vector option would by default go on taking the arguments that follow it. With one value
    // per -c, in "-c DISCNUMBER=2 a.flac" the file name stays an input instead of becoming a
    // second comment; repeated -c options still add up.
    app.add_option("-c,--comment", line->tags.comments,
                   "NAME=value adds a comment (repeatable); text without NAME= is the comment field")
        ->type_name("TEXT")
        ->type_size(1)
        ->allow_extra_args(false);
    app.add_flag("--discard-comments", line->tags.discardInput,
                 "keep none of the input's comments, only those of the options");
    // get_option throws for a name that was never added, and this loop stands outside the try
    // block below, so the list must match the long names registered above.
    for (const char* name : {"--title", "--artist", "--album", "--date", "--tracknum", "--genre", "--comment",
                             "--discard-comments"})
        app.get_option(name)->group(tags);

    auto* raw = "Raw input";
    app.add_flag("-r,--raw", line->raw, "read headerless PCM")->group(raw);
    // The defaults in brackets in these help texts are only words: without the option, rawFormat
    // keeps the value it was constructed with.
    app.add_option("-R,--raw-rate", line->rawFormat.rate, "sample rate (44100)")->type_name("HZ")->group(raw);
    app.add_option("-C,--raw-chan", line->rawFormat.channels, "channels (2)")->type_name("N")->group(raw);
    app.add_option("-B,--raw-bits", line->rawFormat.bits, "bits per sample: 8 (unsigned), 16, 24, 32 (16)")
        ->type_name("N")
        ->group(raw);
    app.add_flag("--raw-float", line->rawFormat.floating, "samples are floats (32 or 64 bits)")->group(raw);
    // Takes a number rather than acting as a flag, so 0 can be stated explicitly; any other
    // integer selects big-endian.
    app.add_option_function<int>(
           "--raw-endianness", [line](int v) { line->rawFormat.bigEndian = v != 0; },
           "0 little-endian (default), 1 big-endian")
        ->type_name("0|1")
        ->group(raw);
    app.add_flag("--ignore-length", line->ignoreLength,
                 "encode an input that holds less audio than its header says, and audio after a header "
                 "that gives it a size of 0")
        ->group(raw);

    auto* general = "General";
    app.add_option("-j,--jobs", line->jobs, "files encoded at once (default: one per core)")
        ->type_name("N")
        ->group(general);
    app.add_flag("--overwrite", line->overwrite,
                 "replace existing output files (a symlink's target; only files you may write)")
        ->group(general);
    app.add_flag("-Q,--quiet", line->quiet, "no progress and no report, only errors")->group(general);
    app.add_flag("--keep-partial", line->keepPartial, "keep the output of an encode stopped by a signal")
        ->group(general);
    app.add_option("--plugin", line->plugin, "the plug-in module (default: ZuZuvezi.vss beside vssenc)")
        ->type_name("PATH")
        ->group(general);
    app.add_option("--test-signal", line->testSignal, "write a short test chord to FILE (WAV) and encode it")
        ->type_name("FILE")
        ->group(general);
    app.add_flag("-V,--version", line->version, "print the versions and exit")->group(general);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Prints the help text. The returned status is dropped because ParseOutcome::Exit already
        // stands for success.
        app.exit(e);
        return ParseOutcome::Exit;
    } catch (const CLI::ParseError& e) {
        PrintError(e.what());
        PrintError("try 'vssenc --help'");
        return ParseOutcome::Error;
    }
    // Has to follow the parse, which is what fills the tag fields.
    if (!ConvertTags(&line->tags))
        return ParseOutcome::Error;
    return ParseOutcome::Run;
}

}  // namespace vssenc
