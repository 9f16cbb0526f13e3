// UTF-16 to UTF-8 for plug-ins that build UTF-8 texts (Vorbis comments).
#include <cstddef>

#include "host/qxlib_core.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes the code point at text[i], advancing i; unpaired surrogates give U+FFFD.
char32_t NextCodePoint(const char16_t* text, std::size_t count, std::size_t& i)
{
    char32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i < count && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            char32_t low = text[i++];
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return Replacement;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return Replacement;
    return unit;
}

int EncodedLength(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

void Encode(char32_t cp, char* out)
{
    switch (EncodedLength(cp)) {
    case 1:
        out[0] = static_cast<char>(cp);
        break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    default:
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    }
}

}  // namespace

extern "C" int CoreWideToUtf8(char* target, int targetBytes, const char16_t* text, int length)
{
    if (text == nullptr || length < -1 || targetBytes < 0)
        return 0;
    // With length -1 the terminator is part of the source and is converted too.
    std::size_t count = 0;
    if (length == -1) {
        while (text[count] != 0)
            ++count;
        ++count;
    } else {
        count = static_cast<std::size_t>(length);
    }

    const bool sizing = target == nullptr || targetBytes == 0;
    const bool terminated = length == -1;
    int written = 0;
    bool cut = false;
    for (std::size_t i = 0; i < count;) {
        char32_t cp = NextCodePoint(text, count, i);
        int n = EncodedLength(cp);
        if (!sizing) {
            // Never split a sequence, and keep one byte for the terminator so
            // that a cut text still ends in zero.
            int room = targetBytes - written - (terminated && cp != 0 ? 1 : 0);
            if (n > room) {
                cut = true;
                break;
            }
            Encode(cp, target + written);
        }
        written += n;
    }
    if (cut && terminated)
        target[written++] = 0;
    return written;
}
