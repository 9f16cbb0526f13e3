// Texts for the plug-in's result codes and for the host's own errno-carrying
// codes: the one table the whole program uses.
#pragma once

#include <cstdint>
#include <string>

namespace vssenc {

// Host stream failures carry errno in the low 16 bits of this code, so a
// failing Write that comes back from the plug-in can still say why.
constexpr uint32_t ErrnoResultBase = 0x80070000u;
constexpr uint32_t ErrnoResult(int error)
{
    return ErrnoResultBase | (static_cast<uint32_t>(error) & 0xFFFFu);
}
bool IsErrnoResult(uint32_t code);

// A short text for a result code; unknown codes read "error 0x...".
std::string ResultText(uint32_t code);
// "0x9101" style.
std::string HexCode(uint32_t code);

}  // namespace vssenc
