/*
 * Fills a libvorbis comment structure from a track record. BuildStreamComments walks CommentFields
 * in order, fetches each text through the field's offset in the record and passes it through
 * AnsiToUtf8, because Vorbis comments are UTF-8 while the record holds ANSI text.
 */
#include "encoder/stream_tags.h"

#include <string>
#include <string_view>
#include <vector>

#include "encoder/vorbis_api.h"
#include "host/qxlib_core.h"
#include "win32compat/win32_api.h"

const char EncodedByText[] = "Ogg Vorbis Encoder for Sound Player Tirsel";

namespace {

struct CommentField {
    const char* name;
    uint32_t TrackInfoRecord::*offset;
};

// The stream's comment order.
constexpr CommentField CommentFields[] = {
    {"title", &TrackInfoRecord::TitleOffset},       {"artist", &TrackInfoRecord::ArtistOffset},
    {"date", &TrackInfoRecord::DateOffset},         {"album", &TrackInfoRecord::AlbumOffset},
    {"tracknumber", &TrackInfoRecord::TrackOffset}, {"genre", &TrackInfoRecord::GenreOffset},
    {"comment", &TrackInfoRecord::CommentOffset},
};

// WCHAR is wchar_t on Windows and char16_t elsewhere; both hold UTF-16 units.
static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR holds UTF-16 units");

const char16_t* AsUtf16(const WCHAR* text)
{
    return reinterpret_cast<const char16_t*>(text);
}

// ANSI text to UTF-8; false when either conversion fails.
bool AnsiToUtf8(std::string_view ansi, std::vector<char>& utf8)
{
    // The record's string may end at the record's end without a terminator.
    const std::string source(ansi);
    // This call only asks for the size. Length -1 makes the count include the terminator, so the
    // wide text ends in zero and the UTF-8 conversion can use -1 as well.
    const int units = MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, wide.data(), units) <= 0) {
        return false;
    }
    const int bytes = CoreWideToUtf8(nullptr, 0, AsUtf16(wide.data()), -1);
    if (bytes <= 0) {
        return false;
    }
    utf8.assign(static_cast<size_t>(bytes), '\0');
    CoreWideToUtf8(utf8.data(), bytes, AsUtf16(wide.data()), -1);
    // The tag call takes a C string, so the last byte is forced to zero whatever the second
    // conversion stored.
    utf8.back() = '\0';
    return true;
}

}  // namespace

void BuildStreamComments(vorbis_comment* comment, const TrackInfoRecord* record)
{
    // Runs even for a null record, so the caller gets an initialised, empty comment list.
    Vorbis().comment_init(comment);
    if (record == nullptr) {
        return;
    }
    Vorbis().comment_add_tag(comment, "encoded by", EncodedByText);
    for (const CommentField& field : CommentFields) {
        const std::string_view text = TrackInfoString(record, record->*field.offset);
        if (text.empty()) {
            continue;
        }
        std::vector<char> utf8;
        // A text that fails to convert loses only its own tag; the remaining fields are still
        // added.
        if (AnsiToUtf8(text, utf8)) {
            Vorbis().comment_add_tag(comment, field.name, utf8.data());
        }
    }
}
