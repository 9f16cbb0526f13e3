// The tags of one encode: every comment of the input (in its order) merged with
// the command line's tags, as UTF-8 name/value pairs. The fields the
// plug-in knows go to it in its track-information record
// (module/track_info_buffer.h); the whole list completes the stream's comment
// header afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vssenc {

// The tag fields of the plug-in's track-information record. Every place that
// handles them by name (the options and their help, the -n pattern letters,
// the comment merge, the plug-in's record, the comment header rewrite, the
// input's fields) reads the rows of TagRows() or keys a table of its own by
// TagField.
enum class TagField : size_t { Title, Artist, Date, Album, Track, Genre, Comment };
inline constexpr size_t TagFieldCount = 7;

// A tag vssenc knows by name. The plug-in's fields come first; the rows after
// them name tags the record has no field for, which reach the stream only as
// comments of the input (or of -c NAME=value), and say where an input's
// container holds them. A column a row leaves empty is left out by the place
// that reads it.
struct TagRow {
    // The Vorbis comment name, as written into the stream.
    const char* comment;
    // The RIFF LIST/INFO id read from WAV inputs (and, for a field, written
    // by the plug-in into ATBT outputs).
    const char* riffInfo = nullptr;
    // The record's field; none: the tag is a comment only.
    std::optional<TagField> field = std::nullopt;
    // Only for a field: the command-line option, CLI11 spelling
    // ("-t,--title"), what its value is, and the -n pattern letter (0: none).
    const char* options = nullptr;
    const char* help = nullptr;
    char pattern = 0;
    // The option's values go to the inputs in order (-c gathers comment texts instead).
    bool perInput = false;
};
inline constexpr size_t TagRowCount = 20;

// The rows: the fields in the stream's comment order (the plug-in's order),
// then the other tags.
const std::array<TagRow, TagRowCount>& TagRows();
const TagRow& RowOf(TagField field);
// The row's short option, "-t" of "-t,--title", for messages.
std::string ShortOption(const TagRow& row);
// The row whose -n letter is code; null when no field has it.
const TagRow* RowForPatternLetter(char code);

// One value per field, indexed by the field.
template <typename Value>
struct FieldValues {
    std::array<Value, TagFieldCount> values{};
    Value& operator[](TagField f) { return values[static_cast<size_t>(f)]; }
    const Value& operator[](TagField f) const { return values[static_cast<size_t>(f)]; }
};

// The fields' values, UTF-8; empty = absent.
using TagSet = FieldValues<std::string>;

// One Vorbis comment, UTF-8: NAME=value.
struct Comment {
    std::string name, value;
    bool operator==(const Comment& other) const { return name == other.name && value == other.value; }
};
using CommentList = std::vector<Comment>;

// Command-line tags, UTF-8. A given field option replaces every input comment
// of that name (an empty value removes them); extras are added after all.
struct TagOverrides {
    FieldValues<std::optional<std::string>> fields;  // the per-input field options (not Comment)
    std::vector<std::string> comments;               // -c TEXT: the comment field (several allowed)
    CommentList extras;                 // -c NAME=value, in command-line order
    bool discardInput = false;          // --discard-comments
};

// The fields as comments, in the plug-in's order.
CommentList CommentsFromTagSet(const TagSet& tags);

// The input's comments (unless discarded) with the options applied: a field
// option takes the place of the first input comment of its name, or joins the
// end in the plug-in's field order; extras follow in their order.
CommentList MergeComments(const CommentList& fromInput, const TagOverrides& options);

// The first nonempty value of each field (names compared without case).
TagSet PluginFields(const CommentList& comments);

// Whether `name` can be a Vorbis comment name: printable ASCII without '='.
bool IsCommentName(const std::string& name);
// Names compared without regard to ASCII case.
bool SameCommentName(const std::string& a, const std::string& b);

// Whether name is one of the plug-in's fields' comment names (compared
// without case); the other rows' names are not.
bool IsFieldName(const std::string& name);

}  // namespace vssenc
