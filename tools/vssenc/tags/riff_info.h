// The RIFF LIST/INFO chunk of WAV and RF64 inputs as Vorbis comments: the
// ids the tag table's rows give (the seven fields' and the other common ids
// as ffmpeg, Sound Forge, Audition and tag editors write them).
#pragma once

#include <string>

#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

// The comment name of an INFO id; null for ids that are not carried over
// (ISFT, the program that wrote the file, as ENCODER is not) or not known.
const char* InfoComment(const std::string& id);

// The sub-chunks of a LIST chunk's body after its "INFO" form type, in their
// order; a value's text ends at its first NUL and is read as metadata text
// (UTF-8, else Windows-1252). An id a later sub-chunk repeats, or another id
// of the same name gives again (ITRK after IPRT), keeps its first value.
CommentList RiffInfoComments(const std::string& body);

}  // namespace vssenc
