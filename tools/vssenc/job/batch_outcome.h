// What a whole batch comes to: the summary line for the user and the
// process's exit status, from the results of its files alone.
#pragma once

#include <string>
#include <vector>

#include "tools/vssenc/job/encode_job.h"

namespace vssenc {

struct BatchOutcome {
    // 0 every file encoded; 1 a file failed, was skipped or its existing
    // output was kept; 128+N stopped by signal N.
    int exitStatus = 0;
    // The reader of the output pipe went away: the process ends by SIGPIPE,
    // silently, as a filter does at the end of a pipeline (exitStatus unused).
    bool readerGone = false;
    std::string summary;          // empty: nothing to say
    bool summaryToError = false;  // something went wrong: standard error, else standard output
};

// results[i] is the result of inputs[i]; stopSignal the signal that asked
// the batch to stop (0: none). A batch of one file has no summary line, and
// quiet leaves out the line of a batch that went well.
BatchOutcome OutcomeOf(const std::vector<JobResult>& results, const std::vector<std::string>& inputs,
                       int stopSignal, bool quiet);

}  // namespace vssenc
