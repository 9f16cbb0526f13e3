#include "tools/vssenc/common/processor_count.h"

#include <cerrno>
#include <memory>
#include <sched.h>
#include <thread>

namespace vssenc {
namespace {

struct FreeMask {
    void operator()(cpu_set_t* mask) const { CPU_FREE(mask); }
};

}  // namespace

size_t AllowedProcessorCount()
{
    // A mask for many more CPUs than a cpu_set_t holds, doubled while the
    // kernel's own mask is larger (EINVAL).
    for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 2) {
        const std::unique_ptr<cpu_set_t, FreeMask> mask(CPU_ALLOC(cpus));
        if (mask == nullptr)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, mask.get());
        if (::sched_getaffinity(0, bytes, mask.get()) == 0) {
            const int count = CPU_COUNT_S(bytes, mask.get());
            return count > 0 ? static_cast<size_t>(count) : 1;
        }
        if (errno != EINVAL)
            break;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

}  // namespace vssenc
