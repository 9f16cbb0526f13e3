/*
 * Resolves output names and tells in advance whether a file could be created under one.
 * OutputPathProblem uses ResolvedPath to find the real destination, climbs to the nearest existing
 * ancestor, then checks permission there and measures the names and the full path against that
 * file system's limits. It works through file system queries alone, so its answer holds only for
 * the moment of asking. SameFile stands apart and compares device and inode instead of names.
 */
#include "tools/vssenc/output/output_path.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/paths.h"

namespace vssenc {
namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int MaxLinks = 40;

// The path without trailing slashes ("a//" gives "a"; "/" stays).
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

std::string ResolvedPath(const std::string& path)
{
    std::string current = path;
    // A loop of links, or a chain longer than the limit, is no error here: the name reached so far
    // is used.
    for (int i = 0; i < MaxLinks; ++i) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char target[PATH_MAX];
        // readlink adds no terminating zero, so one byte is held back for it.
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = '\0';
        // A relative target counts from the link's own folder: "/m/a.ogg" pointing to "../b.ogg"
        // becomes "/m/../b.ogg", whose folder realpath then reduces to "/".
        current = target[0] == '/' ? std::string(target) : FolderOf(current) + "/" + target;
    }
    char folder[PATH_MAX];
    if (::realpath(FolderOf(current).c_str(), folder) == nullptr)
        return path;
    const std::string base = BaseOf(current);
    // The root becomes an empty prefix, or the join would give "//b.ogg".
    const std::string prefix = std::string(folder) == "/" ? "" : folder;
    // These name a folder rather than an entry in one, so the whole path is resolved instead of
    // appending them.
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
    // Both stat calls must succeed, so two missing files never match, even under one name.
    return a != "-" && b != "-" && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string OverwritesInputText(const std::string& quotedOutput)
{
    return "the output " + quotedOutput + " would overwrite the input; name another with -o";
}

PathLimits PathLimitsOf(const std::string& folder)
{
    PathLimits limits;
    // pathconf gives -1 for "no limit" as well as for an error; either way the default in
    // PathLimits stays.
    const long name = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const long path = ::pathconf(folder.c_str(), _PC_PATH_MAX);
    if (name > 0)
        limits.nameMax = static_cast<size_t>(name);
    if (path > 1)
        limits.pathMax = static_cast<size_t>(path) - 1;  // pathconf counts the terminating zero
    return limits;
}

std::string OutputPathProblem(const std::string& path, const PathLimitsSource& limitsOf)
{
    if (path.empty() || path == "-")
        return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QuotedName(path) + " is a folder";
        if (!S_ISREG(st.st_mode))
            return {};  // written in place
    }
    // Where the file goes: an existing link's target is replaced in place.
    const std::string target = WithoutTrailingSlashes(ResolvedPath(WithoutTrailingSlashes(path)));
    const std::string base = BaseOf(target);
    const std::string folder = FolderOf(target);

    // The nearest folder that exists, and the names still to be made below it, the file's last.
    std::vector<std::string> toMake{base};
    std::string existing = WithoutTrailingSlashes(folder);
    // With only "/m" present, "/m/a/b/c.ogg" climbs twice, leaving existing at "/m" and toMake as
    // "a", "b", "c.ogg".
    for (;;) {
        if (::stat(existing.c_str(), &st) == 0)
            break;
        const int why = errno;
        // ENOTDIR and ENAMETOOLONG climb as ENOENT does, so that the checks below can name the
        // file in the way or the overlong name itself.
        if (why != ENOENT && why != ENOTDIR && why != ENAMETOOLONG)
            return "cannot reach the folder " + QuotedName(existing) + ": " + std::strerror(why);
        const std::string name = BaseOf(existing);
        if (name != "." && !name.empty())
            toMake.insert(toMake.begin(), name);
        existing = WithoutTrailingSlashes(FolderOf(existing));
    }
    if (!S_ISDIR(st.st_mode))
        return "cannot make the folder " + QuotedName(existing) + ": a file of that name is in the way";
    const bool foldersToMake = toMake.size() > 1;
    // Making an entry in a folder takes both write and search permission on it.
    if (::access(existing.c_str(), W_OK | X_OK) != 0) {
        const std::string what =
            foldersToMake ? "cannot make the folder " + QuotedName(InFolder(existing, toMake.front()))
                          : "cannot write into the folder " + QuotedName(existing);
        return what + ": " + std::strerror(errno);
    }

    const PathLimits limits = limitsOf(existing);
    // Sizes are bytes, not characters, so a name with accented UTF-8 letters reaches the limit
    // sooner.
    for (size_t i = 0; i < toMake.size(); ++i)
        if (toMake[i].size() > limits.nameMax)
            return std::string(i + 1 == toMake.size() ? "the file name " : "the folder name ") +
                   QuotedName(toMake[i]) + " is " + std::to_string(toMake[i].size()) +
                   " bytes long; the file system of " + QuotedName(existing) + " takes names of at most " +
                   std::to_string(limits.nameMax) + " bytes";
    char real[PATH_MAX];
    std::string absolute = ::realpath(existing.c_str(), real) != nullptr ? std::string(real) : existing;
    for (const std::string& name : toMake)
        absolute = InFolder(absolute, name);
    // The longer spelling decides, because the path as given can exceed its resolved form, for
    // instance through ".." parts.
    const size_t length = std::max(absolute.size(), path.size());
    if (length > limits.pathMax)
        return "the path " + QuotedName(absolute) + " is " + std::to_string(length) +
               " bytes long; the file system of " + QuotedName(existing) + " takes paths of at most " +
               std::to_string(limits.pathMax) + " bytes";
    return {};
}

}  // namespace vssenc
