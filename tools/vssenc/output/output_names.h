// Where each input's output goes: -o for a single input, a name pattern
// (-n), an output folder (--output-dir), or beside the input with the
// format's extension; and the folders a name needs, made on the way.
#pragma once

#include <optional>
#include <string>

#include "tools/vssenc/tags/name_pattern.h"

namespace vssenc {

struct NamingOptions {
    std::string output;     // -o; empty: derived per input
    std::string outputDir;  // --output-dir; empty: none
    std::string pattern;    // -n; empty: none
    NameRule rule;          // -X / -P
};

// The output path of input, whose tags in force give fields. With a
// pattern, the format's extension is added unless the pattern already ends
// in it; a relative result goes into the output folder when one is given.
// Without a pattern the input's base name is kept, in the output folder or
// beside the input. Null with *error when the pattern cannot be expanded,
// or when it is absolute and an output folder is given (it would not apply).
std::optional<std::string> OutputPathFor(const std::string& input, const PatternFields& fields,
                                         const NamingOptions& options, const std::string& extension,
                                         std::string* error);

// Makes the folders above path that do not exist yet, as mkdir -p does (for
// names from -n and --output-dir; -o names a file in a folder that exists);
// false with *error naming the folder that could not be made.
bool MakeParentFolders(const std::string& path, std::string* error);

}  // namespace vssenc
