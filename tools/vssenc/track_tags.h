// The track information handed to the plug-in: the seven tags, merged from the
// input's metadata and the command line, converted from UTF-8 to the narrow
// locale character set and laid out as a TrackInfoRecord.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encoder/zuzuvezi_enc.h"

namespace vssenc {

// UTF-8 texts; empty = absent.
struct TagSet {
    std::string title, artist, album, date, track, genre, comment;
};

// Command-line tags: a given option overrides the input's tag, even when empty.
struct TagOverrides {
    std::optional<std::string> title, artist, album, date, track, genre, comment;
};

TagSet MergeTags(const TagSet& fromInput, const TagOverrides& options);

// Metadata text as UTF-8: kept when it is valid UTF-8, else read as Latin-1.
std::string MetadataToUtf8(const std::string& text);
bool IsValidUtf8(const std::string& text);

// A TrackInfoRecord (36-byte header and string area) with the tags in the
// narrow locale character set. Null with *error naming the tag and character
// when a tag cannot be represented in that character set.
class TrackInfoBuffer {
public:
    static std::optional<TrackInfoBuffer> Build(const TagSet& tags, std::string* error);
    const TrackInfoRecord* record() const { return reinterpret_cast<const TrackInfoRecord*>(words_.data()); }
    size_t size() const { return size_; }

private:
    std::vector<uint32_t> words_;  // whole words keep the record aligned
    size_t size_ = 0;
};

// The narrow locale's character set name (nl_langinfo(CODESET)).
std::string LocaleCharset();
// UTF-8 to the locale character set; false with *error on a character the set
// cannot represent or on invalid UTF-8.
bool Utf8ToLocale(const std::string& utf8, std::string* out, std::string* error);

}  // namespace vssenc
