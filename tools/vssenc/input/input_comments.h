// Every comment an input file carries, in the file's order: the Vorbis
// comments of FLAC and Ogg Vorbis files read whole (libFLAC, libvorbisfile),
// and for other containers the fields libsndfile reports.
#pragma once

#include <string>

#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

// Standard input, pipes and files without Vorbis comments give the comments
// of `sndfileTags`.
CommentList ReadInputComments(const std::string& path, const TagSet& sndfileTags);

}  // namespace vssenc
