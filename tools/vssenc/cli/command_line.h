// The command line of vssenc, in the conventions of oggenc, flac and opusenc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/job/encode_job.h"
#include "tools/vssenc/module/encoding_setup.h"
#include "tools/vssenc/output/output_names.h"
#include "tools/vssenc/tags/per_input_tags.h"
#include "tools/vssenc/pcm/processed_source.h"
#include "tools/vssenc/module/settings_options.h"
#include "tools/vssenc/input/sndfile_source.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

// The command line in the records its parts take whole: the module's setup,
// the naming of the outputs, the options of each job.
struct CommandLine {
    CommandLine() = default;
    // job.input.raw points at rawFormat: the record stays where it was parsed.
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    std::vector<std::string> inputs;
    SetupRequest setup;    // --plugin (resolved), --config-dir, -f and the encoding options
    NamingOptions naming;  // -o (empty: derived from each input), --output-dir, -n; -X and -P's rule
    std::optional<std::string> nameRemove, nameReplace;  // -X, -P as given
    JobOptions job;       // -r, --ignore-length, --overwrite, -Q, -v, the PCM changes, ReplayGain, ...
    RawFormat rawFormat;  // -B, -C, -R, --raw-float, --raw-endianness
    TagOverrides tags;    // -c, --discard-comments (the field options are in perInput)
    PerInputTags perInput;              // the field options of the tag table
    std::vector<std::string> pictures;  // --picture
    int jobs = 0;                       // 0: one per processor the process may run on
    int threads = 0;                    // --threads: each file's encode; 0: by the processors
    bool showSettings = false;
    bool version = false;
    bool utf8 = false;               // --utf8: texts are UTF-8 whatever the locale
    std::optional<uint32_t> serial;  // -s: the first stream's serial number
    std::string testSignal;
    bool manualPage = false;      // print the manual page (for the build)
    bool bashCompletion = false;  // print the bash completion script (for the build)
};

enum class ParseOutcome { Run, Exit, Error };

// Parses argv and checks the options against each other, before any file is
// opened. Exit: --help, the manual page or the completion script was printed
// (status 0); Error: a message was printed (status 2).
ParseOutcome ParseCommandLine(int argc, char** argv, CommandLine* line);

// The stream serial number of input number index: -s N gives N, N+1, ...;
// without -s none (the plug-in's own, unique per stream).
std::optional<uint32_t> StreamSerial(const CommandLine& line, size_t index);

// What every job of the run shares, from the command line and what the run
// set up from it: the plug-in, its format and settings record with the
// bitrates in force, the pictures read, the progress board. line must outlive
// the jobs.
JobSettings JobSettingsFor(const CommandLine& line, const Plugin& plugin, const OutputFormat& format,
                           const VorbisEncParam& param, const BitrateTotals& totals,
                           std::vector<Picture> pictures, ProgressBoard* board);

}  // namespace vssenc
