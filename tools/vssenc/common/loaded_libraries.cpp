/*
 * Walks the loader's list of objects with dl_iterate_phdr, collecting matching paths in a Search
 * passed through the data pointer.
 */
#include "tools/vssenc/common/loaded_libraries.h"

#include <link.h>

namespace vssenc {
namespace {

struct Search {
    const std::string* prefix;
    std::vector<std::string> found;
};

int Visit(dl_phdr_info* info, size_t, void* data)
{
    Search& search = *static_cast<Search*>(data);
    // The main program is listed with an empty name.
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
        return 0;
    const std::string path = info->dlpi_name;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.compare(0, search.prefix->size(), *search.prefix) == 0)
        search.found.push_back(path);
    // A nonzero return would end the walk at this object.
    return 0;
}

}  // namespace

std::vector<std::string> LoadedLibraries(const std::string& prefix)
{
    Search search{&prefix, {}};
    dl_iterate_phdr(Visit, &search);
    return search.found;
}

}  // namespace vssenc
