/*
 * Builds the CLI11 option table, parses the arguments into a CommandLine and decides whether the
 * program runs, exits or stops with an error. Options are bound by reference or lambda to members
 * of the caller's CommandLine, so parsing fills it directly; ranges, needs and excludes are
 * checked as CLI11 reads. What depends on the whole line is settled afterwards, in a fixed order:
 * the default plug-in path, the manual page or completion script, text to UTF-8, then the
 * combination checks. The same table feeds the help, the manual page and the completion script, so
 * an option is described in one place. Two small functions at the end turn the finished
 * CommandLine into a stream serial and the settings of a job.
 */
#include "tools/vssenc/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <algorithm>
#include <unistd.h>

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/cli/help_format.h"
#include "tools/vssenc/cli/manual_page.h"
#include "tools/vssenc/module/managed_limits.h"
#include "tools/vssenc/tags/charset.h"
#include "tools/vssenc/tags/picture_block.h"
#include "tools/vssenc/tags/name_pattern.h"

namespace vssenc {
namespace {

constexpr int MaxRateHz = VorbisMaxRateHz;
constexpr int MaxChannels = 255;   // libvorbis's most channels
constexpr int MaxJobs = 4096;
// The one ceiling for -b, -m and -M. It bounds what the parser takes and does not promise that
// libvorbis has a mode for the rate.
constexpr int MaxKbps = 100000;
constexpr double MinScale = 1e-6;  // -120 dB
// +120 dB, the mirror of MinScale. Because the range starts above zero, --scale refuses 0 and
// negative factors.
constexpr double MaxScale = 1e6;

// Laid out by hand, with its own indent and line breaks: the help footer prints it without passing
// it through Wrap, and the manual page takes it as its Examples section. Lines must therefore fit
// a terminal as they stand.
const char Examples[] =
    "  vssenc song.wav                      song.ogg at quality 3 (or Encoder.cfg's)\n"
    "  vssenc -q 6 -t Title -a Artist a.flac\n"
    "  vssenc -c REPLAYGAIN_TRACK_GAIN=-3.2dB -c DISCNUMBER=2 a.flac\n"
    "  vssenc -b 192 -m 128 -M 256 --hard-limit -o out.ogg in.aiff\n"
    "  vssenc -j 4 *.wav                    four files at a time\n"
    "  sox in.mp3 -t wav - | vssenc -o out.ogg -\n"
    "  vssenc -q 5 --album-gain --picture cover.jpg --output-dir ~/phone \\\n"
    "         -n '%a/%l/%n %t' album/*.flac\n";
// Used twice: DefineOptions wraps it for the help footer with an indent of 2, and PageText hands
// it to the manual page unwrapped.
const char ExitStatus[] =
    "0 all files encoded, 1 a file failed or an existing output was kept,\n"
    "2 usage error, 128+N stopped by signal N.\n";

// One paragraph a line; --help wraps them to the terminal's width, the
// manual page fills them.
const char Description[] =
    "vssenc encodes audio files to Ogg Vorbis through the ZuZuvezi.vss plug-in.\n"
    "Inputs: WAV (also WAVE_FORMAT_EXTENSIBLE), RF64, W64, AIFF, CAF, FLAC, Ogg FLAC, Ogg Vorbis, Opus, "
    "the other formats libsndfile reads, and raw PCM (--raw); - is standard input.\n"
    "Each FILE becomes FILE.ogg (or .wav with -f wav) beside it unless -o, -n or --output-dir names the "
    "output.\n"
    "An existing output is not replaced without --overwrite; an output that is an input, that two inputs "
    "share, or that its file system does not take (too long, no folder possible) is refused before anything "
    "is encoded.\n"
    "Standard input may be a pipe in any format: WAV/AIFF with a streaming writer's placeholder sizes are "
    "read to the end; input that ends before its header's length is refused (--ignore-length).\n";

// The short options of the per-input fields: "-t -a -d -l -N -G".
std::string PerInputOptions()
{
    // Taken from the tag table, so a new per-input row appears in the heading of the tag options
    // without a change here.
    std::string list;
    for (const TagRow& row : TagRows())
        if (row.perInput)
            list += (list.empty() ? "" : " ") + ShortOption(row);
    return list;
}

// A tag option: repeated, its values go to the inputs in order.
void AddTag(CLI::App& app, const std::string& names, std::vector<std::string>* target, const std::string& help,
            const std::string& group)
{
    // CLI11 lets an option bound to a vector take several values in a row. Without type_size(1)
    // and allow_extra_args(false), "-t Title song.wav" would take song.wav as a second title and
    // leave no input; with them, a second title needs a second -t.
    app.add_option(names, *target, help)
        ->type_name("TEXT")
        ->type_size(1)
        ->allow_extra_args(false)
        ->group(group);
}

// Command-line text arrives in the locale's character set: the tags become
// UTF-8, and each -c is sorted into a NAME=value comment or comment text.
// With --utf8 the text is taken as UTF-8 as it is; otherwise it comes in the
// locale's character set.
bool TextToUtf8(bool utf8Given, const std::string& text, std::string* utf8, std::string* why)
{
    // On failure why receives the end of a sentence, such as "is not valid UTF-8 (--utf8)"; the
    // callers put the option's name in front of it. utf8 is the result to use when true is
    // returned.
    if (!utf8Given)
        return CommandLineToUtf8(text, utf8, why);
    if (!IsValidUtf8(text)) {
        *why = "is not valid UTF-8 (--utf8)";
        return false;
    }
    *utf8 = text;
    return true;
}

// Rewrites the texts in place, so it must run once per parse: a second run without --utf8 would
// treat finished UTF-8 as locale text. It stops at the first bad text and leaves the earlier ones
// converted, which does no harm because ParseCommandLine then gives up with an error.
bool ConvertTags(bool utf8Given, PerInputTags* fields, TagOverrides* tags)
{
    std::string utf8, why;
    for (const TagRow& row : TagRows()) {
        if (!row.perInput)
            continue;  // no option of its own, or -c (its texts are sorted below)
        // The table must give each perInput row a field, since it is dereferenced here without a
        // test; AddTagOptions relies on the same rule.
        for (std::string& value : fields->fields[*row.field]) {
            if (!TextToUtf8(utf8Given, value, &utf8, &why)) {
                PrintError(std::string("the text of ") + ShortOption(row) + " " + why);
                return false;
            }
            value = utf8;
        }
    }
    std::vector<std::string> texts;
    for (const std::string& given : tags->comments) {
        if (!TextToUtf8(utf8Given, given, &utf8, &why)) {
            PrintError("the text of -c " + why);
            return false;
        }
        // The first equals sign divides name from value, so KEY=a=b becomes the comment KEY with
        // the value a=b. When the part before it is not a comment name, the whole text, equals
        // sign included, stays comment text.
        const size_t equals = utf8.find('=');
        if (equals != std::string::npos && IsCommentName(utf8.substr(0, equals)))
            tags->extras.push_back({utf8.substr(0, equals), utf8.substr(equals + 1)});
        else
            texts.push_back(utf8);
    }
    // Replaced after the loop, which was still reading the old list. From here on comments holds
    // the plain texts alone and the NAME=value pairs are in extras.
    tags->comments = texts;
    return true;
}

// An option's value must lie from low to high; the message names the range
// and why it is that range.
template <typename T>
CLI::Validator Within(T low, T high, const std::string& unit, const std::string& why)
{
    // A CLI11 validator accepts by returning an empty string and refuses by returning the message.
    // The bounds and texts are captured by value because the validator is called during the parse,
    // long after this function has returned.
    return CLI::Validator(
        [low, high, unit, why](std::string& text) {
            // Text that does not convert to T gets the same message as a number out of range. For
            // example, -q 11 gives "11 is not from -1 to 10, oggenc's quality scale", and -j 0
            // gives "0 is not from 1 to 4096 files at once".
            T value{};
            // Written so that NaN is outside every range.
            if (CLI::detail::lexical_cast(text, value) && value >= low && value <= high)
                return std::string();
            std::ostringstream message;
            message << text << " is not from " << low << " to " << high << unit << why;
            return message.str();
        },
        "");
}

template <typename T>
CLI::Validator OneOf(std::vector<T> values, const std::string& what)
{
    // For values with gaps between them, where a range would let wrong ones through. The refusal
    // lists what is allowed: --raw-endianness 2 gives "2 is not a byte order (0, 1)".
    return CLI::Validator(
        [values, what](std::string& text) {
            T value{};
            if (CLI::detail::lexical_cast(text, value) &&
                std::find(values.begin(), values.end(), value) != values.end())
                return std::string();
            std::string list;
            for (const T& v : values)
                list += (list.empty() ? "" : ", ") + std::to_string(v);
            return text + " is not " + what + " (" + list + ")";
        },
        "");
}

// The sample sizes of the raw layouts, in the table's order: all of them, or
// those of the floating or the integer ones.
std::vector<int> RawBits(std::optional<bool> floating = std::nullopt)
{
    // A size that has both an integer and a floating layout is listed once. The table's order is
    // kept because CheckCombinations takes the first floating size as the default for --raw-float;
    // reordering the layouts can change that default.
    std::vector<int> bits;
    for (const RawLayout& layout : RawLayouts())
        if ((!floating || layout.floating == *floating) &&
            std::find(bits.begin(), bits.end(), layout.bits) == bits.end())
            bits.push_back(layout.bits);
    return bits;
}

// " (default: 16)", from the value itself.
template <typename T>
std::string DefaultIs(const T& value, const std::string& more = "")
{
    // A stream rather than std::to_string, so that a double of 1 reads "1" and not "1.000000". The
    // extra text goes inside the parentheses, after the value.
    std::ostringstream text;
    text << " (default: " << value << more << ")";
    return text.str();
}

// What a row asks of the run beyond its value and the other options (its
// range, needs and excludes, which CLI11 checks as it parses): the number of
// inputs and where the output goes are known only once the whole command
// line is read, so CheckRunLimits reads these after the parse.
enum class RunLimit {
    OneInput,    // given, there must be no more than one input
    OutputFile,  // given, the output must not be standard output
};

// A row points at an option that the CLI::App owns, so the list must not be used after the app is
// gone; ParseCommandLine keeps both as locals. The why text must live as long, which string
// literals do.
struct LimitedRow {
    const CLI::Option* option;
    RunLimit limit;
    const char* why;  // what the option does that needs it, after its name
};
using RunLimits = std::vector<LimitedRow>;

// "-o" of "-o,--output", "--replaygain": the name messages give an option by.
std::string NameOf(const CLI::Option& option)
{
    // The option needs at least one short or long name. A positional such as FILE has neither, so
    // it must not be put among the run limits: front() of an empty list is undefined.
    return option.get_snames().empty() ? "--" + option.get_lnames().front()
                                       : "-" + option.get_snames().front();
}

// The one check of the rows' run limits.
bool CheckRunLimits(const RunLimits& limits, size_t inputs, const std::string& output)
{
    // The output must be settled before this runs, including the "-" that CheckCombinations fills
    // in for a filter. The first broken limit is the one reported, so the order in which the rows
    // were added decides which message a user sees.
    for (const LimitedRow& row : limits) {
        // Counts uses on the command line, not the value behind the option: an option that another
        // one switches on still counts 0 here.
        if (row.option->count() == 0)
            continue;
        const std::string name = NameOf(*row.option);
        // No input at all passes, as --show-settings needs. A refusal reads like "-o names one
        // output, but 3 inputs were given".
        if (row.limit == RunLimit::OneInput && inputs > 1) {
            PrintError(name + " " + row.why + ", but " + std::to_string(inputs) + " inputs were given");
            return false;
        }
        if (row.limit == RunLimit::OutputFile && output == "-") {
            PrintError(name + " " + row.why + "; it needs an output file");
            return false;
        }
    }
    return true;
}

// The option table, one function for each of its groups: --help, the manual
// page and the completion script all come from it. Each row holds its option's own checks:
// its range, the options it needs or excludes, and its run limits. Groups
// follow oggenc's help: general, raw input, encoding, naming, then tags.
void AddGeneralOptions(CLI::App& app, CommandLine* line)
{
    auto* general = "General";
    // CLI11 handles this flag by throwing CallForHelp out of the parse, so --help works without
    // inputs and before any check of the combinations.
    app.set_help_flag("-h,--help", "print this help and exit")->group(general);
    app.add_flag("-V,--version", line->version, "print the versions and exit")->group(general);
    app.add_flag("-Q,--quiet", line->job.quiet, "no progress and no report, only errors")->group(general);
    app.add_flag("-v,--verbose", line->job.verbose,
                 "per file: the settings in force, the PCM changes, the libvorbis in use and the time taken")
        ->group(general);
    app.add_option("-j,--jobs", line->jobs, "files encoded at once (default: one per processor vssenc may run on)")
        ->type_name("N")
        ->check(Within(1, MaxJobs, "", " files at once"))
        ->group(general);
    app.add_option("--threads", line->threads,
                   "threads for each file's encode, the same bytes as one (default: a batch of fewer files "
                   "than the processors vssenc may run on shares them among the files encoded at once; "
                   "else 1)")
        ->type_name("N")
        ->check(Within(1, MaxEncodeThreads, "", " threads for one file's encode"))
        ->group(general);
    app.add_flag("--overwrite", line->job.overwrite,
                 "replace existing output files (a symlink's target; only files you may write)")
        ->group(general);
    app.add_flag("--keep-partial", line->job.keepPartial, "keep the output of an encode stopped by a signal")
        ->group(general);
    app.add_option("--plugin", line->setup.pluginPath,
                   "the plug-in module (default: ZuZuvezi.vss beside vssenc)")
        ->type_name("PATH")
        ->group(general);
    app.add_option("--config-dir", line->setup.configDir,
                   "read Encoder.cfg from DIR (which must exist) instead of beside the plug-in (an installed "
                   "vssenc: $XDG_CONFIG_HOME/vssenc, else ~/.config/vssenc)")
        ->type_name("DIR")
        ->group(general);
    app.add_flag(
           "--show-settings", line->showSettings,
           "print the effective settings, whether the library accepts them (stereo, 44100 Hz), and exit")
        ->group(general);
    // The test file counts as one more input in CheckCombinations, so this option alone is a
    // complete command, while together with a FILE it makes a batch of two.
    app.add_option(
           "--test-signal", line->testSignal,
           "write a short test chord to FILE (WAV; an existing FILE only with --overwrite) and encode it")
        ->type_name("FILE")
        ->group(general);
    app.add_flag("--utf8", line->utf8,
                 "the tag and name texts of the command line are UTF-8, whatever the locale's character set")
        ->group(general);
    // For the build: the manual page and the completion script from this table.
    app.add_flag("--manual-page", line->manualPage, "")->group("");
    // CLI11 leaves options whose group name is empty out of its help, so this flag and the one
    // above still parse but are not listed.
    app.add_flag("--bash-completion", line->bashCompletion, "")->group("");
}

void AddRawOptions(CLI::App& app, CommandLine* line)
{
    // A fresh RawFormat supplies the defaults shown in the help, so the texts follow the struct
    // when its values change.
    const RawFormat rawDefaults;
    auto* raw = "Raw input";
    // The callback stores the address of line->rawFormat, which has two effects. The raw options
    // may come before or after -r, since they all write to that same object; and the CommandLine
    // must stay where it is afterwards, because a copy's pointer would still lead to the original.
    CLI::Option* rawFlag =
        app.add_flag_callback(
               "-r,--raw", [line] { line->job.input.raw = &line->rawFormat; }, "read headerless PCM")
            ->group(raw);
    // Accepts each size found in the table, integer or floating, because --raw-float may follow
    // later on the line. Whether size and kind go together is decided in CheckCombinations.
    app.add_option("-B,--raw-bits", line->rawFormat.bits,
                   "bits per sample: 8 (unsigned), 16, 24, 32; with --raw-float 32 or 64" +
                       DefaultIs(rawDefaults.bits, "; with --raw-float 32"))
        ->type_name("N")
        ->check(OneOf<int>(RawBits(), "a sample size vssenc reads"))
        ->needs(rawFlag)
        ->group(raw);
    app.add_option("-C,--raw-chan", line->rawFormat.channels, "channels" + DefaultIs(rawDefaults.channels))
        ->type_name("N")
        ->check(Within(1, MaxChannels, "", " channels, as libvorbis encodes"))
        ->needs(rawFlag)
        ->group(raw);
    app.add_option("-R,--raw-rate", line->rawFormat.rate, "sample rate" + DefaultIs(rawDefaults.rate))
        ->type_name("HZ")
        ->check(Within(1, MaxRateHz, " Hz", ""))
        ->needs(rawFlag)
        ->group(raw);
    app.add_flag("--raw-float", line->rawFormat.floating, "samples are floats (32 or 64 bits)")
        ->needs(rawFlag)
        ->group(raw);
    // Read as a number and turned into a flag, so that the option takes a 0 or 1 as its value
    // instead of being a switch.
    app.add_option_function<int>(
           "--raw-endianness", [line](int v) { line->rawFormat.bigEndian = v != 0; },
           "0 little-endian, 1 big-endian" + DefaultIs(rawDefaults.bigEndian ? 1 : 0))
        ->type_name("0|1")
        ->check(OneOf<int>({0, 1}, "a byte order"))
        ->needs(rawFlag)
        ->group(raw);
    app.add_flag("--ignore-length,--ignorelength", line->job.input.ignoreLength,
                 "encode an input that holds less audio than its header says, and audio after a header "
                 "that gives it a size of 0")
        ->group(raw);
}

void AddEncodingOptions(CLI::App& app, CommandLine* line, RunLimits* limits)
{
    const PcmChanges pcmDefaults;
    // CLI11 groups options by this exact text, which is also the heading in the help. Each row
    // below must pass the same string, or it would land under a heading of its own.
    const std::string encoding =
        "Encoding (default: the settings file Encoder.cfg when there is one, else quality " +
        FormatQualityTenths(DefaultQualityTenths) + " as oggenc)";
    CLI::Option* bitrate = app.add_option_function<int>(
                                  "-b,--bitrate", [line](int v) { line->setup.options.bitrate = v; },
                                  "managed bitrate mode, nominal kbps for the whole file (any channel count)")
                               ->type_name("KBPS")
                               ->check(Within(1, MaxKbps, " kbps", ""))
                               ->group(encoding);
    // The handles of this and the other bitrate options are kept because -q names them in its
    // excludes, so they have to be defined before it.
    CLI::Option* managed =
        app.add_flag(
               "--managed", line->setup.options.managed,
               "managed bitrate mode (as -b, -m and -M select it); alone: at the nominal bitrate of the "
               "quality in force")
            ->group(encoding);
    // 0 is a valid lower limit, whereas -b and -M start at 1.
    CLI::Option* minimum =
        app.add_option_function<int>(
               "-m,--min-bitrate", [line](int v) { line->setup.options.minBitrate = v; },
               "lower bitrate limit, kbps for the whole file; without -b, managed mode with that limit")
            ->type_name("KBPS")
            ->check(Within(0, MaxKbps, " kbps", ""))
            ->group(encoding);
    CLI::Option* maximum =
        app.add_option_function<int>(
               "-M,--max-bitrate", [line](int v) { line->setup.options.maxBitrate = v; },
               "upper bitrate limit, kbps for the whole file; without -b, managed mode with that limit")
            ->type_name("KBPS")
            ->check(Within(1, MaxKbps, " kbps", ""))
            ->group(encoding);
    CLI::Option* hard =
        app.add_flag("--hard-limit", line->setup.options.hardLimit, "make the limits hard (managed mode)")
            ->group(encoding);
    // An exclusion in CLI11 works both ways, so stating it here is enough: "-q 5 -b 192" fails in
    // the parse whichever comes first, and the bitrate rows need no excludes of their own.
    app.add_option_function<double>(
           "-q,--quality", [line](double q) { line->setup.options.quality = q; },
           "quality mode, -1 (lowest) to 10, fractions allowed")
        ->type_name("Q")
        ->check(Within(-1.0, 10.0, "", ", oggenc's quality scale"))
        ->excludes(bitrate)
        ->excludes(managed)
        ->excludes(minimum)
        ->excludes(maximum)
        ->excludes(hard)
        ->group(encoding);
    // Within deduces one type from both bounds, so the upper one is cast to int to match the 0.
    app.add_option_function<int>(
           "--lowpass", [line](int v) { line->setup.options.lowpass = v; },
           "low-pass cut-off, 0 = the library's choice")
        ->type_name("HZ")
        ->check(Within(0, static_cast<int>(MaxLpfCutOffFreq), " Hz", " (0: the library's choice)"))
        ->group(encoding);
    app.add_flag("--no-coupling", line->setup.options.noCoupling, "switch channel coupling off")
        ->group(encoding);
    app.add_option("--resample", line->job.pcm.resampleHz,
                   "convert the audio to this sample rate first (libsoxr, very high quality; 1 to " +
                       std::to_string(MaxRateHz) + ")")
        ->type_name("HZ")
        ->check(Within(1, MaxRateHz, " Hz",
                       ", the rates libvorbis encodes (libsoxr converts between any two of them)"))
        ->group(encoding);
    app.add_flag("--downmix", line->job.pcm.downmix,
                 "stereo to mono; 5.1 and 7.1 to stereo (ITU coefficients, LFE left out, scaled not to clip)")
        ->group(encoding);
    app.add_option("--scale", line->job.pcm.scale,
                   "multiply every sample by FACTOR first (0.5 is -6 dB)" + DefaultIs(pcmDefaults.scale))
        ->type_name("FACTOR")
        ->check(Within(MinScale, MaxScale, "", ""))
        ->group(encoding);
    const char* const gainWritten = "writes its values into the file's header after the audio";
    CLI::Option* replayGain =
        app.add_flag("--replaygain", line->job.replayGain,
                     "measure each file (EBU R128, reference -18 LUFS) and write REPLAYGAIN_TRACK_GAIN and "
                     "_PEAK (true peak)")
            ->group(encoding);
    // The gain is written back into the header once the audio is done, which a pipe does not
    // allow; hence the limit on standard output.
    limits->push_back({replayGain, RunLimit::OutputFile, gainWritten});
    // Sets both switches, so later code can test replayGain alone to know whether to measure, and
    // --album-gain needs no --replaygain beside it.
    CLI::Option* albumGain =
        app.add_flag_callback(
               "--album-gain", [line] { line->job.albumGain = line->job.replayGain = true; },
               "--replaygain, and the whole batch is one album: REPLAYGAIN_ALBUM_GAIN and _PEAK go into "
               "every file once all are measured")
            ->group(encoding);
    // Needs its own row although it implies --replaygain: the callback sets the setting but not
    // the other option's count, so the row above would let "--album-gain -o -" pass.
    limits->push_back({albumGain, RunLimit::OutputFile, gainWritten});
}

void AddNamingOptions(CLI::App& app, CommandLine* line, RunLimits* limits)
{
    auto* naming = "Naming";
    // Kept in a variable for the excludes of -n and --output-dir and for the run limit. With those
    // excludes, at most one way of naming a single output reaches CheckCombinations.
    CLI::Option* output =
        app.add_option("-o,--output", line->naming.output,
                       "output file (- for standard output; folders are made; a name ending in / is a "
                       "folder the output goes into under the input's base name); one input only. Standard "
                       "input without -o, -n or --output-dir goes to standard output")
            ->type_name("FILE")
            ->group(naming);
    limits->push_back({output, RunLimit::OneInput, "names one output"});
    app.add_option("-n,--names", line->naming.pattern,
                   "output names from this pattern: " + PatternCodesHelp() +
                       "; '/' makes folders; the format's extension is added unless the pattern ends in it; "
                       "names from tags suit FAT and NTFS too")
        ->type_name("PATTERN")
        ->excludes(output)
        ->group(naming);
    app.add_option("-X,--name-remove", line->nameRemove,
                   "characters taken out of the tags in -n names (default: / \\ : * ? \" < > | and control "
                   "characters, each replaced by _)")
        ->type_name("CHARS")
        ->group(naming);
    app.add_option("-P,--name-replace", line->nameReplace,
                   "replacements for the characters of -X, by position; those without one are removed")
        ->type_name("CHARS")
        ->group(naming);
    app.add_option("--output-dir", line->naming.outputDir,
                   "write the outputs into DIR (made when missing), keeping each input's base name or "
                   "the -n name (which must then be relative)")
        ->type_name("DIR")
        ->excludes(output)
        ->group(naming);
    // Stored through a lambda so that the serial stays unset when -s is absent. 0 is therefore an
    // ordinary serial and not a sign for random.
    app.add_option_function<uint32_t>(
           "-s,--serial", [line](uint32_t n) { line->serial = n; },
                   "the first stream's serial number; the next files of the batch get the numbers after it "
                   "(default: a random one per stream)")
        ->type_name("N")
        ->group(naming);
    // Not checked against a list here: the formats are in the plug-in's own table, and the plug-in
    // is not loaded while the options are being parsed.
    app.add_option("-f,--format", line->setup.formatName,
                   "output format: ogg (Ogg Vorbis) or wav (Ogg Vorbis in RIFF/WAVE)")
        ->type_name("FMT")
        ->group(naming);
}

void AddTagOptions(CLI::App& app, CommandLine* line)
{
    const std::string tags =
        "Tags (default: every comment of the input; an option replaces the input's comments of its name, and "
        "an empty value removes them; " +
        PerInputOptions() + " given once apply to every input, given once per input to the inputs in order)";
    // -c has a row in the tag table but is not a per-input field, so the loop below passes it over
    // and it is added here. Its values all go to one list, however many inputs there are.
    app.add_option(RowOf(TagField::Comment).options, line->tags.comments,
                   "NAME=value adds a comment (repeatable); text without NAME= is the comment field")
        ->type_name("TEXT")
        ->type_size(1)
        ->allow_extra_args(false)
        ->group(tags);
    // CLI11 keeps a reference to each field's list until the parse, so the elements of fields must
    // not move between this loop and app.parse.
    for (const TagRow& row : TagRows())
        if (row.perInput)
            AddTag(app, row.options, &line->perInput.fields[*row.field], row.help, tags);
    app.add_flag("--discard-comments", line->tags.discardInput,
                 "keep none of the input's comments, only those of the options (its pictures stay; "
                 "--discard-pictures drops them)")
        ->group(tags);
    // Held to one value per use for the same reason as the tags: the files after a picture are
    // inputs, not more pictures.
    app.add_option(
           "--picture", line->pictures,
           "add a JPEG or PNG file as cover art (METADATA_BLOCK_PICTURE, as opusenc; the first is the "
           "front cover, later ones 'other'), before the input's own pictures; repeatable. Also flac's "
           "and opusenc's [TYPE]|[MIME]|[DESCRIPTION]|[WIDTHxHEIGHTxDEPTH[/COLORS]]|FILE")
        ->type_name("FILE")
        ->type_size(1)
        ->allow_extra_args(false)
        ->group(tags);
    app.add_flag("--discard-pictures", line->job.discardPictures,
                 "leave out the pictures of the input (FLAC picture blocks, METADATA_BLOCK_PICTURE comments)")
        ->group(tags);
}

void DefineOptions(CLI::App& app, CommandLine* line, RunLimits* limits)
{
    app.formatter(std::make_shared<HelpFormatter>());
    // The examples go in as written and the exit status is wrapped to the formatter's width, so
    // both fit the rest of the help.
    app.footer(std::string("Examples:\n") + Examples + "\nExit status:\n  " +
               Wrap(ExitStatus, 2, 2, HelpFormatter::Width));
    app.add_option("FILE", line->inputs, "input files (- for standard input)")->type_name("");
    // The order of these calls is the order of the groups in the help. It also orders the run
    // limits: with "--replaygain -o - a.wav b.wav", the message is about --replaygain, whose row
    // is added before that of -o.
    AddGeneralOptions(app, line);
    AddRawOptions(app, line);
    AddEncodingOptions(app, line, limits);
    AddNamingOptions(app, line, limits);
    AddTagOptions(app, line);
}

// The checks that wait for the whole command line: each depends on the
// number of inputs, on where the output goes once that is settled, on two
// values together or on the terminal, which no row knows as it is parsed.
bool CheckCombinations(const CLI::App& app, const RunLimits& limits, CommandLine* line)
{
    // The number of files to encode, with the one that --test-signal writes. The run limits and
    // the per-input tags below are measured against this number and not against the FILE arguments
    // alone.
    const size_t inputs = line->inputs.size() + (line->testSignal.empty() ? 0 : 1);
    if (inputs == 0 && !line->showSettings) {
        PrintError("no input files; try 'vssenc --help'");
        return false;
    }
    // A name that ends in a separator is a folder, as cp reads it: the output
    // goes into it under the input's base name, as with --output-dir.
    if (line->naming.output.size() > 1 && line->naming.output.back() == '/') {
        // Nothing is overwritten: -o and --output-dir exclude each other in the parse, so
        // outputDir is still empty. "-o out/" thus acts as "--output-dir out/", but the one-input
        // limit of -o still holds, because that goes by the option's count.
        line->naming.outputDir = line->naming.output;
        line->naming.output.clear();
    }
    // Worked out after the step above, so that a folder given with -o counts as a name for the
    // output.
    const bool named =
        !line->naming.output.empty() || !line->naming.pattern.empty() || !line->naming.outputDir.empty();
    const bool fromStdin = std::find(line->inputs.begin(), line->inputs.end(), "-") != line->inputs.end();
    // Standard input alone, with no name for its output, is a filter: it goes to standard output.
    if (fromStdin && !named && inputs == 1)
        line->naming.output = "-";
    else if (fromStdin && !named) {
        // Reached by a command such as "vssenc - a.wav": the other file could be named after
        // itself, but standard input has no name to derive an output from.
        PrintError("standard input among other inputs needs an output name: -n PATTERN or --output-dir DIR");
        return false;
    }
    // Has to follow the choice of "-" above. "vssenc --replaygain -" never mentions standard
    // output, yet it is refused here because that is where its output would go.
    if (!CheckRunLimits(limits, inputs, line->naming.output))
        return false;
    std::string error;
    // Compares how many values each tag option received with the number of inputs, which is why it
    // waits until the count is final.
    if (!line->perInput.Check(inputs, &error)) {
        PrintError(error);
        return false;
    }
    // -B's row takes every size of a raw layout; whether the size has a
    // layout of --raw-float's kind is the layout table's to say, from both
    // values together.
    RawFormat& raw = line->rawFormat;
    // "-r --raw-float" without -B would otherwise keep the integer default size. The option's
    // count is tested, not the value, so an explicit -B 16 is left alone and refused below.
    if (raw.floating && app.count("--raw-bits") == 0)
        raw.bits = RawBits(true).front();
    // Runs whether or not --raw was given, so the default RawFormat must itself have a layout in
    // the table; without one, each command line that gets this far would be refused.
    if (RawLayoutOf(raw) == nullptr) {
        const std::string bits = std::to_string(raw.bits);
        // "32- or 64-bit"
        const std::vector<int> floatBits = RawBits(true);
        std::string sizes = std::to_string(floatBits.front());
        // Joins the sizes with "-, " and puts "- or " before the last. 32 and 64 become "32- or
        // 64", and the message adds "-bit": "--raw-float reads 32- or 64-bit samples, not -B 16".
        for (size_t i = 1; i < floatBits.size(); ++i)
            sizes += (i + 1 == floatBits.size() ? "- or " : "-, ") + std::to_string(floatBits[i]);
        // The second text can claim that the size is floating-point only because the check of -B
        // let through nothing but sizes from the table: one without an integer layout must have a
        // floating one. -B 64 without --raw-float is such a case.
        PrintError(raw.floating ? "--raw-float reads " + sizes + "-bit samples, not -B " + bits
                                : "-B " + bits + " reads " + bits +
                                      "-bit floating-point samples only: give --raw-float");
        return false;
    }
    // Covers an explicit "-o -" as well as the filter case chosen above, so a bare "vssenc -" in a
    // terminal does not fill the screen with binary data.
    if (line->naming.output == "-" && ::isatty(STDOUT_FILENO) == 1) {
        PrintError("standard output is a terminal; redirect it to a file or a pipe for -o -");
        return false;
    }
    return true;
}

// The tag table: the fields with their comment name, option, -n code and
// RIFF INFO id (of -f wav outputs and WAV inputs); then the other tags known
// by name, with the INFO id they are read from.
std::string TagFieldsText()
{
    std::string fields =
        "The fields the plug-in's track information carries, by their comment name in the stream, "
        "their option, their -n code and their RIFF INFO id (in -f wav outputs, and read from WAV inputs):\n";
    std::string others =
        "Other tags known by name, carried from the input as comments (with the RIFF INFO id they are read "
        "from in WAV inputs):\n";
    for (const TagRow& row : TagRows()) {
        std::string line = "  " + std::string(row.comment);
        // Pads the name to a fixed column, but resize also cuts. With the indent of two, a comment
        // name has 14 characters at most before its end is lost; the option names below have 18,
        // from column 16 to 34.
        line.resize(16, ' ');
        if (row.field) {
            line += row.options != nullptr ? row.options : "";
            line.resize(34, ' ');
            line += row.pattern != 0 ? std::string("%") + row.pattern : std::string("  ");
            line += "   ";
        }
        // For a field the id follows the -n code; for the other tags it comes straight after the
        // name, since they have neither option nor code.
        line += row.riffInfo != nullptr ? row.riffInfo : "";
        // The padding is there for the columns to its right. When those are empty it is taken off
        // again, so a row without an INFO id ends at its last visible character.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        (row.field ? fields : others) += line + "\n";
    }
    return fields + others + "Every other comment of the input is kept under its own name.";
}

// The settings file's keys, for the manual page's FILES section.
const char* const SettingsFileText =
    "Encoder.cfg  the plug-in's settings: in --config-dir when given; else, for an installed vssenc\n"
    "(the module in <prefix>/lib/vssenc), in $XDG_CONFIG_HOME/vssenc, or ~/.config/vssenc when\n"
    "XDG_CONFIG_HOME is not set; else beside the module. --show-settings names the file.\n"
    "The settings are the section [VERevezar] (the file may hold other sections too). A missing file,\n"
    "section or key gives the key's default: a file without Bitrate encodes at 160 kbps managed; with no\n"
    "file and neither -q nor -b, vssenc encodes at quality 3. Key names match in any case; a number that\n"
    "does not start with a digit or a minus sign reads as 0. A value that is not taken as written is\n"
    "reported with the value used. The options apply on top of the file.\n"
    "  key                default range; what another value reads as\n"
    "  UseChannelCoupling TRUE    channel coupling; any text but FALSE\n"
    "                             is TRUE\n"
    "  Bitrate            160     -1 quality mode, else managed mode at\n"
    "                             this nominal kbps for a channel pair:\n"
    "                             48 64 80 96 112 128 160 192 224 256\n"
    "                             288 320 352; another value reads as 160\n"
    "  Quality            40      quality mode's -q in hundredths, -10 to\n"
    "                             100; above 100 encodes as 100, below\n"
    "                             -10 fails\n"
    "  LPF CutOff Freq    -1      low-pass cut-off in Hz, 2000 to 48000\n"
    "                             (more reads as 48000); 0 or less: the\n"
    "                             library's own\n"
    "  UseBitrateLimit    FALSE   keep managed mode within MinBitrate and\n"
    "                             MaxBitrate; any text but TRUE is FALSE\n"
    "  UseHardLimit       FALSE   make those limits libvorbis's hard\n"
    "                             limits, as written; any text but TRUE\n"
    "                             is FALSE\n"
    "  MinBitrate         48      kbps for the whole stream; below 0\n"
    "                             reads as 0, above Bitrate as Bitrate\n"
    "  MaxBitrate         352     kbps for the whole stream; below\n"
    "                             Bitrate reads as Bitrate\n"
    "The limits apply only in managed mode. libvorbis has managed modes only for rates of about 8 to\n"
    "50 kHz, each for a range of bitrates: for 96 kHz input give -q (or --resample 48000).";

// The manual page's text beyond the option table.
ManualText PageText()
{
    ManualText text;
    text.version = std::string("vssenc ") + VSSENC_VERSION;
    text.summary = "encode audio files to Ogg Vorbis through the ZuZuvezi.vss plug-in";
    text.synopsis = "[options] FILE...";
    // Pairs of a heading and its text. Examples and ExitStatus are the constants of the help
    // footer, so an edit to either changes both places.
    text.sections = {
        {"Naming",
         "With -n, each output name comes from the pattern and the tags in force for its input (the input's\n"
         "own, replaced by the tag options). An absent tag reads (none), as with oggenc; %n is the track\n"
         "number before a /total part. In the tags, / \\ : * ? \" < > | and control characters become _\n"
         "(-X and -P change this), a tag made only of dots becomes underscores, and each folder or file\n"
         "name is cut to 255 bytes. A folder or file name made from tags ends in neither a dot nor a space\n"
         "and is never a device name that FAT, exFAT and NTFS reserve (CON, PRN, AUX, NUL, COM0-COM9,\n"
         "LPT0-LPT9, in any case, with or without an extension: CON becomes CON_); a tag that -X or -P\n"
         "empty gives _. Folders are made as needed. An absolute pattern does not combine with\n"
         "--output-dir. Every output name of the batch is checked before encoding: two inputs to one name,\n"
         "or an output onto an input, are refused, and so is a name its file system does not take (a name\n"
         "or path longer than pathconf allows, a folder that cannot be made).\n"
         "For standard input, the pattern draws on the tag options only; %f is stdin."},
        {"Tag fields", TagFieldsText()},
        {"ReplayGain",
         "--replaygain measures the audio that is encoded (after --resample, --downmix, --scale) with\n"
         "libebur128: REPLAYGAIN_TRACK_GAIN is -18 LUFS minus the integrated loudness in dB,\n"
         "REPLAYGAIN_TRACK_PEAK the highest true peak of any channel (1.0 is full scale). The input's own\n"
         "REPLAYGAIN_* comments are replaced. With --album-gain the batch is measured as one programme and "
         "every\n"
         "file gets REPLAYGAIN_ALBUM_GAIN and _PEAK in a second pass over its comment header, again through\n"
         "a temporary file; when a file of the album fails, no album values are written. ReplayGain needs\n"
         "plain Ogg files (not -f wav) and no output to standard output."},
        {"Examples", Examples},
        {"Exit status", ExitStatus},
        {"Files", SettingsFileText},
        {"Environment",
         "XDG_CONFIG_HOME, HOME  where an installed vssenc finds Encoder.cfg (see FILES)\n"
         "TERM, NO_COLOR  a dumb terminal (TERM unset, empty or dumb) or NO_COLOR set gets a progress "
         "line without escape sequences"},
        {"See also", "oggenc(1), opusenc(1), flac(1), vorbiscomment(1)"},
    };
    return text;
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, char** argv, CommandLine* line)
{
    // Declared before limits, which hold pointers into it, and used again after the parse, as the
    // manual page, the completion script and the count of --raw-bits all read it.
    CLI::App app(Description, "vssenc");
    RunLimits limits;
    DefineOptions(app, line, &limits);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp is derived from ParseError, so this handler has to come first; the other way
        // round, --help would be reported as an error. app.exit prints the help text.
        app.exit(e);
        return ParseOutcome::Exit;
    } catch (const CLI::ParseError& e) {
        PrintError(e.what());
        PrintError("try 'vssenc --help'");
        return ParseOutcome::Error;
    }
    // Filled in before anything loads the plug-in, as the completion script does just below.
    if (line->setup.pluginPath.empty())
        line->setup.pluginPath = DefaultPluginPath();
    // Both finish here, ahead of the text conversion and the combination checks, so a build can
    // call them without any input file. If both are given, the manual page wins.
    if (line->manualPage || line->bashCompletion) {
        std::string text;
        if (line->manualPage) {
            text = ManualPage(app, PageText());
        } else {
            // -f completes to the formats of the module's own table.
            std::string error;
            const std::unique_ptr<Plugin> plugin = Plugin::Load(line->setup.pluginPath, &error);
            if (!plugin) {
                PrintError(error);
                return ParseOutcome::Error;
            }
            text = BashCompletion(app, "vssenc", {{"--format", plugin->Extensions(" ")}});
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return ParseOutcome::Exit;
    }
    // Comes before CheckCombinations so that bad text is reported first, and before the pictures
    // and name characters, which go through the same conversion.
    if (!ConvertTags(line->utf8, &line->perInput, &line->tags))
        return ParseOutcome::Error;
    // A picture argument's description is text of the command line.
    for (std::string& picture : line->pictures) {
        // Gives five parts for the form with bars, in the order type, MIME type, description,
        // dimensions, file. An argument for which it gives none is left untouched.
        std::optional<std::array<std::string, 5>> fields = SplitPictureArgument(picture);
        std::string utf8, why;
        if (fields && !TextToUtf8(line->utf8, (*fields)[2], &utf8, &why)) {
            PrintError("the description of --picture " + why);
            return ParseOutcome::Error;
        }
        // Put together again with all four bars, even around empty parts, so that the argument
        // splits the same way later. The file part goes back as given: a path must keep the bytes
        // the file system knows it by.
        if (fields)
            picture =
                (*fields)[0] + "|" + (*fields)[1] + "|" + utf8 + "|" + (*fields)[3] + "|" + (*fields)[4];
    }
    // Pointers to the optionals, so that the loop can change them in place. One that was not given
    // stays empty, which leaves the default rule for names distinguishable from a given set of
    // characters.
    for (std::optional<std::string>* chars : {&line->nameRemove, &line->nameReplace}) {
        std::string utf8, why;
        if (*chars && !TextToUtf8(line->utf8, **chars, &utf8, &why)) {
            PrintError("the text of -X or -P " + why);
            return ParseOutcome::Error;
        }
        if (*chars)
            **chars = utf8;
    }
    // Built after the conversion because -P replaces the characters of -X by position, and the
    // tags they are applied to are UTF-8 by now.
    line->naming.rule = NameRule::FromOptions(line->nameRemove, line->nameReplace);
    // Leaves before the combination checks, which would refuse a bare "vssenc --version" for
    // having no input. The caller sees Run and prints the versions itself.
    if (line->version)
        return ParseOutcome::Run;
    return CheckCombinations(app, limits, line) ? ParseOutcome::Run : ParseOutcome::Error;
}

// Numbers the files of a batch from the -s value: with -s 10, the file at index 2 gets 12. Without
// -s no value is returned, which means a random serial. Starting from 4294967295, index 1 gets 0.
std::optional<uint32_t> StreamSerial(const CommandLine& line, size_t index)
{
    if (!line.serial)
        return std::nullopt;
    return static_cast<uint32_t>(*line.serial + index);  // wraps past 2^32 - 1, as the field does
}

JobSettings JobSettingsFor(const CommandLine& line, const Plugin& plugin, const OutputFormat& format,
                           const VorbisEncParam& param, const BitrateTotals& totals,
                           std::vector<Picture> pictures, ProgressBoard* board)
{
    JobSettings settings;
    // Copies the JobOptions part as a whole, so an option added there reaches the job without a
    // change here. With --raw, the copied input.raw still points at line.rawFormat, so the
    // CommandLine must outlive the settings.
    static_cast<JobOptions&>(settings) = line.job;
    // The plug-in, format, parameters and board are held by address and stay the caller's; they
    // must live until the job is done. The totals are assigned by value, and the pictures are
    // moved in from this function's own parameter.
    settings.plugin = &plugin;
    settings.format = &format;
    settings.param = &param;
    settings.totals = totals;
    // Standard output has no path, so there is no folder to make for it.
    settings.makeFolders = line.naming.output != "-";
    settings.pictures = std::move(pictures);
    settings.board = board;
    return settings;
}

}  // namespace vssenc
