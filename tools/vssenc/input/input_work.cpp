#include "tools/vssenc/input/input_work.h"

#include <sndfile.h>
#include <sys/stat.h>

namespace vssenc {

uint64_t InputWork(const std::string& path, const RawFormat* raw)
{
    // Only regular files are looked at: reading the header of a pipe (-, or a
    // named one) would take bytes the encode needs.
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    if (raw != nullptr) {
        const int bytes = raw->bits / 8;
        return bytes > 0 ? static_cast<uint64_t>(st.st_size) / static_cast<uint64_t>(bytes) : 0;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return 0;
    sf_close(file);
    if (info.frames <= 0 || info.frames == SF_COUNT_MAX || info.channels <= 0)
        return 0;
    return static_cast<uint64_t>(info.frames) * static_cast<uint64_t>(info.channels);
}

std::vector<uint64_t> BatchWork(const std::vector<std::string>& inputs, const RawFormat* raw)
{
    std::vector<uint64_t> work(inputs.size(), 0);
    if (inputs.size() > 1)
        for (size_t i = 0; i < inputs.size(); ++i)
            work[i] = InputWork(inputs[i], raw);
    return work;
}

}  // namespace vssenc
