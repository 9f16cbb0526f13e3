// Sony Wave64: 16-byte chunk identifiers (GUIDs whose first four letters name
// the chunk as in RIFF) and 64-bit little-endian sizes that count the chunk's
// own 24 header bytes; chunks start on 8-byte boundaries. The file begins
// with the "riff" GUID, its size and the "wave" GUID.
//
// libsndfile tells the GUIDs apart by a 16-bit hash of their bytes, so a
// damaged GUID may be the audio chunk to it: the chunks are told apart here
// the same way, to find the audio libsndfile decodes.

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {
namespace {

constexpr uint8_t RiffGuid[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                  0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t WaveGuid[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr uint8_t FmtGuid[16] = {'f',  'm',  't',  ' ',  0xF3, 0xAC, 0xD3, 0x11,
                                 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr uint8_t DataGuid[16] = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr int64_t ChunkHeader = 24;

uint32_t GuidHash(const uint8_t* guid)
{
    uint32_t hash = 0;
    for (int k = 0; k < 16; ++k)
        hash ^= uint32_t{guid[k]} << k;
    return hash;
}

bool SameChunk(const uint8_t* guid, const uint8_t (&known)[16])
{
    return GuidHash(guid) == GuidHash(known);
}

}  // namespace

std::optional<AudioChunk> ReadW64AudioChunk(ChunkBytes& bytes)
{
    uint8_t head[40];
    if (!bytes.Read(0, head, sizeof head) || !SameChunk(head, RiffGuid) || !SameChunk(head + 24, WaveGuid))
        return std::nullopt;
    for (int64_t at = sizeof head;;) {
        uint8_t id[16];
        uint8_t field[8];
        if (!bytes.Read(at, id, sizeof id))
            return std::nullopt;
        const bool data = SameChunk(id, DataGuid);
        if (!bytes.Read(at + 16, field, sizeof field))
            return data && bytes.EndsBefore(at + 16, 8) ? std::optional(AudioChunk{true}) : std::nullopt;
        uint64_t size = LittleEndian(field, 8);
        if (data)
            return bytes.Declared(size, at + ChunkHeader, ChunkHeader);
        // libsndfile reads the format chunk by the low 32 bits of its body's
        // size and goes on right after what it read.
        if (SameChunk(id, FmtGuid))
            size = ChunkHeader + static_cast<uint32_t>(size - ChunkHeader);
        // libsndfile stops at a positive size that reaches past the end,
        // skips a chunk by its size from 1 to 0xFFFEFFFF and after any other
        // (0, one read as negative) reads the next chunk header right after
        // this one's; each chunk starts on the next 8-byte boundary.
        if (static_cast<int64_t>(size) > 0 && !bytes.NextChunk(at, size, 1))
            return std::nullopt;
        const uint64_t skipped = size > 0 && size < 0xFFFF0000u ? size : ChunkHeader;
        const std::optional<int64_t> next = bytes.NextChunk(at, skipped, 8);
        if (!next)
            return std::nullopt;
        at = *next;
    }
}

}  // namespace vssenc
