// Sony Wave64: 16-byte chunk identifiers (GUIDs whose first four letters name
// the chunk as in RIFF) and 64-bit little-endian sizes that count the chunk's
// own 24 header bytes; chunks start on 8-byte boundaries. The file begins
// with the "riff" GUID, its size and the "wave" GUID.
#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {
namespace {

constexpr uint8_t RiffGuid[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                  0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t WaveGuid[16] = {'w', 'a', 'v', 'e', 0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr uint8_t DataGuid[16] = {'d', 'a', 't', 'a', 0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr int64_t ChunkHeader = 24;

}  // namespace

std::optional<AudioChunk> ReadW64AudioChunk(ChunkBytes& bytes)
{
    uint8_t head[40];
    if (!bytes.Read(0, head, sizeof head) || std::memcmp(head, RiffGuid, 16) != 0 ||
        std::memcmp(head + 24, WaveGuid, 16) != 0)
        return std::nullopt;
    for (int64_t at = sizeof head;;) {
        uint8_t id[16];
        uint8_t field[8];
        if (!bytes.Read(at, id, sizeof id))
            return std::nullopt;
        const bool data = std::memcmp(id, DataGuid, sizeof id) == 0;
        if (!bytes.Read(at + 16, field, sizeof field))
            return data && bytes.EndsBefore(at + 16, 8) ? std::optional(AudioChunk{true}) : std::nullopt;
        const uint64_t size = LittleEndian(field, 8);
        if (data)
            return bytes.Declared(size, at + ChunkHeader, ChunkHeader);
        // A size short of the chunk's own header leads nowhere.
        const std::optional<int64_t> next =
            size >= ChunkHeader ? bytes.NextChunk(at, size, 8) : std::nullopt;
        if (!next)
            return std::nullopt;
        at = *next;
    }
}

}  // namespace vssenc
