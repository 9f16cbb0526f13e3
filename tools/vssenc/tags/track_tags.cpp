#include "tools/vssenc/tags/track_tags.h"

#include <strings.h>

namespace vssenc {
namespace {

// The one list of the fields, in the stream's comment order. The -n letters
// and option letters are oggenc's; ITRK is the track number's id as libsndfile
// and the plug-in's RIFF writer spell it.
constexpr std::array<TagFieldRow, TagFieldCount> Rows = {{
    {TagField::Title, "title", "-t,--title", "title", 't', "INAM", true},
    {TagField::Artist, "artist", "-a,--artist", "artist", 'a', "IART", true},
    {TagField::Date, "date", "-d,--date", "date", 'd', "ICRD", true},
    {TagField::Album, "album", "-l,--album", "album", 'l', "IPRD", true},
    {TagField::Track, "tracknumber", "-N,--tracknum", "track number", 'n', "ITRK", true},
    {TagField::Genre, "genre", "-G,--genre", "genre", 'g', "IGNR", true},
    {TagField::Comment, "comment", "-c,--comment", "comment", 0, "ICMT", false},
}};

// Row i is the row of field i, so that a field finds its row by index.
constexpr bool RowsInFieldOrder()
{
    for (size_t i = 0; i < Rows.size(); ++i)
        if (static_cast<size_t>(Rows[i].field) != i)
            return false;
    return true;
}
static_assert(RowsInFieldOrder(), "the rows follow the order of TagField");

}  // namespace

const std::array<TagFieldRow, TagFieldCount>& TagFields()
{
    return Rows;
}

const TagFieldRow& RowOf(TagField field)
{
    return Rows[static_cast<size_t>(field)];
}

std::string ShortOption(const TagFieldRow& row)
{
    const std::string names = row.options;
    return names.substr(0, names.find(','));
}

const TagFieldRow* RowForPatternLetter(char code)
{
    for (const TagFieldRow& row : Rows)
        if (row.pattern != 0 && row.pattern == code)
            return &row;
    return nullptr;
}

bool IsFieldName(const std::string& name)
{
    for (const TagFieldRow& row : Rows)
        if (SameCommentName(name, row.comment))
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
    for (const TagFieldRow& row : Rows)
        if (!tags[row.field].empty())
            list.push_back({row.comment, tags[row.field]});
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
    for (const TagFieldRow& row : Rows) {
        const bool isComment = row.field == TagField::Comment;
        const std::optional<std::string>& option = options.fields[row.field];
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
    for (const TagFieldRow& row : Rows)
        for (const Comment& c : comments)
            if (SameCommentName(c.name, row.comment) && !c.value.empty()) {
                tags[row.field] = c.value;
                break;
            }
    return tags;
}

}  // namespace vssenc
