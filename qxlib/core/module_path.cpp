// Where a module lives: the full path of the calling module, optionally moved
// to another directory by the host (tests and command-line hosts use this to
// choose where a plug-in's settings file lies).
#include <cstring>
#include <mutex>
#include <string>

#include "host/qxlib_core.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
constexpr char PathSeparator = '\\';
#else
constexpr char PathSeparator = '/';
#endif

std::mutex overrideMutex;
std::string directoryOverride;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Full path of the module that contains `address`; "" when unknown.
std::string ModuleOf(const void* address)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    // The flags make Windows take the pointer as an address inside the module instead of a name,
    // and leave the module's reference count alone, so no FreeLibrary is due.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return {};
    std::string path(32768, '\0');
    DWORD n = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut, so it counts as unknown.
    if (n == 0 || n >= path.size())
        return {};
    path.resize(n);
    return path;
#else
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] != 0) {
        char resolved[PATH_MAX];
        if (realpath(info.dli_fname, resolved) != nullptr)
            return resolved;
    }
    // The main program: dladdr may report only its name.
    char self[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    return std::string(self, static_cast<size_t>(n));
#endif
}

std::string FileNamePart(const std::string& path)
{
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    return path.substr(i);
}

uint32_t CopyOut(const std::string& path, char* buffer, uint32_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    // The terminator needs room too: a path of 10 characters needs a capacity of 11. A path that
    // does not fit gives an empty buffer and 0, not a cut path.
    if (path.empty() || path.size() >= capacity) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<uint32_t>(path.size());
}

}  // namespace

extern "C" {

#if defined(__GNUC__)
// Inlining would make the return address that of an outer function, possibly in another module.
__attribute__((noinline))
#endif
uint32_t
CoreGetModulePath(char* buffer, uint32_t capacity)
{
    // The return address lies in the code that made the call, which identifies the calling module
    // without a handle. A wrapper in another module would therefore get its own path.
    std::string path = ModuleOf(__builtin_extract_return_addr(__builtin_return_address(0)));
    {
        std::lock_guard<std::mutex> hold(overrideMutex);
        if (!directoryOverride.empty() && !path.empty()) {
            std::string dir = directoryOverride;
            if (!IsSeparator(dir.back()))
                dir += PathSeparator;
            // With the override "/tmp/x", the module "/opt/a.so" is reported as "/tmp/x/a.so".
            path = dir + FileNamePart(path);
        }
    }
    return CopyOut(path, buffer, capacity);
}

// Returns the index just past the last separator: 5 for "/opt/a.so", 0 for a null path or one
// without a separator, and the full length when the path ends in a separator.
uint32_t CoreGetFileNameOffset(const char* path, int* offset, uint32_t /*flags*/)
{
    uint32_t at = 0;
    if (path != nullptr) {
        for (uint32_t i = 0; path[i] != 0; ++i) {
#if defined(_WIN32)
            // A Shift-JIS trail byte may be 0x5C ('\\'): skip whole characters.
            if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && path[i + 1] != 0) {
                ++i;
                continue;
            }
#endif
            if (IsSeparator(path[i]))
                at = i + 1;
        }
    }
    if (offset != nullptr)
        *offset = static_cast<int>(at);
    return at;
}

void CoreSetModuleDirectory(const char* directory)
{
    std::lock_guard<std::mutex> hold(overrideMutex);
    directoryOverride = directory != nullptr ? directory : "";
}
}
