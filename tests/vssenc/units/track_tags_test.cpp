// The comment merge of the input's comments with the command line's tags,
// the plug-in's fields drawn from the merged list, the track-information
// record those fields are packed into, and a WAV's INFO chunk read by the
// tag table's ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/vssenc/module/track_info_buffer.h"
#include "tools/vssenc/tags/riff_info.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {
namespace {

TEST(MergeComments, OptionsReplaceRemoveOrJoinTheInputsComments)
{
    const CommentList input = {{"ARTIST", "Band"}, {"Title", "Old"},   {"LABEL", "Records"},
                               {"TITLE", "Older"}, {"COMMENT", "one"}, {"comment", "two"}};
    struct Case {
        const char* what;
        TagOverrides options;
        CommentList expected;
    };
    auto with = [](TagField field, const char* value) {
        TagOverrides o;
        o.fields[field] = value;
        return o;
    };
    TagOverrides joined = with(TagField::Genre, "Folk");
    joined.fields[TagField::Date] = "1999";
    joined.extras = {{"DISCNUMBER", "2"}, {"LABEL", "Other"}};
    TagOverrides comments;
    comments.comments = {"new", "", "newer"};
    TagOverrides noComments;
    noComments.comments = {""};
    TagOverrides discarded = with(TagField::Album, "LP");
    discarded.discardInput = true;
    discarded.extras = {{"X", "1"}};
    const Case cases[] = {
        {"no options: the input as it is", {}, input},
        {"a field takes the place of the first of its name, the others go",
         with(TagField::Title, "New"),
         {{"ARTIST", "Band"},
          {"title", "New"},
          {"LABEL", "Records"},
          {"COMMENT", "one"},
          {"comment", "two"}}},
        {"an empty value removes every comment of the name",
         with(TagField::Artist, ""),
         {{"Title", "Old"},
          {"LABEL", "Records"},
          {"TITLE", "Older"},
          {"COMMENT", "one"},
          {"comment", "two"}}},
        {"fields the input lacks join the end in field order, extras after them",
         joined,
         {{"ARTIST", "Band"},
          {"Title", "Old"},
          {"LABEL", "Records"},
          {"TITLE", "Older"},
          {"COMMENT", "one"},
          {"comment", "two"},
          {"date", "1999"},
          {"genre", "Folk"},
          {"DISCNUMBER", "2"},
          {"LABEL", "Other"}}},
        {"comment texts replace the input's comments, empty ones left out",
         comments,
         {{"ARTIST", "Band"},
          {"Title", "Old"},
          {"LABEL", "Records"},
          {"TITLE", "Older"},
          {"comment", "new"},
          {"comment", "newer"}}},
        {"an empty comment text removes the input's comments",
         noComments,
         {{"ARTIST", "Band"}, {"Title", "Old"}, {"LABEL", "Records"}, {"TITLE", "Older"}}},
        {"discarded input: the options alone", discarded, {{"album", "LP"}, {"X", "1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeComments(input, c.options), c.expected) << c.what;
}

TEST(PluginFields, TheFirstNonemptyValueOfEachFieldWhateverItsCase)
{
    const CommentList comments = {{"TITLE", ""},        {"Title", "First"},   {"title", "Second"},
                                  {"LABEL", "Records"}, {"tracknumber", "4"}, {"COMMENT", "a"},
                                  {"COMMENT", "b"},     {"ARTISTS", "no"},    {"DATE", ""}};
    const TagSet tags = PluginFields(comments);
    const struct {
        TagField field;
        const char* value;
    } expected[] = {
        {TagField::Title, "First"}, {TagField::Artist, ""}, {TagField::Date, ""},     {TagField::Album, ""},
        {TagField::Track, "4"},     {TagField::Genre, ""},  {TagField::Comment, "a"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(tags[e.field], e.value) << RowOf(e.field).comment;
}

// The record's string of a field: at its offset into the string area.
std::string RecordString(const TrackInfoRecord* record, uint32_t TrackInfoRecord::*offset)
{
    const char* area = reinterpret_cast<const char*>(record) + TrackInfoTextStart;
    return std::string(area + record->*offset);
}

TEST(TrackInfoBuffer, PacksTheFieldsInThePluginsCharacterSet)
{
    // Tests run in the C locale, where the plug-in reads code page 1252.
    TagSet tags;
    tags[TagField::Title] = "Caf\xC3\xA9";             // é
    tags[TagField::Artist] = "\xE6\x97\xA5 Band";      // a character code page 1252 lacks
    tags[TagField::Genre] = "\xE2\x82\xAC";            // the euro sign, 0x80 there
    tags[TagField::Comment] = std::string("a\0b", 3);  // a NUL cannot reach the plug-in
    const TrackInfoBuffer buffer = TrackInfoBuffer::Build(tags);
    const TrackInfoRecord* record = buffer.record();
    EXPECT_EQ(record->FourCC, FourCC_VAFC);
    const struct {
        uint32_t TrackInfoRecord::*offset;
        std::string text;
    } expected[] = {
        {&TrackInfoRecord::TitleOffset, "Caf\xE9"}, {&TrackInfoRecord::ArtistOffset, "? Band"},
        {&TrackInfoRecord::DateOffset, ""},         {&TrackInfoRecord::AlbumOffset, ""},
        {&TrackInfoRecord::TrackOffset, ""},        {&TrackInfoRecord::GenreOffset, "\x80"},
        {&TrackInfoRecord::CommentOffset, "ab"},
    };
    uint32_t stringBytes = 1;  // the shared empty string
    for (const auto& e : expected) {
        EXPECT_EQ(RecordString(record, e.offset), e.text);
        if (e.text.empty())
            EXPECT_EQ(record->*e.offset, 0u);
        else
            stringBytes += static_cast<uint32_t>(e.text.size() + 1);
    }
    EXPECT_EQ(record->Size, TrackInfoTextStart + stringBytes);
}

// One INFO sub-chunk: id, little-endian size, the text, a pad byte to an even size.
std::string InfoEntry(const char* id, const std::string& text)
{
    const uint32_t size = static_cast<uint32_t>(text.size());
    std::string entry = std::string(id, 4);
    for (int shift = 0; shift < 32; shift += 8)
        entry += static_cast<char>(size >> shift & 0xFF);
    return entry + text + (size % 2 != 0 ? std::string(1, '\0') : std::string());
}

TEST(RiffInfoComments, TheFieldsAndTheTagsWithoutAFieldByTheirIds)
{
    const std::string body = InfoEntry("INAM", std::string("Song\0", 5)) + InfoEntry("ICOP", "(C) Label") +
                             InfoEntry("ISFT", "Lavf59") + InfoEntry("IPRT", "3") + InfoEntry("ITRK", "7") +
                             InfoEntry("ISRC", "Tape") + InfoEntry("IXYZ", "unknown") +
                             InfoEntry("IENG", "") + InfoEntry("ICMS", "Someone") +
                             InfoEntry("ICOP", "second");
    // The program that wrote the file, ids no row has and empty values are
    // left out; a name given again keeps its first value (IPRT before ITRK).
    const CommentList expected = {{"title", "Song"},
                                  {"COPYRIGHT", "(C) Label"},
                                  {"TRACKNUMBER", "3"},
                                  {"SOURCE", "Tape"},
                                  {"COMMISSIONED", "Someone"}};
    EXPECT_EQ(RiffInfoComments(body), expected);
}

}  // namespace
}  // namespace vssenc
