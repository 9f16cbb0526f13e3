/*
 * Checks how a track info record becomes Vorbis comments. The Comments helpers build a record from
 * strings, run BuildStreamComments and copy the result into "name=value" texts, which tests
 * compare as whole lists, order included. Records are also damaged by hand, with offsets and sizes
 * that point outside the text, to pin down where reading stops. The last tests switch the process
 * locale through LocaleScope, because the record's narrow text is converted to UTF-8 according to
 * it; where the needed code page can't be had, they skip.
 */
#include "encoder/stream_tags.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/memory_streams.h"
#include "win32compat/win32_api.h"

namespace {

// First in each list built from a record, even one of empty strings; a null record doesn't get it.
const std::string EncodedBy = "encoded by=Ogg Vorbis Encoder for Sound Player Tirsel";

// Builds the comments of a record and returns them as "name=value" texts.
std::vector<std::string> Comments(const TrackInfoRecord* record)
{
    vorbis_comment comment;
    BuildStreamComments(&comment, record);
    std::vector<std::string> texts;
    for (int i = 0; i < comment.comments; ++i) {
        // Takes the stored length instead of stopping at a zero, so a wrong length shows up in the
        // comparison.
        texts.emplace_back(comment.user_comments[i], static_cast<size_t>(comment.comment_lengths[i]));
    }
    // Releases the library's buffers; the texts are copies and stay valid.
    vorbis_comment_clear(&comment);
    return texts;
}

// Borrows the vector's buffer, so the pointer is stale once the vector grows or goes away.
const TrackInfoRecord* AsRecord(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const TrackInfoRecord*>(bytes.data());
}

std::vector<std::string> Comments(const TrackStrings& strings)
{
    // A named local, because the record must stay alive while the other overload reads it.
    const std::vector<uint8_t> record = MakeTrackInfo(strings);
    return Comments(AsRecord(record));
}

using Texts = std::vector<std::string>;

TEST(StreamTags, NoRecordGivesNoUserComments)
{
    vorbis_comment comment;
    std::memset(&comment, 0xA5, sizeof comment);  // must be initialised by the call
    BuildStreamComments(&comment, nullptr);
    EXPECT_EQ(comment.comments, 0);
    vorbis_comment_clear(&comment);
}

// Comments come out as title, artist, date, album, track number, genre, comment, while
// TrackStrings begins with the artist. Empty strings leave no entry, and an equals sign inside a
// value is kept: "c=d" gives "comment=c=d".
TEST(StreamTags, NamesAndOrderFollowTheStream)
{
    const struct {
        const char* name;
        TrackStrings strings;
        Texts expected;
    } cases[] = {
        {"all empty", {}, {EncodedBy}},
        {"title and genre", {"", "Song", "", "", "", "Rock", ""}, {EncodedBy, "title=Song", "genre=Rock"}},
        {"all seven",
         {"Artist A", "Title T", "Album B", "2001-06-20", "7", "Genre G", "Comment C"},
         {EncodedBy, "title=Title T", "artist=Artist A", "date=2001-06-20", "album=Album B", "tracknumber=7",
          "genre=Genre G", "comment=Comment C"}},
        {"artist and comment", {"X", "", "", "", "", "", "c=d"}, {EncodedBy, "artist=X", "comment=c=d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Comments(c.strings), c.expected) << c.name;
    }
}

// Strings are read only inside the record, whatever its offsets say.
TEST(StreamTags, StringsStayInsideTheRecord)
{
    std::vector<uint8_t> bytes = MakeTrackInfo({"Artist", "Title", "", "", "", "", "Hello"});
    TrackInfoRecord* record = reinterpret_cast<TrackInfoRecord*>(bytes.data());
    // Offsets count from TrackInfoTextStart, so this length is also the first offset past the
    // text. It is taken before Size is cut.
    const uint32_t area = record->Size - TrackInfoTextStart;
    // Bytes behind the record that a reader must not reach.
    const char behind[] = "Behind";
    bytes.insert(bytes.end(), behind, behind + sizeof behind);
    // The insert may have moved the buffer, so the earlier pointer can't be used any more.
    record = reinterpret_cast<TrackInfoRecord*>(bytes.data());

    record->ArtistOffset = area;        // the first byte behind the record
    // Near the top of the 32-bit range, where adding the start of the text area could wrap round
    // to a small position; the check has to hold there too.
    record->TitleOffset = 0xFFFFFFF0u;  // far outside
    record->Size -= 3;                  // "Hello" loses "lo" and its terminator
    EXPECT_EQ(Comments(record), (Texts{EncodedBy, "comment=Hel"}));

    record->Size = 36;  // no string area at all
    EXPECT_EQ(Comments(record), Texts{EncodedBy});
}

TEST(TrackInfoString, EndsAtTheTerminatorOrTheRecord)
{
    std::vector<uint8_t> bytes = MakeTrackInfo({"ab", "", "", "", "", "", ""});
    TrackInfoRecord* record = reinterpret_cast<TrackInfoRecord*>(bytes.data());
    const uint32_t artist = record->ArtistOffset;
    EXPECT_EQ(TrackInfoString(record, artist), "ab");
    EXPECT_EQ(TrackInfoString(record, artist + 1), "b");
    EXPECT_EQ(TrackInfoString(record, artist + 2), "");
    // Leaves one byte of text, the "a". Reading stops at the record's end without a terminator,
    // and artist + 1 is now the first offset outside.
    record->Size = TrackInfoTextStart + artist + 1;
    EXPECT_EQ(TrackInfoString(record, artist), "a");
    EXPECT_EQ(TrackInfoString(record, artist + 1), "");
    EXPECT_EQ(TrackInfoString(nullptr, 0), "");
}

// Switches the narrow locale for one test and restores the previous one.
class LocaleScope {
public:
    // A null name queries without changing anything. The result is copied because a later
    // setlocale call may overwrite the library's string.
    LocaleScope() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool Use(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

private:
    std::string saved_;
};

TEST(StreamTags, NarrowTextIsConvertedToUtf8)
{
    // Declared first so that its destructor restores the locale on each way out, including a skip
    // or a failed assertion.
    LocaleScope locale;
#if defined(_WIN32)
    if (GetACP() != CP_UTF8) {
        GTEST_SKIP() << "the ANSI code page is not UTF-8";
    }
#else
    ASSERT_TRUE(locale.Use("C.UTF-8"));
#endif
    // Already UTF-8, so the conversion has to return the same bytes.
    const std::string title = "\xE8\xA1\xA8\xE7\xA4\xBA \xC3\xA9t\xC3\xA9";  // "表示 été"
    EXPECT_EQ(Comments(TrackStrings{"", title, "", "", "", "", ""}), (Texts{EncodedBy, "title=" + title}));
}

// Shift-JIS with 0x5C as a trail byte ("表"), under a Japanese ANSI code page.
TEST(StreamTags, ShiftJisTextArrivesAsTheSameCharacters)
{
    LocaleScope locale;
#if defined(_WIN32)
    if (GetACP() != 932) {
        GTEST_SKIP() << "the ANSI code page is not 932";
    }
#else
    // A private Shift-JIS locale; localedef warns (exit 1) but builds it.
    const std::string dir = ::testing::TempDir() + "zuz-sjis-locale";
    // The exit status comes from the final test for LC_CTYPE and not from localedef, whose
    // warnings would look like failure.
    const std::string command = "mkdir -p '" + dir + "' && localedef -f SHIFT_JIS -i ja_JP '" + dir +
                                "/ja_JP.SJIS' >/dev/null 2>&1; test -f '" + dir + "/ja_JP.SJIS/LC_CTYPE'";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "localedef cannot build a Shift-JIS locale";
    }
    const char* oldPath = std::getenv("LOCPATH");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards oldPath
    // serves just as a null check.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    setenv("LOCPATH", dir.c_str(), 1);
    const bool switched = locale.Use("ja_JP.SJIS");
    // LOCPATH matters while setlocale loads the locale, so it is put back at once, ahead of the
    // skip below.
    if (oldPath != nullptr) {
        setenv("LOCPATH", savedPath.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
    if (!switched) {
        GTEST_SKIP() << "the Shift-JIS locale cannot be selected";
    }
#endif
    // Byte 0x5C is a backslash in ASCII; code that treated it as one, or converted byte by byte,
    // would break the first character.
    const std::string sjis = "\x95\x5C\x8E\xA6 Title";  // "表示 Title"
    const std::string utf8 = "\xE8\xA1\xA8\xE7\xA4\xBA Title";
    const std::string genre = "\x83\x8D\x83\x62\x83\x4E";  // "ロック"
    const std::string genreUtf8 = "\xE3\x83\xAD\xE3\x83\x83\xE3\x82\xAF";
    EXPECT_EQ(Comments(TrackStrings{"", sjis, "", "", "", genre, ""}),
              (Texts{EncodedBy, "title=" + utf8, "genre=" + genreUtf8}));
}

}  // namespace
