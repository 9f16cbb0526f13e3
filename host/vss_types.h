// Basic vocabulary shared by the host framework and its plug-ins: FourCC tags,
// the 32-bit result codes every host-facing operation returns, and the integer
// types the framework's classes are declared with.
//
// The host headers include only C headers: on Windows the classes that cross
// the boundary are compiled freestanding for Microsoft's C++ ABI, where no C++
// standard library is at hand.
#pragma once

#include <stdint.h>

// The framework declares its 32-bit results and arguments as long and
// unsigned long; both are part of a member's decorated name in Microsoft's
// ABI. Where long is 64 bits wide (64-bit Linux), the fixed-width types keep
// the same sizes instead.
#if defined(_WIN32)
using VssU32 = unsigned long;
using VssI32 = long;
#else
using VssU32 = uint32_t;
using VssI32 = int32_t;
#endif
static_assert(sizeof(VssU32) == 4 && sizeof(VssI32) == 4, "the framework's 32-bit types");

// Four ASCII characters, the first in the least significant byte, so that the
// characters stand in reading order in memory.
constexpr uint32_t MakeFourCC(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t FourCC_AOTV = MakeFourCC("AOTV");  // plain Ogg Vorbis; settings record tag
constexpr uint32_t FourCC_ATBT = MakeFourCC("ATBT");  // Ogg Vorbis inside RIFF/WAVE
constexpr uint32_t FourCC_VSSE = MakeFourCC("VSSE");  // generic creation-record tag
constexpr uint32_t FourCC_VAFC = MakeFourCC("VAFC");  // audio source; track-information tag
constexpr uint32_t FourCC_VSTM = MakeFourCC("VSTM");  // output stream

static_assert(FourCC_AOTV == 0x56544F41u, "FourCC byte order");
static_assert(FourCC_ATBT == 0x54425441u, "FourCC byte order");
static_assert(FourCC_VSSE == 0x45535356u, "FourCC byte order");
static_assert(FourCC_VAFC == 0x43464156u, "FourCC byte order");
static_assert(FourCC_VSTM == 0x4D545356u, "FourCC byte order");

// Result codes. 0 is success; a source's GetFormat may add codes of its own,
// which the encoder passes through unchanged.
enum VssResult : uint32_t {
    VSS_OK = 0,
    VSS_E_FORMAT_NOT_SERVED = 0x3001,  // format FourCC not served by this plug-in
    VSS_E_BAD_TAG = 0x3003,            // record tag not accepted
    VSS_E_BAD_SIZE = 0x3004,           // record size wrong
    VSS_E_INVALID = 0x3005,            // a null pointer, or an object or record of the wrong kind
    VSS_E_NOT_CREATED = 0x3006,        // encoder used before a successful Create
    VSS_E_UNSUPPORTED_INPUT = 0x9101,  // input sample format not supported
    VSS_E_FAIL = 0xFFFFFFFFu,          // encoder library refused, or a factory failed
};

// Host progress callback: receives the context given at creation and the number
// of input PCM bytes consumed so far; a nonzero result asks the encoder to stop.
using VssProgressProc = uint32_t (*)(uintptr_t context, uint64_t bytesConsumed);
