/*
 * Turns an input path and the naming options into an output path, and creates the folders above
 * such a path. The choice runs in a fixed order: an explicit output is returned as it stands, then
 * a pattern is expanded, and otherwise the input's base name gets the extension. Both steps report
 * failure through *error.
 */
#include "tools/vssenc/output/output_names.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "tools/vssenc/common/paths.h"

namespace vssenc {
namespace {

bool EndsWithExtension(const std::string& name, const std::string& extension)
{
    // The strict size test means a name that is nothing but ".ogg" does not count as having the
    // extension.
    const std::string suffix = "." + extension;
    return name.size() > suffix.size() &&
           ::strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0;
}

}  // namespace

std::optional<std::string> OutputPathFor(const std::string& input, const PatternFields& fields,
                                         const NamingOptions& options, const std::string& extension,
                                         std::string* error)
{
    if (!options.output.empty())
        return options.output;
    if (!options.pattern.empty()) {
        if (options.pattern[0] == '/' && !options.outputDir.empty()) {
            *error = "the name pattern '" + options.pattern +
                     "' is an absolute path, so --output-dir would not apply; give the pattern relative "
                     "to the folder, or leave out --output-dir";
            return std::nullopt;
        }
        // The pattern's own extension (in its own spelling) stays outside the
        // expansion, so that the name before it is checked as one from tags.
        std::string pattern = options.pattern;
        std::string suffix = "." + extension;
        // With the extension "ogg", "mix.OGG" splits into "mix" and ".OGG"; "dir/.ogg" stays whole
        // and gets a second ".ogg", since cutting it would leave an empty last name.
        if (EndsWithExtension(pattern, extension) && pattern[pattern.size() - suffix.size() - 1] != '/') {
            suffix = pattern.substr(pattern.size() - suffix.size());
            pattern.resize(pattern.size() - suffix.size());
        }
        std::optional<std::string> name = ExpandPattern(pattern, fields, options.rule, suffix.size(), error);
        if (!name)
            return std::nullopt;
        return InFolder(options.outputDir, *name + suffix);
    }
    const std::string base = InputBaseName(input) + "." + extension;
    if (!options.outputDir.empty())
        return InFolder(options.outputDir, base);
    const size_t slash = input.rfind('/');
    return slash == std::string::npos ? base : input.substr(0, slash + 1) + base;
}

bool MakeParentFolders(const std::string& path, std::string* error)
{
    // Starting at 1 skips the root slash: "/a/b/c.ogg" tries "/a", then "/a/b", and never the
    // file's own name.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (folder.empty() || folder.back() == '/')
            continue;  // "a//b"
        if (::mkdir(folder.c_str(), 0777) == 0)
            continue;
        // Saved because the stat below may overwrite errno.
        const int why = errno;
        struct stat st {};
        // EEXIST is the normal result for a folder already there; stat follows links, so a symlink
        // to a folder passes too.
        if (why == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        *error = "cannot make the folder " + folder + ": " +
                 (why == EEXIST ? std::string("a file of that name is in the way") : std::strerror(why));
        return false;
    }
    return true;
}

}  // namespace vssenc
