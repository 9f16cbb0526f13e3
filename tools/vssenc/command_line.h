// The command line of vssenc, in the conventions of oggenc, flac and opusenc.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/settings_options.h"
#include "tools/vssenc/sndfile_source.h"
#include "tools/vssenc/track_tags.h"

namespace vssenc {

struct CommandLine {
    std::vector<std::string> inputs;
    std::string output;  // -o; empty: derived from each input
    std::string format;  // -f; empty: from the output name, else ogg
    SettingsOptions settings;
    TagOverrides tags;
    bool raw = false;
    RawFormat rawFormat;
    bool ignoreLength = false;
    bool overwrite = false;
    int jobs = 0;  // 0: one per core
    bool quiet = false;
    bool keepPartial = false;
    bool showSettings = false;
    bool version = false;
    std::string plugin;     // empty: beside the executable
    std::string configDir;  // empty: beside the plug-in
    std::string testSignal;
};

enum class ParseOutcome { Run, Exit, Error };

// Parses argv. Exit: --help was printed (status 0); Error: a message was
// printed (status 2).
ParseOutcome ParseCommandLine(int argc, char** argv, CommandLine* line);

}  // namespace vssenc
