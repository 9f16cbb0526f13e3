#include "tools/vssenc/tags/name_pattern.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace vssenc {
namespace {

constexpr size_t MaxNameBytes = 255;  // NAME_MAX of Linux file systems and of FAT's long names
const char DefaultRemove[] = "/\\:*?\"<>|";
const char DefaultReplace[] = "_________";
const char Absent[] = "(none)";

// The length of the UTF-8 character at text[at] (1 for a stray byte).
size_t CharLength(const std::string& text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> chars;
    for (size_t at = 0; at < text.size();) {
        const size_t n = CharLength(text, at);
        chars.push_back(text.substr(at, n));
        at += n;
    }
    return chars;
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// A part of one folder or file name: pattern text, or a substituted value
// (which may be shortened to fit).
struct Piece {
    std::string text;
    bool value;
};

size_t Length(const std::vector<Piece>& pieces)
{
    size_t n = 0;
    for (const Piece& p : pieces)
        n += p.text.size();
    return n;
}

// Shortens the values of one name, last first, until it fits in limit bytes;
// false when the pattern's own text is already too long.
bool FitName(std::vector<Piece>* pieces, size_t limit)
{
    for (auto it = pieces->rbegin(); it != pieces->rend() && Length(*pieces) > limit; ++it) {
        if (!it->value)
            continue;
        const size_t excess = Length(*pieces) - limit;
        size_t keep = it->text.size() > excess ? it->text.size() - excess : 0;
        while (keep > 0 && (static_cast<unsigned char>(it->text[keep]) & 0xC0) == 0x80)
            --keep;  // never cut inside a character
        it->text.resize(keep);
    }
    return Length(*pieces) <= limit;
}

// Device names that FAT, exFAT and NTFS (through Windows) refuse as a file
// name, in any case, with or without an extension.
bool IsReservedDeviceName(const std::string& word)
{
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : devices)
        if (::strcasecmp(word.c_str(), device) == 0)
            return true;
    if (word.size() < 4 ||
        (::strncasecmp(word.c_str(), "COM", 3) != 0 && ::strncasecmp(word.c_str(), "LPT", 3) != 0))
        return false;
    const std::string number = word.substr(3);
    // COM0-COM9 and LPT0-LPT9, and the superscript digits Windows also takes as 1, 2 and 3.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The start of the last UTF-8 character of text (0 when empty).
size_t LastCharacter(const std::string& text)
{
    size_t at = text.size();
    while (at > 0 && (static_cast<unsigned char>(text[--at]) & 0xC0) == 0x80) {
    }
    return at;
}

// A folder or file name made from tags, made one that other systems take
// too: Windows drops a trailing dot or space (so "Intro." and "Intro" would
// be one file there), and a reserved device name is no file at all ("CON"
// becomes "CON_", "aux.live" "aux_.live"). A name left empty becomes "_".
// The name keeps within limit bytes.
std::string Portable(std::string name, size_t limit)
{
    for (;;) {
        while (!name.empty() && (name.back() == '.' || name.back() == ' '))
            name.pop_back();
        if (name.empty())
            name = "_";
        // Windows takes the part before the first dot, trailing spaces ignored, as the device.
        size_t word = std::min(name.find('.'), name.size());
        while (word > 0 && name[word - 1] == ' ')
            --word;
        if (IsReservedDeviceName(name.substr(0, word)))
            name.insert(word, "_");
        if (name.size() <= limit)
            return name;
        name.resize(LastCharacter(name));
    }
}

std::string TrackNumber(const std::string& track)
{
    const size_t slash = track.find('/');
    return slash == std::string::npos ? track : track.substr(0, slash);
}

// "%t %a %d %l %n %g %f %%".
std::string KnownCodes()
{
    std::string codes;
    for (const TagRow& row : TagRows())
        if (row.pattern != 0)
            codes += std::string("%") + row.pattern + " ";
    return codes + "%f %%";
}

}  // namespace

std::string PatternCodesHelp()
{
    std::string text;
    for (const TagRow& row : TagRows())
        if (row.pattern != 0)
            text += std::string("%") + row.pattern + " " + row.help + ", ";
    return text + "%f the input's base name, %% a percent sign";
}

NameRule::NameRule() : remove_(DefaultRemove), replace_(DefaultReplace) {}

NameRule NameRule::FromOptions(const std::optional<std::string>& remove,
                               const std::optional<std::string>& replace)
{
    NameRule rule;
    if (!remove && !replace)
        return rule;
    rule.remove_ = remove ? *remove : DefaultRemove;
    rule.replace_ = replace ? *replace : "";
    return rule;
}

std::string NameRule::Clean(const std::string& value) const
{
    const std::vector<std::string> removed = Characters(remove_);
    const std::vector<std::string> replacements = Characters(replace_);
    std::string out;
    for (size_t at = 0; at < value.size();) {
        const size_t n = CharLength(value, at);
        const std::string c = value.substr(at, n);
        at += n;
        bool handled = false;
        for (size_t i = 0; i < removed.size() && !handled; ++i) {
            if (removed[i] == c) {
                if (i < replacements.size())
                    out += replacements[i];
                handled = true;
            }
        }
        if (handled)
            continue;
        if (c == "/" || (c.size() == 1 && IsControl(static_cast<unsigned char>(c[0]))))
            out += '_';
        else
            out += c;
    }
    // A replacement given with -P may itself be one the name cannot hold.
    for (char& c : out)
        if (c == '/' || IsControl(static_cast<unsigned char>(c)))
            c = '_';
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos)
        out.assign(out.size(), '_');
    return out;
}

