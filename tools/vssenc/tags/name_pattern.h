// Output names from a pattern in oggenc's manner (-n): each tag field's
// letter of the field table (%a artist, %t title, ...), %f the input's base
// name and %% a percent sign. A '/' written in the pattern makes folders; characters
// that a file name cannot hold are taken out of the substituted values.
#pragma once

#include <optional>
#include <string>

#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

// The values a pattern draws from, UTF-8; an empty tag is absent.
struct PatternFields {
    TagSet tags;
    std::string base;  // the input's file name without folder and extension
};

// The pattern's codes for the help text: "%a artist, %t title, ..., %f the
// input's base name, %% a percent sign".
std::string PatternCodesHelp();

// What happens to characters of substituted values. By default each of
// / \ : * ? " < > | and every control character becomes '_', which keeps
// names valid on Linux, Windows and FAT-formatted players alike. oggenc's
// -X CHARS / -P CHARS replace that set: each character of CHARS (UTF-8) is
// replaced by the character at the same place in -P, or removed when -P is
// shorter. '/' and control characters can never stay in a value: when -X
// does not list them, they still become '_'.
class NameRule {
public:
    NameRule();
    // The rule of -X and -P (either may be absent).
    static NameRule FromOptions(const std::optional<std::string>& remove,
                                const std::optional<std::string>& replace);

    // The value fit to be part of one file name: the characters above
    // handled, and a value made only of dots ("..") turned into underscores
    // so that it can never name a folder above.
    std::string Clean(const std::string& value) const;

private:
    std::string remove_;   // UTF-8 characters
    std::string replace_;  // UTF-8 characters, by position
};

// Expands pattern for one file. An absent tag reads "(none)", as with
// oggenc; %n gives the track number before a "/total" part. Each folder
// and file name of the result is cut to 255 bytes at a character boundary
// (the file name keeping room for extensionRoom bytes). A folder or file
// name made from tags takes no trailing dot or space, is never a device
// name that FAT, exFAT or NTFS refuse (CON, PRN, AUX, NUL, COM0-COM9,
// LPT0-LPT9: "CON" becomes "CON_"), and is never empty ("_"), so a tag can
// neither make the name absolute nor leave a folder out. Null with *error
// on an unknown or incomplete % sequence, or a pattern that ends in '/'.
std::optional<std::string> ExpandPattern(const std::string& pattern, const PatternFields& fields,
                                         const NameRule& rule, size_t extensionRoom, std::string* error);

// The base name of an input path: "music/a.b/song.flac" gives "song";
// "-" (standard input) gives "stdin".
std::string InputBaseName(const std::string& input);

}  // namespace vssenc
