// Runs one job per input on a pool of threads; each job has its own encoder
// object, and one failing job does not stop the others. A stop request skips
// the jobs not yet started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/vssenc/encode_job.h"

namespace vssenc {

// Results in the order of the inputs. threads < 1 counts as 1.
std::vector<JobResult> RunJobs(size_t count, int threads, const std::function<JobResult(size_t index)>& job);

}  // namespace vssenc
