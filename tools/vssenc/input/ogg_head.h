// The head of an Ogg stream, read with libogg from the input's own bytes
// before any decoder opens them: which codec its audio stream holds (the
// first logical stream, or the first Vorbis or Opus one beside others such
// as an Ogg Skeleton) and, for Vorbis and Opus, the comments of its comment
// header packet.
#pragma once

#include <cstdint>

#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

enum class OggCodec { None, Vorbis, Opus, Flac, Other };

struct OggHead {
    OggCodec codec = OggCodec::None;  // None: not an Ogg stream, or its first packet is damaged
    CommentList comments;             // every entry of the comment header, in its order
    bool commentsFound = false;       // the comment header was read whole
    // The comment header's counts or lengths run past its packet, or it is
    // not the comment header at all, or the stream ends before it.
    bool commentsDamaged = false;
    // Where the page that ends the last header packet (Vorbis: the setup
    // header, Opus: the comment header) ends: the audio's first page follows.
    // -1 where the head was not read that far.
    int64_t headersEnd = -1;
    // The granule position of a stream without audio: Opus's pre-skip, 0 for Vorbis.
    int64_t emptyGranule = 0;
};

// Reads from offset 0 through the bytes' keeping reader, so a stream's head
// stays in memory for the decoder that follows.
OggHead ReadOggHead(InputBytes& bytes);

// Whether the pages from `from` on (the audio's, after the headers) hold no
// audio: none has a granule position past emptyGranule. Only bytes that can
// be read again are looked at (a regular file's; of a stream, those it kept).
bool OggAudioEmpty(InputBytes& bytes, int64_t from, int64_t emptyGranule);

// The entries of a comment structure as Vorbis and Opus share it (vendor
// length and string, entry count, length-prefixed entries, little-endian),
// starting `offset` bytes into the packet. False for a structure that runs
// past the packet.
bool ParseCommentStructure(const uint8_t* data, size_t size, size_t offset, CommentList* comments);

// "NAME=value" split at its first '='; false for an entry without a name.
bool SplitCommentEntry(const char* entry, size_t length, Comment* comment);

}  // namespace vssenc
