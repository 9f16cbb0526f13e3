// The LIST chunk of a WAVE or RF64 file as libsndfile walks it: sub-chunks
// of an id and a size padded to an even length, where "INFO" and "adtl" are
// bare ids. A "data" id among them is taken for the audio chunk itself
// (libsndfile backs out of the LIST there), four zero bytes or a sub-chunk
// that runs past the LIST end the walk.
#include <algorithm>
#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {

std::optional<int64_t> AudioChunkInsideList(ChunkBytes& bytes, int64_t body, uint64_t size)
{
    // A LIST of 8 bytes or fewer is a broken writer's, and skipped whole.
    if (size <= 8)
        return std::nullopt;
    const uint64_t length =
        std::min<uint64_t>(size, static_cast<uint64_t>(bytes.readable() - std::min(body, bytes.readable())));
    for (uint64_t read = 0; read < length;) {
        uint8_t id[4];
        if (!bytes.Read(body + static_cast<int64_t>(read), id, 4))
            return std::nullopt;
        read += 4;
        if (std::memcmp(id, "INFO", 4) == 0 || std::memcmp(id, "adtl", 4) == 0)
            continue;
        if (std::memcmp(id, "data", 4) == 0)
            return body + static_cast<int64_t>(read) - 4;
        uint8_t field[4];
        if (std::memcmp(id, "\0\0\0\0", 4) == 0 || !bytes.Read(body + static_cast<int64_t>(read), field, 4))
            return std::nullopt;
        read += 4;
        const uint64_t sub = LittleEndian(field, 4);
        if (sub + (sub & 1) > length - std::min(length, read))
            return std::nullopt;
        read += sub + (sub & 1);
    }
    return std::nullopt;
}

}  // namespace vssenc
