// The shared libraries the dynamic loader mapped into this process, by file
// name: which libvorbis build (and which CPU variant of it) an encode runs on.
#pragma once

#include <string>
#include <vector>

namespace vssenc {

// Full paths of the loaded objects whose file name starts with prefix
// (e.g. "libvorbis.so"), in load order.
std::vector<std::string> LoadedLibraries(const std::string& prefix);

}  // namespace vssenc
