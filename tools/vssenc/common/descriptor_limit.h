// The process's limit on open descriptors: a batch keeps its probed inputs
// open, and an album keeps every file open until it is measured.
#pragma once

#include <cstdint>
#include <optional>

namespace vssenc {

// Raises the soft limit toward `wanted`, as far as the hard limit allows, and
// returns the soft limit then in force; none when the limit cannot be read.
std::optional<uint64_t> RaiseDescriptorLimit(uint64_t wanted);

}  // namespace vssenc
