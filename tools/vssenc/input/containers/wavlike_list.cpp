// The LIST chunk of a WAVE or RF64 file as libsndfile walks it: sub-chunks
// of an id and a size padded to an even length, where "INFO" and "adtl" are
// bare ids. A "data" id among them is taken for the audio chunk itself
// (libsndfile backs out of the LIST there), four zero bytes or a sub-chunk
// that runs past the LIST end the walk.
#include <algorithm>
#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {
namespace {

// Where libsndfile finds an audio chunk inside the LIST whose body of size
// bytes starts at body; none where it finds none.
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

}  // namespace

std::optional<int64_t> NextWaveChunk(ChunkBytes& bytes, const uint8_t* id, int64_t at, uint64_t size,
                                     uint64_t pad)
{
    const bool list = std::memcmp(id, "LIST", 4) == 0 || std::memcmp(id, "INFO", 4) == 0;
    // Before it reads an audio chunk found inside a LIST, libsndfile skips
    // the LIST's own pad byte (where chunks are padded).
    if (const std::optional<int64_t> inside = list ? AudioChunkInsideList(bytes, at + 8, size) : std::nullopt)
        return *inside + static_cast<int64_t>(size % pad);
    return bytes.NextChunk(at + 8, size, pad);
}

}  // namespace vssenc
