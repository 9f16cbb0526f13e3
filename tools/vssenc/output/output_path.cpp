#include "tools/vssenc/output/output_path.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vssenc {
namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int MaxLinks = 40;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ResolvedPath(const std::string& path)
{
    std::string current = path;
    for (int i = 0; i < MaxLinks; ++i) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = '\0';
        current = target[0] == '/' ? std::string(target) : FolderOf(current) + "/" + target;
    }
    char folder[PATH_MAX];
    if (::realpath(FolderOf(current).c_str(), folder) == nullptr)
        return path;
    const std::string base = BaseOf(current);
    const std::string prefix = std::string(folder) == "/" ? "" : folder;
    if (base == "." || base == ".." || base.empty()) {
        char full[PATH_MAX];
        return ::realpath(current.c_str(), full) != nullptr ? std::string(full) : path;
    }
    return prefix + "/" + base;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return a != "-" && b != "-" && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vssenc
