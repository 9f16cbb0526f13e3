// How much encoding an input asks for, read from its header before the batch
// starts, so that the job runner can start the longest files first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vssenc/input/sndfile_source.h"

namespace vssenc {

// Samples to encode (frames times channels); 0 when the header does not say
// (standard input, a pipe, an unreadable file: those fail or run in their turn).
uint64_t InputWork(const std::string& path, const RawFormat* raw);

// InputWork of each input; all 0 for a single input (nothing to order).
std::vector<uint64_t> BatchWork(const std::vector<std::string>& inputs, const RawFormat* raw);

}  // namespace vssenc
