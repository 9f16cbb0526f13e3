// The command line of vssenc, in the conventions of oggenc, flac and opusenc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/job/encode_job.h"
#include "tools/vssenc/tags/per_input_tags.h"
#include "tools/vssenc/pcm/processed_source.h"
#include "tools/vssenc/module/settings_options.h"
#include "tools/vssenc/input/sndfile_source.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

struct CommandLine {
    std::vector<std::string> inputs;
    std::string output;                                  // -o; empty: derived from each input
    std::string format;                                  // -f; empty: from the output name, else ogg
    std::string pattern;                                 // -n; empty: none
    std::string outputDir;                               // --output-dir; empty: none
    std::optional<std::string> nameRemove, nameReplace;  // -X, -P
    SettingsOptions settings;
    PcmChanges pcm;
    bool replayGain = false;
    bool albumGain = false;
    TagOverrides tags;                  // -c, --discard-comments (the field options are in perInput)
    PerInputTags perInput;              // the field options of the tag table
    std::vector<std::string> pictures;  // --picture
    bool discardPictures = false;
    bool raw = false;
    RawFormat rawFormat;
    bool ignoreLength = false;
    bool overwrite = false;
    int jobs = 0;  // 0: one per core
    bool quiet = false;
    bool verbose = false;
    bool keepPartial = false;
    bool showSettings = false;
    bool version = false;
    bool utf8 = false;               // --utf8: texts are UTF-8 whatever the locale
    std::optional<uint32_t> serial;  // -s: the first stream's serial number
    std::string plugin;     // empty: beside the executable
    std::string configDir;  // empty: beside the plug-in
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