std::optional<std::string> ExpandPattern(const std::string& pattern, const PatternFields& fields,
                                         const NameRule& rule, size_t extensionRoom, std::string* error)
{
    std::vector<std::vector<Piece>> names(1);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '/') {
            names.emplace_back();
            continue;
        }
        if (c != '%') {
            names.back().push_back({std::string(1, c), false});
            continue;
        }
        if (i + 1 == pattern.size()) {
            *error = "the name pattern '" + pattern + "' ends in a lone %; write %% for a percent sign";
            return std::nullopt;
        }
        const char code = pattern[++i];
        if (code == '%') {
            names.back().push_back({"%", false});
            continue;
        }
        std::string value;
        if (code == 'f') {
            value = fields.base;
        } else if (const TagRow* row = RowForPatternLetter(code)) {
            value = fields.tags[*row->field];
            if (row->field == TagField::Track)
                value = TrackNumber(value);
        } else {
            *error = "the name pattern '" + pattern + "' has the unknown code %" + std::string(1, code) +
                     " (known: " + KnownCodes() + ")";
            return std::nullopt;
        }
        names.back().push_back({value.empty() ? std::string(Absent) : rule.Clean(value), true});
    }

    std::string path;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const size_t limit = last ? MaxNameBytes - std::min(extensionRoom, MaxNameBytes - 1) : MaxNameBytes;
        if (!FitName(&names[i], limit)) {
            *error = "the name pattern '" + pattern + "' makes a name longer than 255 bytes";
            return std::nullopt;
        }
        std::string name;
        for (const Piece& piece : names[i])
            name += piece.text;
        const bool fromTags =
            std::any_of(names[i].begin(), names[i].end(), [](const Piece& piece) { return piece.value; });
        path += fromTags ? Portable(name, limit) : name;
        if (!last)
            path += '/';
    }
    if (names.back().empty()) {
        *error = "the name pattern '" + pattern + "' gives no file name after its last '/'";
        return std::nullopt;
    }
    // The folders are those the pattern writes: no tag adds one, leaves one
    // out or climbs out of one, whatever -X and -P did to it.
    size_t start = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        const bool fromTags =
            std::any_of(names[i].begin(), names[i].end(), [](const Piece& piece) { return piece.value; });
        if ((end == path.size()) != (i + 1 == names.size()) ||
            (fromTags && (name.empty() || name == "." || name == ".."))) {
            *error = "the tags of this file would take its name out of the pattern's folders";
            return std::nullopt;
        }
        start = end + 1;
    }
    return path;
}

std::string InputBaseName(const std::string& input)
{
    if (input == "-")
        return "stdin";
    const size_t slash = input.rfind('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

}  // namespace vssenc
