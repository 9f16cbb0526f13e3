// Sun AU (NeXT .snd): ".snd" (big-endian fields) or "dns." (little-endian),
// then the offset of the audio and its size, 32 bits each. A writer that
// streams sets the size to all ones (-1); libsndfile reads it as signed, so
// every negative size is taken for that.
#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {

std::optional<AudioChunk> ReadAuAudioChunk(ChunkBytes& bytes)
{
    uint8_t head[12];
    const bool big = bytes.Read(0, head, 4) && std::memcmp(head, ".snd", 4) == 0;
    if (!big && !(bytes.Read(0, head, 4) && std::memcmp(head, "dns.", 4) == 0))
        return std::nullopt;
    if (!bytes.Read(0, head, sizeof head))
        return bytes.EndsBefore(0, sizeof head) ? std::optional(AudioChunk{true}) : std::nullopt;
    auto number = [&](const uint8_t* p) { return big ? BigEndian(p, 4) : LittleEndian(p, 4); };
    const auto size = static_cast<int32_t>(static_cast<uint32_t>(number(head + 8)));
    // A negative size becomes a 64-bit one past any real input: open-ended.
    return bytes.Declared(static_cast<uint64_t>(int64_t{size}), static_cast<int64_t>(number(head + 4)), 0);
}

}  // namespace vssenc
