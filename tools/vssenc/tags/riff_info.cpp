/*
 * Walks an INFO body one sub-chunk at a time, maps each id to a comment name through the shared
 * tag table, and collects the first nonempty value for each name as UTF-8.
 */
#include "tools/vssenc/tags/riff_info.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tools/vssenc/tags/charset.h"

namespace vssenc {
namespace {

// The caller must ensure four bytes exist at the offset; the bytes 0A 00 00 00 give 10.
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
    // Rows without an INFO id hold null, which must not reach the string comparison.
    for (const TagRow& row : TagRows())
        if (row.riffInfo != nullptr && id == row.riffInfo)
            return row.comment;
    // ffmpeg writes the track number as IPRT; other tools write the row's ITRK.
    if (id == "IPRT")
        return "TRACKNUMBER";
    return nullptr;
}

CommentList RiffInfoComments(const std::string& body)
{
    CommentList comments;
    size_t at = 0;
    while (body.size() - at >= 8) {
        const std::string id = body.substr(at, 4);
        const size_t size = Little32(body, at + 4);
        // A declared size that runs past the body is cut to the bytes left, so a truncated last
        // value is still read.
        const size_t length = std::min(size, body.size() - at - 8);
        std::string value = body.substr(at + 8, length);
        value.resize(std::strlen(value.c_str()));
        // Sub-chunks are padded to an even size.
        at += 8 + length + (length & 1);
        // An odd last sub-chunk may lack its pad byte: with an 11-byte body and length 3, the
        // offset becomes 12. Without this clamp the unsigned subtraction in the loop condition
        // would wrap and reading would go on past the end.
        at = std::min(at, body.size());
        const char* name = InfoComment(id);
        // Empty values are skipped before the duplicate check, so a later nonempty one of the same
        // name still counts.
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
