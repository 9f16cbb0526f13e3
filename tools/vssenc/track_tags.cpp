/*
 * Overlays command-line tags on an input's tags and packs the result into the plug-in's binary
 * record. MergeTags yields the final UTF-8 set, and TrackInfoBuffer::Build passes its nonempty
 * texts through Utf8ToLocale and joins them behind a header of offsets. Conversion is strict: the
 * first tag the locale cannot hold stops the build with a message and no record. The character set
 * is read from the process locale at each conversion, so setlocale must have run before Build.
 */
#include "tools/vssenc/track_tags.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#include "host/vss_types.h"
#include "win32compat/iconv_handle.h"

namespace vssenc {
namespace {

// The UTF-8 character starting at `at`, for messages.
std::string CharacterAt(const std::string& text, size_t at)
{
    // Takes at least the byte at `at`, then its continuation bytes, so that a message never shows
    // half a character. `at` must lie inside the text.
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return text.substr(at, end - at);
}

}  // namespace

TagSet MergeTags(const TagSet& fromInput, const TagOverrides& options)
{
    TagSet tags = fromInput;
    auto apply = [](std::string& tag, const std::optional<std::string>& value) {
        // Tests for presence, not content: an option given as an empty text clears the input's
        // tag, while an absent one keeps it.
        if (value)
            tag = *value;
    };
    apply(tags.title, options.title);
    apply(tags.artist, options.artist);
    apply(tags.album, options.album);
    apply(tags.date, options.date);
    apply(tags.track, options.track);
    apply(tags.genre, options.genre);
    apply(tags.comment, options.comment);
    return tags;
}

bool IsValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned char c = *p++;
        if (c < 0x80)
            continue;
        int more;
        uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // Has to precede the loop below, which reads `more` bytes without looking at the end.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        p += more;
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

std::string MetadataToUtf8(const std::string& text)
{
    // Build refuses a tag that is not valid UTF-8; text passed through here always meets that
    // condition.
    if (IsValidUtf8(text))
        return text;
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The top two bits go into the first byte and the low six into the second: FC becomes
            // C3 BC.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string LocaleCharset()
{
    const char* name = ::nl_langinfo(CODESET);
    return name != nullptr && name[0] != 0 ? name : "ANSI_X3.4-1968";
}

bool Utf8ToLocale(const std::string& utf8, std::string* out, std::string* error)
{
    // Checked first, so that a later iconv failure points at a whole character the locale lacks
    // and CharacterAt can quote it.
    if (!IsValidUtf8(utf8)) {
        *error = "is not valid UTF-8";
        return false;
    }
    const std::string charset = LocaleCharset();
    IconvHandle converter(charset.c_str(), "UTF-8");
    if (!converter.valid()) {
        *error = "cannot be converted to the locale character set " + charset;
        return false;
    }
    // From here on *out is being filled, so after a failure it may hold a partial text.
    out->clear();
    std::string input = utf8;
    char* in = input.empty() ? nullptr : &input[0];
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        size_t n = ::iconv(converter.get(), &in, &inLeft, &to, &toLeft);
        out->append(buffer, static_cast<size_t>(to - buffer));
        // E2BIG means the 256-byte buffer is full, and the loop goes on with the remaining input.
        // For other errors iconv leaves `in` at the character it could not convert, which gives
        // the position for the message.
        if (n == static_cast<size_t>(-1) && errno != E2BIG) {
            *error = "contains \"" + CharacterAt(input, static_cast<size_t>(in - input.data())) +
                     "\", which the locale character set " + charset +
                     " cannot represent (use a UTF-8 locale, e.g. LC_ALL=C.UTF-8)";
            return false;
        }
        // glibc's iconv counts characters it replaced instead of failing.
        if (n != static_cast<size_t>(-1) && n > 0) {
            *error = "contains characters that the locale character set " + charset + " cannot represent";
            return false;
        }
    }
    // Sets with shift states may need closing bytes after the last character; the buffer is
    // emptied first to take them.
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    ::iconv(converter.get(), nullptr, nullptr, &to, &toLeft);  // shift back to the initial state
    out->append(buffer, static_cast<size_t>(to - buffer));
    // The record's strings end at a zero byte, so a tag containing one would arrive truncated.
    if (out->find('\0') != std::string::npos) {
        *error = "contains a zero character";
        return false;
    }
    return true;
}

std::optional<TrackInfoBuffer> TrackInfoBuffer::Build(const TagSet& tags, std::string* error)
{
    struct Field {
        const char* name;
        const std::string* text;
        uint32_t TrackInfoRecord::*offset;
    };
    // The order here is the order of the strings in the record, and it decides which tag is
    // reported when several cannot be converted. The pointers refer to the caller's tags and serve
    // during this call alone.
    const Field fields[] = {
        {"artist", &tags.artist, &TrackInfoRecord::ArtistOffset},
        {"title", &tags.title, &TrackInfoRecord::TitleOffset},
        {"album", &tags.album, &TrackInfoRecord::AlbumOffset},
        {"date", &tags.date, &TrackInfoRecord::DateOffset},
        {"track number", &tags.track, &TrackInfoRecord::TrackOffset},
        {"genre", &tags.genre, &TrackInfoRecord::GenreOffset},
        {"comment", &tags.comment, &TrackInfoRecord::CommentOffset},
    };

    TrackInfoRecord header{};
    header.FourCC = FourCC_VAFC;
    std::string text(1, '\0');  // offset 0: the empty string every absent tag uses
    for (const Field& field : fields) {
        if (field.text->empty()) {
            header.*field.offset = 0;
            continue;
        }
        std::string narrow, why;
        // `why` is a predicate without a subject, so the message reads like: the title tag is not
        // valid UTF-8.
        if (!Utf8ToLocale(*field.text, &narrow, &why)) {
            *error = std::string("the ") + field.name + " tag " + why;
            return std::nullopt;
        }
        // The position is taken before the text is added and counts from the string area. Artist
        // "Abc" alone gets offset 1 and the area becomes 5 bytes long.
        header.*field.offset = static_cast<uint32_t>(text.size());
        text += narrow;
        text += '\0';
    }
    header.Size = static_cast<uint32_t>(sizeof header + text.size());

    TrackInfoBuffer buffer;
    buffer.size_ = header.Size;
    // Rounded up to whole words and zero-filled: 36 + 5 = 41 bytes need 11 words, while size_
    // keeps the exact 41.
    buffer.words_.assign((buffer.size_ + 3) / 4, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.words_.data());
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, text.data(), text.size());
    return buffer;
}

}  // namespace vssenc
