/*
 * Walks the chunk list of a RIFF, RF64 or AIFF input one eight-byte header at a time, gathers the
 * comments and pictures of its tag chunks, then merges them with comments read elsewhere. The walk
 * stays within the input's rereadable bytes, and a failed read or a size that leads past them ends
 * it with whatever was found so far. The riff flag set during the walk later decides which list
 * the merge starts from.
 */
#include "tools/vssenc/input/tag_chunks.h"

#include <cstring>

#include "tools/vssenc/input/containers/audio_chunk.h"
#include "tools/vssenc/tags/id3_tag.h"
#include "tools/vssenc/tags/picture_block.h"
#include "tools/vssenc/tags/riff_info.h"

namespace vssenc {
namespace {

// A tag chunk larger than this is skipped: it could not hold a picture vssenc takes.
constexpr uint64_t MaxTagChunk = 2 * MaxPictureBytes;

}  // namespace

ChunkTags ReadTagChunks(InputBytes& bytes)
{
    ChunkTags tags;
    const int64_t end = bytes.rereadable();
    uint8_t head[12];
    if (end < 12 || bytes.ReadAt(0, head, sizeof head) != 12)
        return tags;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    tags.riff = rf64 || (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0);
    const bool aiff = std::memcmp(head, "FORM", 4) == 0 &&
                      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!tags.riff && !aiff)
        return tags;
    uint64_t rf64DataSize = 0;
    for (int64_t at = 12; end - at >= 8;) {
        uint8_t chunk[8];
        if (bytes.ReadAt(at, chunk, 8) != 8)
            break;
        // AIFF stores its sizes big-endian, RIFF and RF64 little-endian.
        uint64_t size = aiff ? BigEndian(chunk + 4, 4) : LittleEndian(chunk + 4, 4);
        const int64_t body = at + 8;
        // RF64 gives the audio chunk's real size in its ds64 chunk.
        if (rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
            uint8_t sizes[16];
            if (bytes.ReadAt(body, sizes, 16) == 16)
                rf64DataSize = LittleEndian(sizes + 8, 8);
        }
        const bool audio = std::memcmp(chunk, aiff ? "SSND" : "data", 4) == 0;
        // This has to come before the placeholder test below. If no ds64 chunk came earlier, the
        // size becomes 0 and the walk ends there.
        if (audio && rf64 && size == 0xFFFFFFFFu)
            size = rf64DataSize;
        // A streaming writer's audio size: the audio runs to the end.
        if (audio && (size == 0 || size == 0xFFFFFFFFu))
            break;
        const bool info = tags.riff && std::memcmp(chunk, "LIST", 4) == 0;
        const bool id3 = std::memcmp(chunk, "id3 ", 4) == 0 || std::memcmp(chunk, "ID3 ", 4) == 0;
        // The size is checked before the string is allocated; a tag chunk that fails the check is
        // stepped over like any unknown chunk.
        if ((info || id3) && size <= MaxTagChunk && static_cast<int64_t>(size) <= end - body) {
            std::string data(static_cast<size_t>(size), '\0');
            if (bytes.ReadAt(body, data.data(), static_cast<int64_t>(size)) != static_cast<int64_t>(size))
                break;
            if (info && data.compare(0, 4, "INFO") == 0) {
                for (Comment& c : RiffInfoComments(data.substr(4)))
                    tags.info.push_back(std::move(c));
            } else if (id3) {
                Id3Comments read = ReadId3Tag(data);
                tags.id3.insert(tags.id3.end(), read.comments.begin(), read.comments.end());
                tags.pictures.insert(tags.pictures.end(), read.pictures.begin(), read.pictures.end());
            }
        }
        // Chunks are padded to an even size.
        const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
        // A body at 20 with size 5 puts the next header at 26, not 25.
        if (next > static_cast<uint64_t>(end))
            break;
        at = static_cast<int64_t>(next);
    }
    return tags;
}

CommentList MergeChunkTags(const CommentList& fields, const ChunkTags& chunks)
{
    CommentList merged;
    // For a RIFF file fields is ignored even when the INFO list is empty.
    for (const Comment& c : chunks.riff ? chunks.info : fields) {
        bool replaced = false;
        // Only the base list is filtered, so several ID3 comments of one name all survive.
        for (const Comment& newer : chunks.id3)
            replaced = replaced || SameCommentName(c.name, newer.name);
        if (!replaced)
            merged.push_back(c);
    }
    merged.insert(merged.end(), chunks.id3.begin(), chunks.id3.end());
    return merged;
}

}  // namespace vssenc
