/*
 * Moves tag text between the locale's character set, UTF-8 and the plug-in's narrow set. Text
 * coming in is either checked and kept, read byte by byte as Windows-1252, or run through iconv;
 * text going out is first made valid UTF-8 and then converted with '?' for what does not fit.
 * Which set applies is asked of the C library on each call, so the program's setlocale must come
 * before, or the C locale's answer is used.
 */
#include "tools/vssenc/tags/charset.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <langinfo.h>

#include "win32compat/iconv_handle.h"

namespace vssenc {
namespace {

// Converts all of `text` from one character set to another. With `lossy`, a
// character the target cannot hold becomes '?' and conversion goes on behind
// it; without, any such character (or invalid input) fails the conversion.
bool Convert(const std::string& to, const std::string& from, const std::string& text, bool lossy,
             std::string* out)
{
    IconvHandle converter(to.c_str(), from.c_str());
    if (!converter.valid())
        return false;
    out->clear();
    std::string input = text;
    char* in = input.empty() ? nullptr : &input[0];
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        // The output goes through this small buffer in rounds: a full one (E2BIG) only means
        // another round, as iconv has already moved in and inLeft past what it converted.
        char* dest = buffer;
        size_t destLeft = sizeof buffer;
        const size_t n = ::iconv(converter.get(), &in, &inLeft, &dest, &destLeft);
        out->append(buffer, static_cast<size_t>(dest - buffer));
        if (n != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        if (!lossy)
            return false;
        // Skip the character that did not fit (one UTF-8 sequence) and mark it.
        *out += '?';
        // Skipping by continuation bytes (10xxxxxx) is right only for UTF-8 input, so a lossy call
        // must convert from UTF-8. At least one byte is dropped, so the loop always advances.
        size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
            ++skip;
        in += skip;
        inLeft -= skip;
    }
    char* dest = buffer;
    size_t destLeft = sizeof buffer;
    ::iconv(converter.get(), nullptr, nullptr, &dest, &destLeft);  // back to the initial shift state
    out->append(buffer, static_cast<size_t>(dest - buffer));
    return true;
}

std::string LocaleCodeset()
{
    const char* name = ::nl_langinfo(CODESET);
    // A locale without a codeset name counts as the C locale.
    return name != nullptr && name[0] != 0 ? name : "ANSI_X3.4-1968";
}

bool IsAsciiCodeset(const std::string& codeset)
{
    return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

bool IsShiftJisCodeset(const std::string& codeset)
{
    return codeset == "SHIFT_JIS" || codeset == "SHIFT-JIS" || codeset == "SJIS" || codeset == "WINDOWS-31J";
}

}  // namespace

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
        // C0 and C1 could only begin overlong forms, and F5 and up only values beyond U+10FFFF, so
        // neither is a lead byte here.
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
        // Must come before the loop below, which reads p[0] to p[more - 1]: a sequence cut off by
        // the end of the text is invalid.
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
    if (IsValidUtf8(text))
        return text;
    // Windows-1252 as the WHATWG encoding standard reads "latin1": 0x80-0x9F
    // are typographic characters, not C1 controls (the five bytes that
    // code page leaves unassigned keep their C1 code points).
    static constexpr uint16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    for (unsigned char c : text) {
        // 0x80 becomes U+20AC and is written as E2 82 AC; 0xE9 stays U+00E9 and becomes C3 A9. No
        // value here exceeds 0xFFFF, so three bytes are enough.
        const uint32_t code = c >= 0x80 && c < 0xA0 ? High[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

bool CommandLineToUtf8(const std::string& text, std::string* utf8, std::string* error)
{
    const std::string codeset = LocaleCodeset();
    if (codeset == "UTF-8" || IsAsciiCodeset(codeset)) {
        if (!IsValidUtf8(text)) {
            *error = IsAsciiCodeset(codeset) ? "is neither ASCII (the C locale's character set) nor UTF-8"
                                             : "is not valid UTF-8, the locale's character set";
            return false;
        }
        *utf8 = text;
        return true;
    }
    const std::string from = IsShiftJisCodeset(codeset) ? "CP932" : codeset;
    // Strict, so one bad byte refuses the whole text; *utf8 may then hold the part converted
    // before it.
    if (!Convert("UTF-8", from, text, false, utf8)) {
        *error = "is not valid in the locale's character set " + codeset;
        return false;
    }
    return true;
}

std::string PluginCharset()
{
    const std::string codeset = LocaleCodeset();
    if (IsShiftJisCodeset(codeset))
        return "CP932";
    if (IsAsciiCodeset(codeset))
        return "CP1252";
    return codeset;
}

std::string Utf8ToPluginText(const std::string& utf8)
{
    std::string out;
    // MetadataToUtf8 guarantees the valid UTF-8 that the lossy skipping relies on. In lossy mode
    // Convert fails only when no converter opens.
    if (!Convert(PluginCharset(), "UTF-8", MetadataToUtf8(utf8), true, &out)) {
        // No converter at all: keep ASCII only.
        out.clear();
        for (char c : utf8)
            out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
    }
    // NUL bytes are taken out and the text behind them is kept: "a", NUL, "b" becomes "ab".
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}

}  // namespace vssenc
