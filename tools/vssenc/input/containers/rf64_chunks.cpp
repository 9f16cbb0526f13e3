// RF64: "RF64" with a 32-bit size of all ones, "WAVE", then the chunks of a
// WAVE file. The "ds64" chunk, before the audio, holds the 64-bit sizes: of
// the file (at 0 of its body), of the audio (at 8) and the frame count (at
// 16); the "data" chunk's own size is all ones. Chunks follow each other
// unpadded, as libsndfile reads them.
#include <algorithm>
#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {
namespace {

// The bytes libsndfile takes the ds64 chunk at body to hold: its three sizes,
// a table length and the table (28 bytes and more); the chunk's own size only
// where that leaves room for something else after them and what follows them
// is no "fmt " chunk.
uint64_t Ds64Length(ChunkBytes& bytes, int64_t body, uint64_t size)
{
    uint8_t tableLength[4];
    if (!bytes.Read(body + 24, tableLength, 4))
        return size;
    // At most 2^32 + 27: the sums below fit. A table past the end of the
    // input is not skipped.
    uint64_t read = 28 + LittleEndian(tableLength, 4);
    if (read > static_cast<uint64_t>(bytes.readable() - std::min(body, bytes.readable())))
        read = 28;
    uint8_t next[4];
    if (size == read || size < read + 4 ||
        (bytes.Read(body + static_cast<int64_t>(read), next, 4) && std::memcmp(next, "fmt ", 4) == 0))
        return read;
    return size;
}

}  // namespace

std::optional<AudioChunk> ReadRf64AudioChunk(ChunkBytes& bytes)
{
    uint8_t head[12];
    if (!bytes.Read(0, head, sizeof head) || std::memcmp(head, "RF64", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const AudioChunk cut{true};
    std::optional<uint64_t> audioSize;  // from the ds64 chunk
    for (int64_t at = 12;;) {
        uint8_t id[4];
        uint8_t field[8];
        if (!bytes.Read(at, id, 4))
            return std::nullopt;
        const bool sized = bytes.Read(at + 4, field, 4);
        if (!sized)
            return bytes.EndsBefore(at + 4, 4) && std::memcmp(id, "data", 4) == 0 ? std::optional(cut)
                                                                                  : std::nullopt;
        uint64_t size = LittleEndian(field, 4);
        if (std::memcmp(id, "ds64", 4) == 0 && !audioSize) {
            if (!bytes.Read(at + 16, field, 8))
                return bytes.EndsBefore(at + 16, 8) ? std::optional(cut) : std::nullopt;
            audioSize = LittleEndian(field, 8);
            size = Ds64Length(bytes, at + 8, size);
        }
        // Without a ds64 chunk the audio has no size to hold it to.
        if (std::memcmp(id, "data", 4) == 0)
            return audioSize ? std::optional(bytes.Declared(*audioSize, at + 8, 0)) : std::nullopt;
        bool loops = false;
        const std::optional<int64_t> next = NextWaveChunk(bytes, id, at, size, 1, &loops);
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
