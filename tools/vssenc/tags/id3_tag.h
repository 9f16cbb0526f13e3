// An ID3v2 tag held in memory (the body of a WAV "id3 " or AIFF "ID3 "
// chunk, as MusicBrainz Picard, Mp3tag and iTunes write them) as Vorbis
// comments and pictures. TagLib parses the tag (every ID3v2 version, its
// unsynchronisation and text encodings) and names the frames as Vorbis
// comments are named: TIT2 TITLE, TPE1 ARTIST, TPE2 ALBUMARTIST, TALB ALBUM,
// TDRC (TYER) DATE, TCON GENRE, TCOM COMPOSER, COMM COMMENT, TXXX by its
// description, and so on.
#pragma once

#include <string>

#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

struct Id3Comments {
    CommentList comments;  // by name
    CommentList pictures;  // APIC frames as METADATA_BLOCK_PICTURE comments
};

// Nothing for bytes that hold no ID3v2 tag. A track or disc number "4/12"
// becomes TRACKNUMBER=4 and TRACKTOTAL=12 (DISCNUMBER, DISCTOTAL), as Vorbis
// comments carry them. Frames that name the program that wrote the file
// (TSSE) and iTunes' private COMM data (iTunNORM, iTunSMPB, ...) are left out.
Id3Comments ReadId3Tag(const std::string& bytes);

}  // namespace vssenc
