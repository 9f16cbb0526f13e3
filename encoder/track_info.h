// The host's track-information record and bounded access to its strings.
#pragma once

#include <cstdint>
#include <string_view>

// A 36-byte header of little-endian words followed by a string area of
// zero-terminated narrow strings in the system's ANSI code page. Each offset
// counts from the start of the string area (byte 36).
struct TrackInfoRecord {
    uint32_t FourCC;  // FourCC_VAFC
    uint32_t Size;    // whole record, string area included; at least 37
    uint32_t ArtistOffset;
    uint32_t TitleOffset;
    uint32_t AlbumOffset;
    uint32_t DateOffset;
    uint32_t TrackOffset;
    uint32_t GenreOffset;
    uint32_t CommentOffset;
};
static_assert(sizeof(TrackInfoRecord) == 36, "TrackInfoRecord header layout");

constexpr uint32_t TrackInfoTextStart = 36;

// The string at `offset`, read only inside the record: an offset at or beyond
// Size - 36 gives an empty string, and a string without a terminator inside the
// record ends at the record's end. The view excludes the terminator.
std::string_view TrackInfoString(const TrackInfoRecord* record, uint32_t offset);
