#include "tools/vssenc/tags/track_tags.h"

#include <strings.h>

namespace vssenc {
namespace {

// The one list of the tags vssenc knows by name: first the fields, in the
// stream's comment order, then the tags the plug-in's record has no field
// for. The -n letters and option letters are oggenc's; ITRK is the track
// number's id as libsndfile and the plug-in's RIFF writer spell it. The other
// INFO ids are those ffmpeg, Sound Forge, Audition and tag editors write,
// under the names of the Vorbis comment field lists (the INFO id ISRC is the
// source, not the recording code of the ISRC comment).
constexpr std::array<TagRow, TagRowCount> Rows = {{
    {"title", "INAM", TagField::Title, "-t,--title", "title", 't', true},
    {"artist", "IART", TagField::Artist, "-a,--artist", "artist", 'a', true},
    {"date", "ICRD", TagField::Date, "-d,--date", "date", 'd', true},
    {"album", "IPRD", TagField::Album, "-l,--album", "album", 'l', true},
    {"tracknumber", "ITRK", TagField::Track, "-N,--tracknum", "track number", 'n', true},
    {"genre", "IGNR", TagField::Genre, "-G,--genre", "genre", 'g', true},
    {"comment", "ICMT", TagField::Comment, "-c,--comment", "comment", 0, false},
    {"DISCNUMBER"},
    {"LABEL"},
    {"ISRC"},
    {"COPYRIGHT", "ICOP"},
    {"ENGINEER", "IENG"},
    {"SUBJECT", "ISBJ"},
    {"ENCODED-BY", "ITCH"},
    {"LANGUAGE", "ILNG"},
    {"KEYWORDS", "IKEY"},
    {"SOURCE", "ISRC"},
    {"SOURCEMEDIA", "IMED"},
    {"LOCATION", "IARL"},
    {"COMMISSIONED", "ICMS"},
}};

// Row i is the row of field i, so that a field finds its row by index; the
// rows after the fields have no field, and so no option and no -n letter;
// every row has a name.
constexpr bool RowsInFieldOrder()
{
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TagRow& row = Rows[i];
        if (row.comment == nullptr)
            return false;
        if (i < TagFieldCount ? !row.field || static_cast<size_t>(*row.field) != i
                              : row.field || row.options != nullptr || row.pattern != 0 || row.perInput)
            return false;
    }
    return true;
}
static_assert(RowsInFieldOrder(), "the fields' rows come first, in the order of TagField");

}  // namespace

const std::array<TagRow, TagRowCount>& TagRows()
{
    return Rows;
}

const TagRow& RowOf(TagField field)
{
    return Rows[static_cast<size_t>(field)];
}

std::string ShortOption(const TagRow& row)
{
    const std::string names = row.options;
    return names.substr(0, names.find(','));
}

const TagRow* RowForPatternLetter(char code)
{
    for (const TagRow& row : Rows)
        if (row.pattern != 0 && row.pattern == code)
            return &row;
    return nullptr;
}

bool IsFieldName(const std::string& name)
{
    for (const TagRow& row : Rows)
        if (row.field && SameCommentName(name, row.comment))
            return true;
    return false;
}

bool IsCommentName(const std::string& name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7D || c == '=')
            return false;
    return true;
}

bool SameCommentName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

CommentList CommentsFromTagSet(const TagSet& tags)
{
    CommentList list;
    for (const TagRow& row : Rows)
        if (row.field && !tags[*row.field].empty())
            list.push_back({row.comment, tags[*row.field]});
    return list;
}

CommentList MergeComments(const CommentList& fromInput, const TagOverrides& options)
{
    CommentList list;
    if (!options.discardInput)
        list = fromInput;
    std::vector<std::string> commentValues;
    for (const std::string& text : options.comments)
        if (!text.empty())
            commentValues.push_back(text);
    auto single = [](const std::optional<std::string>& v) {
        return v && !v->empty() ? std::vector<std::string>{*v} : std::vector<std::string>{};
    };
    CommentList appended;
    for (const TagRow& row : Rows) {
        if (!row.field)
            continue;  // no option sets it
        const bool isComment = row.field == TagField::Comment;
        const std::optional<std::string>& option = options.fields[*row.field];
        if (isComment ? options.comments.empty() : !option.has_value())
            continue;
        const std::vector<std::string> given = isComment ? commentValues : single(option);
        CommentList kept;
        size_t firstAt = std::string::npos;
        for (const Comment& c : list) {
            if (SameCommentName(c.name, row.comment)) {
                if (firstAt == std::string::npos)
                    firstAt = kept.size();
                continue;
            }
            kept.push_back(c);
        }
        CommentList values;
        for (const std::string& v : given)
            values.push_back({row.comment, v});
        if (firstAt == std::string::npos)
            appended.insert(appended.end(), values.begin(), values.end());
        else
            kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(firstAt), values.begin(), values.end());
        list = std::move(kept);
    }
    list.insert(list.end(), appended.begin(), appended.end());
    list.insert(list.end(), options.extras.begin(), options.extras.end());
    return list;
}

TagSet PluginFields(const CommentList& comments)
{
    TagSet tags;
    for (const TagRow& row : Rows)
        for (const Comment& c : comments)
            if (row.field && SameCommentName(c.name, row.comment) && !c.value.empty()) {
                tags[*row.field] = c.value;
                break;
            }
    return tags;
}

}  // namespace vssenc
