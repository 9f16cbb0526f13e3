// How many threads each file's encode uses. Files are spread first (-j, the
// job runner's workers); a batch of fewer files than the processors the
// process may run on shares the spare ones among the files encoded at once,
// so one long file alone uses the whole machine.
#pragma once

#include <cstddef>
#include <string>

namespace vssenc {

struct BatchThreads {
    size_t filesAtOnce = 0;  // files encoding at the same time (the runner's workers)
    int perFile = 1;         // threads of each file's encode
    bool asked = false;      // perFile is the command line's --threads
};

// The threads of a batch of `inputs` inputs, `toEncode` of them to encode, on
// a runner of `jobs` threads (-j, or one per processor) with `processors`
// processors allowed. `requested` > 0 (--threads) is taken as it is; else
// processors / filesAtOnce when the batch has fewer files to encode than
// processors, and 1 otherwise; always 1 to maxPerFile. filesAtOnce counts the
// runner's workers, not its threads: a job whose output waits on its sync has
// given up its worker and no longer uses a processor.
BatchThreads PlanBatchThreads(size_t processors, size_t inputs, size_t toEncode, int jobs, int requested,
                              int maxPerFile);

// For -v: "encode threads: 4 a file, 2 files at once, 8 processors allowed".
// inForce is what the module took (1 for a module that encodes on one thread
// only).
std::string DescribeBatchThreads(const BatchThreads& plan, int inForce, size_t processors);

}  // namespace vssenc
