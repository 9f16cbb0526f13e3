// The LIST chunk of a WAVE or RF64 file as libsndfile walks it: sub-chunks
// of an id and a size padded to an even length, where "INFO" and "adtl" are
// bare ids. A "data" id among them is taken for the audio chunk itself
// (libsndfile backs out of the LIST there), four zero bytes or a sub-chunk
// that runs past the LIST end the walk, and a sub-chunk size near 4 GiB can
// send it round forever.
#include <algorithm>
#include <cstring>
#include <set>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {
namespace {

// Ids whose text libsndfile copies into a 2048-byte buffer: a size that
// does not fit it ends the walk.
constexpr const char* TextIds[] = {"ISFT", "ICOP", "IARL", "IART", "ICMT", "ICRD", "IENG",
                                   "IGNR", "INAM", "IPRD", "ISBJ", "ISRC", "IAUT", "ITRK"};
constexpr uint32_t TextBuffer = 2048;
// Bare ids, with no size after them.
constexpr const char* BareIds[] = {"INFO", "adtl"};
// Four zero bytes end the walk; so do the sub-chunks libsndfile stops at or
// reads by rules of their own.
constexpr const char* EndIds[] = {"\0\0\0\0", "exif", "labl", "DISP", "ltxt", "note"};

template <typename Ids>
bool IsOneOf(const uint8_t* id, const Ids& ids)
{
    return std::any_of(std::begin(ids), std::end(ids), [id](const char* name) { return std::memcmp(id, name, 4) == 0; });
}

struct ListWalk {
    std::optional<int64_t> audio;  // an audio chunk libsndfile finds inside the LIST
    bool loops = false;            // libsndfile walks the LIST forever
};

// The walk of the LIST whose body of size bytes starts at body. libsndfile
// counts the bytes it has read in 32 bits: a sub-chunk size near 4 GiB wraps
// that count below where it stands, the walk checks it against the LIST's
// length and passes, and the skip (a 32-bit count read back as a signed one)
// steps back by as much. Landing where it read an id before, it repeats
// itself forever.
ListWalk WalkList(ChunkBytes& bytes, int64_t body, uint64_t size)
{
    ListWalk walk;
    // A LIST of 8 bytes or fewer is a broken writer's, and skipped whole.
    if (size <= 8)
        return walk;
    const uint32_t length = static_cast<uint32_t>(
        std::min<uint64_t>(size, static_cast<uint64_t>(bytes.readable() - std::min(body, bytes.readable()))));
    std::set<uint32_t> idsRead;
    for (uint32_t read = 0; read < length;) {
        if (!idsRead.insert(read).second) {
            walk.loops = true;
            return walk;
        }
        uint8_t id[4];
        if (!bytes.Read(body + read, id, 4))
            return walk;
        read += 4;
        if (IsOneOf(id, BareIds))
            continue;
        if (std::memcmp(id, "data", 4) == 0) {
            walk.audio = body + read - 4;
            return walk;
        }
        if (IsOneOf(id, EndIds))
            return walk;
        uint8_t field[4];
        if (!bytes.Read(body + read, field, 4))
            return walk;
        read += 4;
        const uint32_t sub = static_cast<uint32_t>(LittleEndian(field, 4));
        const uint32_t padded = sub + (sub & 1);
        if ((IsOneOf(id, TextIds) && padded >= TextBuffer) || static_cast<uint32_t>(read + padded) > length)
            return walk;
        read += padded;
    }
    return walk;
}

}  // namespace

std::optional<int64_t> NextWaveChunk(ChunkBytes& bytes, const uint8_t* id, int64_t at, uint64_t size,
                                     uint64_t pad, bool* loops)
{
    const bool list = std::memcmp(id, "LIST", 4) == 0 || std::memcmp(id, "INFO", 4) == 0;
    // Before it reads an audio chunk found inside a LIST, libsndfile skips
    // the LIST's own pad byte (where chunks are padded).
    const ListWalk walk = list ? WalkList(bytes, at + 8, size) : ListWalk{};
    if (walk.loops) {
        *loops = true;
        return std::nullopt;
    }
    if (walk.audio)
        return *walk.audio + static_cast<int64_t>(size % pad);
    return bytes.NextChunk(at + 8, size, pad);
}

}  // namespace vssenc
