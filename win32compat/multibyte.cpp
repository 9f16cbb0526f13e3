// Narrow text to UTF-16 through iconv.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "win32compat/iconv_handle.h"
#include "win32compat/win32_api.h"

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;

// The iconv name of a Windows code page. CP_ACP follows the narrow locale;
// Shift-JIS locales map to code page 932, whose single-byte half is ASCII
// (glibc's SHIFT_JIS turns 0x5C into a yen sign), and the plain C locale to
// the Western Windows code page 1252, as Windows has no ASCII-only ANSI page.
std::string CharsetOf(UINT codePage)
{
    if (codePage == CP_UTF8)
        return "UTF-8";
    if (codePage != CP_ACP) {
        char name[16];
        std::snprintf(name, sizeof name, "CP%u", codePage);
        return name;
    }
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset == "SHIFT_JIS" || codeset == "SHIFT-JIS" || codeset == "SJIS" || codeset == "WINDOWS-31J")
        return "CP932";
    if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII")
        return "CP1252";
    return codeset;
}

// Converts all `length` bytes; an invalid or cut-off sequence becomes one
// U+FFFD and conversion goes on behind its first byte. False if the
// character set is unknown.
bool Convert(UINT codePage, const char* source, size_t length, std::u16string& out)
{
    IconvHandle converter("UTF-16LE", CharsetOf(codePage).c_str());
    if (!converter.valid())
        return false;

    char* in = const_cast<char*>(source);
    size_t inLeft = length;
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        const size_t produced = sizeof buffer - outLeft;
        for (size_t i = 0; i + 1 < produced; i += 2) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                                static_cast<unsigned char>(buffer[i + 1]) << 8));
        }
        if (result != static_cast<size_t>(-1))
            continue;
        if (error == E2BIG)
            continue;
        if (error != EILSEQ && error != EINVAL)
            return false;
        out.push_back(ReplacementCharacter);
        ++in;
        --inLeft;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // reset shift state
    }
    return true;
}

}  // namespace

extern "C" int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCSTR source, int sourceLength,
                                   LPWSTR wide, int wideCapacity)
{
    if (source == nullptr || sourceLength == 0 || wideCapacity < 0 || (wide == nullptr && wideCapacity != 0))
        return 0;
    // A negative length means zero-terminated; the terminator is converted too.
    const size_t length = sourceLength < 0 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);

    std::u16string converted;
    if (!Convert(codePage, source, length, converted))
        return 0;
    const int needed = static_cast<int>(converted.size());
    if (wideCapacity == 0)
        return needed;
    if (wideCapacity < needed)
        return 0;  // Windows: ERROR_INSUFFICIENT_BUFFER
    std::memcpy(wide, converted.data(), converted.size() * sizeof(char16_t));
    return needed;
}
