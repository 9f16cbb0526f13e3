#include "tools/vssenc/input/containers/audio_chunk.h"

#include <algorithm>
#include <limits>

namespace vssenc {
namespace {

// Sizes that streaming writers (ffmpeg, sox, ...) put in a header they cannot
// seek back to: no promise, the audio runs to the end of the stream.
constexpr uint64_t PlaceholderSizes[] = {0, 8, 0xFFFFFFFFu, 0x7FFFF000u, 0x7F000008u, 0x7F000000u};

// 64-bit sizes (W64, RF64) of all ones or close to it, and 32-bit ones read
// as negative (Sun AU's -1), are placeholders too: no real input comes near.
constexpr uint64_t LargestRealSize = (uint64_t{1} << 48) - 1;

bool IsPlaceholder(uint64_t field)
{
    return field > LargestRealSize || std::find(std::begin(PlaceholderSizes), std::end(PlaceholderSizes),
                                                field) != std::end(PlaceholderSizes);
}

}  // namespace

uint64_t LittleEndian(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

uint64_t BigEndian(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

ChunkBytes::ChunkBytes(InputBytes& bytes, bool readOn)
    : bytes_(bytes),
      end_(readOn && !bytes.regular() ? std::numeric_limits<int64_t>::max() : bytes.rereadable())
{
}

bool ChunkBytes::Read(int64_t offset, uint8_t* out, int64_t count)
{
    return offset >= 0 && count >= 0 && offset <= end_ && count <= end_ - offset &&
           bytes_.ReadAt(offset, out, count) == count;
}

bool ChunkBytes::EndsBefore(int64_t offset, int64_t count) const
{
    const int64_t length = bytes_.size();
    return length >= 0 && length == end_ && (offset > length || count > length - offset);
}

std::optional<int64_t> ChunkBytes::NextChunk(int64_t body, uint64_t size, uint64_t align) const
{
    if (body < 0 || body > end_ || size > static_cast<uint64_t>(end_ - body))
        return std::nullopt;
    const uint64_t padded = size + (align - size % align) % align;
    if (padded > static_cast<uint64_t>(end_ - body))
        return std::nullopt;
    return body + static_cast<int64_t>(padded);
}

AudioChunk ChunkBytes::Declared(uint64_t field, int64_t audioOffset, uint64_t notAudio) const
{
    AudioChunk chunk;
    chunk.field = field;
    chunk.audioOffset = audioOffset;
    chunk.openEnded = IsPlaceholder(field);
    if (chunk.openEnded)
        return chunk;
    // Below LargestRealSize: every sum here fits.
    chunk.audioBytes = static_cast<int64_t>(field > notAudio ? field - notAudio : 0);
    const int64_t length = bytes_.size();
    if (length >= 0 && (audioOffset > length || chunk.audioBytes > length - audioOffset))
        chunk.held = std::max<int64_t>(0, length - audioOffset);
    return chunk;
}

std::optional<AudioChunk> ReadAudioChunk(InputBytes& input)
{
    ChunkBytes bytes(input);
    for (auto* reader :
         {ReadWavAudioChunk, ReadRf64AudioChunk, ReadW64AudioChunk, ReadAiffAudioChunk, ReadAuAudioChunk})
        if (std::optional<AudioChunk> chunk = reader(bytes))
            return chunk;
    return std::nullopt;
}

namespace {

// libsndfile walks on past the audio chunk of a file and of a stream alike
// (a stream as far as a read ahead reaches while it keeps its bytes).
// It steps over the size as written, a placeholder's too; one past the end
// of the input ends the walk.
bool LoopsAfterAudio(ChunkBytes& bytes, const AudioChunk& audio, int64_t pad)
{
    const auto size = static_cast<int64_t>(std::min<uint64_t>(audio.field, LargestRealSize));
    if (audio.cut || size > bytes.readable() - audio.audioOffset - pad)
        return false;
    for (int64_t at = audio.audioOffset + size + size % pad;;) {
        uint8_t id[4];
        uint8_t field[4];
        if (!bytes.Read(at, id, 4) || !bytes.Read(at + 4, field, 4))
            return false;
        bool loops = false;
        const std::optional<int64_t> next =
            NextWaveChunk(bytes, id, at, LittleEndian(field, 4), static_cast<uint64_t>(pad), &loops);
        if (loops)
            return true;
        if (!next)
            return false;
        at = *next;
    }
}

}  // namespace

bool HasListThatLoops(InputBytes& input)
{
    ChunkBytes bytes(input, true);
    const struct {
        std::optional<AudioChunk> (*read)(ChunkBytes&);
        int64_t pad;
    } readers[] = {{ReadWavAudioChunk, 2}, {ReadRf64AudioChunk, 1}};
    for (const auto& reader : readers)
        if (const std::optional<AudioChunk> chunk = reader.read(bytes))
            return chunk->listLoops || LoopsAfterAudio(bytes, *chunk, reader.pad);
    return false;
}

}  // namespace vssenc
