// Apple CAF: "caff", version and flags, then chunks of a four-letter id and
// a signed 64-bit big-endian size, unpadded. "desc" (32 bytes: rate as a
// double, format id, format flags, bytes and frames per packet, channels,
// bits per channel) comes before the audio chunk "data", whose body starts
// with a 4-byte edit count. Read before libsndfile opens the input (it
// refuses an audio chunk of size -1), so a stream's first bytes are kept here.
#include <cstring>
#include <limits>

#include "tools/vssenc/input/containers/audio_chunk.h"

namespace vssenc {
namespace {

constexpr int64_t ChunkHeader = 12;
constexpr int64_t EditCount = 4;

CafAudio DescriptionOf(const uint8_t* desc)
{
    CafAudio audio;
    const uint64_t rateBits = BigEndian(desc, 8);
    static_assert(sizeof audio.rate == sizeof rateBits);
    std::memcpy(&audio.rate, &rateBits, sizeof audio.rate);
    std::memcpy(audio.formatId, desc + 8, 4);
    audio.formatFlags = static_cast<uint32_t>(BigEndian(desc + 12, 4));
    audio.channels = static_cast<uint32_t>(BigEndian(desc + 24, 4));
    audio.bitsPerChannel = static_cast<uint32_t>(BigEndian(desc + 28, 4));
    return audio;
}

}  // namespace

std::optional<CafAudio> ReadOpenEndedCaf(InputBytes& bytes)
{
    uint8_t head[8];
    if (bytes.ReadAt(0, head, 8) != 8 || std::memcmp(head, "caff", 4) != 0)
        return std::nullopt;
    std::optional<CafAudio> audio;
    // The chunks before the audio: a file header, a few of metadata.
    for (int64_t at = 8;;) {
        uint8_t chunk[ChunkHeader];
        if (bytes.ReadAt(at, chunk, ChunkHeader) != ChunkHeader)
            return std::nullopt;
        const auto size = static_cast<int64_t>(BigEndian(chunk + 4, 8));
        uint8_t desc[32];
        if (std::memcmp(chunk, "desc", 4) == 0 && size >= 32 &&
            bytes.ReadAt(at + ChunkHeader, desc, 32) == 32)
            audio = DescriptionOf(desc);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (size != -1 || !audio)
                return std::nullopt;
            audio->audioOffset = at + ChunkHeader + EditCount;
            return audio;
        }
        // A size that is negative or would end past the largest offset ends the
        // walk: no open-ended audio chunk follows it.
        if (size < 0 || size > std::numeric_limits<int64_t>::max() - ChunkHeader - at)
            return std::nullopt;
        at += ChunkHeader + size;
    }
}

}  // namespace vssenc
