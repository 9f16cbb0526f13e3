// Names of files as the system resolves them: what vssenc compares to tell
// whether an output is an input or shared by two inputs, and the file an
// existing output symlink points to (replaced in place, the link kept).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vssenc {

// The path with every symlink of its last component followed (a dangling link
// gives the file it would create) and its folder made absolute and canonical.
// A folder that does not exist leaves the path as given.
std::string ResolvedPath(const std::string& path);

// Whether both name one existing file (the same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Why an output that is its own input is refused (quotedOutput as messages
// name it). The batch's plan refuses it before any encode starts; each
// encode asks SameFile again just before it opens its output, since a long
// batch gives time for the files to change (a link made, a file renamed).
std::string OverwritesInputText(const std::string& quotedOutput);

// The longest file name and path, in bytes without the terminating zero,
// that the file system holding a folder takes.
struct PathLimits {
    size_t nameMax = 255;
    size_t pathMax = 4095;
};
// pathconf of an existing folder (Linux's limits where it has none).
PathLimits PathLimitsOf(const std::string& folder);
using PathLimitsSource = std::function<PathLimits(const std::string& folder)>;

// Why a file cannot be written at path, or empty when it can: each folder
// and file name still to be made within its file system's name limit, the
// whole path (made absolute, as the output is written) within its path
// limit, and its folder there or possible to make (no file in the way,
// permission to write where something is made). Looks only; nothing is
// made. An existing device, FIFO or standard output ("-") is always fine.
// limitsOf is asked about the nearest existing folder.
std::string OutputPathProblem(const std::string& path, const PathLimitsSource& limitsOf = PathLimitsOf);

}  // namespace vssenc
