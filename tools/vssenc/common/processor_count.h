// The processors this process may run on: those of its affinity mask, so a
// vssenc started under `taskset -c 0` (or in a container limited to some
// CPUs) counts one, not the machine's.
#pragma once

#include <cstddef>

namespace vssenc {

// The CPUs of the calling thread's affinity mask (at least 1); the machine's
// count where the mask cannot be read.
size_t AllowedProcessorCount();

}  // namespace vssenc
