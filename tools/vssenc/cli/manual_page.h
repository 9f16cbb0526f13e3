// The manual page (roff with the man macros) and the bash completion
// script, both written from the option table that --help shows, so the
// three never disagree.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace vssenc {

struct ManualText {
    std::string version;   // "vssenc 1.0.0"
    std::string summary;   // the NAME line: "encode audio files to Ogg Vorbis ..."
    std::string synopsis;  // "[options] FILE..."
    // Sections after OPTIONS: title and text; indented lines are kept as
    // written, the others are filled into paragraphs.
    std::vector<std::pair<std::string, std::string>> sections;
};

// The page: NAME, SYNOPSIS, DESCRIPTION (the app's description as one
// paragraph), OPTIONS in
// the app's groups and order, then the extra sections.
std::string ManualPage(const CLI::App& app, const ManualText& text);

// A bash completion script for the program: option names after '-'; after
// an option taking a value, file names when its value is a FILE or PATH,
// folder names for a DIR, the listed words where words names some (keyed
// by the option's long name, "--format"), else nothing; file names for
// the positional arguments.
std::string BashCompletion(const CLI::App& app, const std::string& program,
                           const std::map<std::string, std::string>& words);

}  // namespace vssenc
