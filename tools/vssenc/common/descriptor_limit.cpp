/*
 * Lifts the soft RLIMIT_NOFILE without ever lowering it, and sums a run's other descriptor needs.
 */
#include "tools/vssenc/common/descriptor_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace vssenc {

std::optional<uint64_t> RaiseDescriptorLimit(uint64_t wanted)
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    const auto target = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur < target) {
        struct rlimit raised = limit;
        raised.rlim_cur = std::min(target, limit.rlim_max);
        // Copied back only on success, so a refused raise returns the old soft limit.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t DescriptorsBesideInputs(size_t workers, size_t albumFiles)
{
    // 4 workers and 10 album files give 64 + 32 + 20 = 116.
    return 64 + 8 * static_cast<uint64_t>(workers) + 2 * static_cast<uint64_t>(albumFiles);
}

}  // namespace vssenc
