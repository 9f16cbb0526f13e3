// Names of files as the system resolves them: what vssenc compares to tell
// whether an output is an input or shared by two inputs, and the file an
// existing output symlink points to (replaced in place, the link kept).
#pragma once

#include <string>

namespace vssenc {

// The path with every symlink of its last component followed (a dangling link
// gives the file it would create) and its folder made absolute and canonical.
// A folder that does not exist leaves the path as given.
std::string ResolvedPath(const std::string& path);

// Whether both name one existing file (the same device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vssenc
