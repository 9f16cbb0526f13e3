// The pictures (PICTURE metadata blocks) embedded in a FLAC file, read with
// libFLAC's metadata interface, in the file's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/tags/picture_block.h"

namespace vssenc {

// Empty for a file that is not native FLAC (or holds no pictures); null
// with *error when a FLAC file's metadata cannot be read.
std::optional<std::vector<Picture>> ReadFlacPictures(const std::string& path, std::string* error);

}  // namespace vssenc
