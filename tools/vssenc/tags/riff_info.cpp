#include "tools/vssenc/tags/riff_info.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tools/vssenc/tags/charset.h"

namespace vssenc {
namespace {

struct InfoRow {
    const char* id;
    const char* comment;
};

// The ids beyond the fields' own. The track number has two: ffmpeg writes
// IPRT, other tools ITRK (the field table's).
constexpr InfoRow ExtraIds[] = {
    {"IPRT", "TRACKNUMBER"}, {"ICOP", "COPYRIGHT"}, {"IENG", "ENGINEER"},     {"ISBJ", "SUBJECT"},
    {"ITCH", "ENCODED-BY"},  {"ILNG", "LANGUAGE"},  {"IKEY", "KEYWORDS"},     {"ISRC", "SOURCE"},
    {"IMED", "SOURCEMEDIA"}, {"IARL", "LOCATION"},  {"ICMS", "COMMISSIONED"},
};

uint32_t Little32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

}  // namespace

const char* InfoComment(const std::string& id)
{
    for (const TagFieldRow& row : TagFields())
        if (row.riffInfo != nullptr && id == row.riffInfo)
            return row.comment;
    for (const InfoRow& row : ExtraIds)
        if (id == row.id)
            return row.comment;
    return nullptr;
}

CommentList RiffInfoComments(const std::string& body)
{
    CommentList comments;
    size_t at = 0;
    while (body.size() - at >= 8) {
        const std::string id = body.substr(at, 4);
        const size_t size = Little32(body, at + 4);
        const size_t length = std::min(size, body.size() - at - 8);
        std::string value = body.substr(at + 8, length);
        value.resize(std::strlen(value.c_str()));
        // Sub-chunks are padded to an even size.
        at += 8 + length + (length & 1);
        at = std::min(at, body.size());
        const char* name = InfoComment(id);
        if (name == nullptr || value.empty())
            continue;
        bool given = false;
        for (const Comment& c : comments)
            given = given || SameCommentName(c.name, name);
        if (!given)
            comments.push_back({name, MetadataToUtf8(value)});
    }
    return comments;
}

}  // namespace vssenc
