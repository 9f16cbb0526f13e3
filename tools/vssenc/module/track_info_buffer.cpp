#include "tools/vssenc/module/track_info_buffer.h"

#include <cstring>
#include <string>

#include "host/vss_types.h"
#include "tools/vssenc/tags/charset.h"

namespace vssenc {
namespace {

// Where each field's string goes in the record, in the order the strings
// are laid out (the fields' comment order).
struct RecordField {
    TagField field;
    uint32_t TrackInfoRecord::*offset;
};
constexpr RecordField RecordFields[] = {
    {TagField::Title, &TrackInfoRecord::TitleOffset},     {TagField::Artist, &TrackInfoRecord::ArtistOffset},
    {TagField::Date, &TrackInfoRecord::DateOffset},       {TagField::Album, &TrackInfoRecord::AlbumOffset},
    {TagField::Track, &TrackInfoRecord::TrackOffset},     {TagField::Genre, &TrackInfoRecord::GenreOffset},
    {TagField::Comment, &TrackInfoRecord::CommentOffset},
};

// Every field has its place, in the order of TagField.
constexpr bool EveryFieldInOrder()
{
    size_t i = 0;
    for (const RecordField& r : RecordFields)
        if (static_cast<size_t>(r.field) != i++)
            return false;
    return i == TagFieldCount;
}
static_assert(EveryFieldInOrder(), "the record's fields follow the order of TagField");

}  // namespace

TrackInfoBuffer TrackInfoBuffer::Build(const TagSet& tags)
{
    TrackInfoRecord header{};
    header.FourCC = FourCC_VAFC;
    std::string text(1, '\0');  // offset 0: the empty string every absent tag uses
    for (const RecordField& r : RecordFields) {
        const std::string& value = tags[r.field];
        const std::string narrow = value.empty() ? std::string() : Utf8ToPluginText(value);
        if (narrow.empty()) {
            header.*r.offset = 0;
            continue;
        }
        header.*r.offset = static_cast<uint32_t>(text.size());
        text += narrow;
        text += '\0';
    }
    header.Size = static_cast<uint32_t>(sizeof header + text.size());

    TrackInfoBuffer buffer;
    buffer.words_.assign((header.Size + 3) / 4, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.words_.data());
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, text.data(), text.size());
    return buffer;
}

}  // namespace vssenc
