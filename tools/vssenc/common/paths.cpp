/*
 * Splits and joins paths as plain text at their slashes; only RealFolderOf consults the file
 * system.
 */
#include "tools/vssenc/common/paths.h"

#include <climits>
#include <cstdlib>

namespace vssenc {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0, where substr would give an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || (!name.empty() && name[0] == '/'))
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string RealFolderOf(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath fails for a file that does not exist, and then the path's own text decides.
    return FolderOf(::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path);
}

}  // namespace vssenc
