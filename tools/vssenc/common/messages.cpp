/*
 * Turns result codes into text: codes in the errno range go to strerror, the others are looked up
 * in a table, and unknown ones are shown in hexadecimal.
 */
#include "tools/vssenc/common/messages.h"

#include <cstdio>
#include <cstring>

#include "host/vss_types.h"

namespace vssenc {
namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

// Every code the plug-in documents for its callbacks, Create and ProcessData.
constexpr CodeText ResultTexts[] = {
    {VSS_OK, "success"},
    {VSS_E_FORMAT_NOT_SERVED, "output format not served by the plug-in"},
    {VSS_E_BAD_TAG, "record tag not accepted by the plug-in"},
    {VSS_E_BAD_SIZE, "record size not accepted by the plug-in"},
    {VSS_E_INVALID, "invalid argument, object or record"},
    {VSS_E_NOT_CREATED, "encoder used before it was created"},
    {VSS_E_UNSUPPORTED_INPUT, "input sample format not supported by the plug-in"},
    {VSS_E_FAIL, "the Vorbis encoder library refused the configuration"},
};

}  // namespace

bool IsErrnoResult(uint32_t code)
{
    // Compares the high half only, so the low 16 bits may hold any errno.
    return (code & 0xFFFF0000u) == ErrnoResultBase;
}

std::string HexCode(uint32_t code)
{
    // Ten characters at most, "0x" and eight digits, plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
    return text;
}

std::string ResultText(uint32_t code)
{
    // Example: 0x8007001C has 0x1C, 28, in its low bits, which is ENOSPC on Linux.
    if (IsErrnoResult(code))
        return std::strerror(static_cast<int>(code & 0xFFFFu));
    for (const CodeText& entry : ResultTexts)
        if (entry.code == code)
            return entry.text;
    return "error " + HexCode(code);
}

}  // namespace vssenc
