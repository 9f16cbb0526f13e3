// AIFF and AIFF-C: "FORM" size "AIFF" or "AIFC", then big-endian chunks of a
// four-letter id and a 32-bit size, padded to an even length. The audio chunk
// "SSND" starts with an offset and a block size; its audio begins offset
// bytes after them, and its size counts both fields and the offset.
// Chunks are walked as libsndfile walks them: by their sizes, padded.
#include <algorithm>
#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {

std::optional<AudioChunk> ReadAiffAudioChunk(ChunkBytes& bytes)
{
    uint8_t head[12];
    if (!bytes.Read(0, head, sizeof head) || std::memcmp(head, "FORM", 4) != 0 ||
        (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
        return std::nullopt;
    for (int64_t at = 12;;) {
        uint8_t id[4];
        uint8_t fields[12];  // size, and in SSND the offset and the block size
        if (!bytes.Read(at, id, 4))
            return std::nullopt;
        if (std::memcmp(id, "SSND", 4) == 0) {
            if (!bytes.Read(at + 4, fields, 12))
                return bytes.EndsBefore(at + 4, 12) ? std::optional(AudioChunk{true}) : std::nullopt;
            const uint64_t size = BigEndian(fields, 4);
            const uint64_t offset = BigEndian(fields + 4, 4);
            // An offset past the chunk's own end is damage, not a start: the
            // chunk still promises its size.
            const uint64_t notAudio = offset <= size - std::min<uint64_t>(size, 8) ? 8 + offset : 8;
            return bytes.Declared(size, at + 16 + static_cast<int64_t>(offset), notAudio);
        }
        const std::optional<int64_t> next =
            bytes.Read(at + 4, fields, 4) ? bytes.NextChunk(at + 8, BigEndian(fields, 4), 2) : std::nullopt;
        if (!next)
            return std::nullopt;
        at = *next;
    }
}

}  // namespace vssenc
