// The folder and name parts of a path, and a name joined to a folder, as
// every layer that names files takes them.
#pragma once

#include <string>

namespace vssenc {

// The folder a path is in: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);

// The last part of a path (all of it without a slash).
std::string BaseOf(const std::string& path);

// name inside folder, with one slash between them; an absolute name, or an
// empty folder, gives the name as it is.
std::string InFolder(const std::string& folder, const std::string& name);

// The folder of the file a path leads to, its links and dots resolved (the
// path's own folder when it cannot be resolved).
std::string RealFolderOf(const std::string& path);

}  // namespace vssenc
