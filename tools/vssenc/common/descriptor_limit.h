// The process's limit on open descriptors: a batch keeps its probed inputs
// open, and an album keeps every file open until it is measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vssenc {

// Raises the soft limit toward `wanted`, as far as the hard limit allows, and
// returns the soft limit then in force; none when the limit cannot be read.
std::optional<uint64_t> RaiseDescriptorLimit(uint64_t wanted);

// The descriptors a run needs beside the inputs it keeps open: 64 for the
// process's own (standard streams, the plug-in, the libraries), 8 for each
// worker's encode (its input, output, temporary and scratch files, with
// room), and 2 for each album file waiting for the album's values (its
// scratch stream and its temporary output).
uint64_t DescriptorsBesideInputs(size_t workers, size_t albumFiles);

}  // namespace vssenc
