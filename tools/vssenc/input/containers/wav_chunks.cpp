// RIFF WAVE (and RIFX, its big-endian form): "RIFF" size "WAVE", then chunks
// of a four-letter id and a 32-bit size, padded to an even length. The audio
// is the first "data" chunk; WAVE_FORMAT_EXTENSIBLE files differ only in
// their "fmt " chunk.
#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {

std::optional<AudioChunk> ReadWavAudioChunk(ChunkBytes& bytes)
{
    uint8_t head[12];
    if (!bytes.Read(0, head, sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const bool big = std::memcmp(head, "RIFX", 4) == 0;
    if (!big && std::memcmp(head, "RIFF", 4) != 0)
        return std::nullopt;
    for (int64_t at = 12;;) {
        uint8_t id[4];
        uint8_t field[4] = {};
        if (!bytes.Read(at, id, 4))
            return std::nullopt;
        const bool sized = bytes.Read(at + 4, field, 4);
        const uint64_t size = big ? BigEndian(field, 4) : LittleEndian(field, 4);
        if (std::memcmp(id, "data", 4) == 0) {
            if (sized)
                return bytes.Declared(size, at + 8, 0);
            return bytes.EndsBefore(at + 4, 4) ? std::optional<AudioChunk>(AudioChunk{true}) : std::nullopt;
        }
        if (!sized)
            return std::nullopt;
        bool loops = false;
        const std::optional<int64_t> next = NextWaveChunk(bytes, id, at, size, 2, &loops);
        if (loops) {
            AudioChunk looping;
            looping.listLoops = true;
            return looping;
        }
        if (!next)
            return std::nullopt;
        at = *next;
    }
}

}  // namespace vssenc
