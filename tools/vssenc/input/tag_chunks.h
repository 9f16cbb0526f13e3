// The tag chunks of a WAV, RF64 or AIFF input: its LIST/INFO chunk and its
// ID3v2 chunk ("id3 " or "ID3 "), wherever they stand among the chunks. A
// regular file is read where the chunks lie; a stream only within the bytes
// it has kept from its header read (the whole of a short stream, or what
// came before the audio), so nothing of the audio is taken from the encode.
#pragma once

#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

struct ChunkTags {
    bool riff = false;     // a RIFF or RF64 file, whose INFO chunk these are
    CommentList info;      // the LIST/INFO chunk's comments
    CommentList id3;       // the ID3v2 chunk's comments
    CommentList pictures;  // the ID3v2 chunk's pictures
};

ChunkTags ReadTagChunks(InputBytes& bytes);

// The comments of a WAV, RF64 or AIFF input: those of the container's other
// metadata (fields: libsndfile's reading of the AIFF text chunks; a RIFF
// file's INFO chunk replaces them) with the ID3v2 chunk's after them, which
// win over every earlier comment of the same name (tag editors keep the ID3
// tag current; INFO is often what an older tool left).
CommentList MergeChunkTags(const CommentList& fields, const ChunkTags& chunks);

}  // namespace vssenc
