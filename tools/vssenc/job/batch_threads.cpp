/*
 * Divides the allowed processors between files running side by side and threads within each file,
 * then words that plan for the user together with the thread count really in force.
 */
#include "tools/vssenc/job/batch_threads.h"

#include <algorithm>

#include "tools/vssenc/job/job_runner.h"

namespace vssenc {

BatchThreads PlanBatchThreads(size_t processors, size_t inputs, size_t toEncode, int jobs, int requested,
                              int maxPerFile)
{
    BatchThreads plan;
    // The runner's workers are counted over every input (those not written
    // end at once), but no more files than are encoded run at once.
    plan.filesAtOnce = std::min(WorkerCount(inputs, jobs), toEncode);
    // At least 1, since std::clamp below needs an upper bound no smaller than its lower one.
    const size_t ceiling = static_cast<size_t>(std::max(1, maxPerFile));
    if (requested > 0) {
        plan.perFile = static_cast<int>(std::min(static_cast<size_t>(requested), ceiling));
        plan.asked = true;
    } else if (plan.filesAtOnce > 0 && toEncode < processors) {
        // With 8 processors and 3 files at once each file gets 2 threads, the division rounding
        // down; the filesAtOnce test above prevents a division by zero.
        plan.perFile = static_cast<int>(std::clamp(processors / plan.filesAtOnce, size_t{1}, ceiling));
    }
    return plan;
}

std::string DescribeBatchThreads(const BatchThreads& plan, int inForce, size_t processors)
{
    std::string text = "encode threads: " + std::to_string(inForce) + " a file";
    // A count below the plan is explained first, even when --threads asked for it.
    if (inForce < plan.perFile)
        text += " (" + std::to_string(plan.perFile) + " asked; the plug-in takes no more)";
    else if (plan.asked)
        text += " (--threads)";
    return text + ", " + std::to_string(plan.filesAtOnce) + (plan.filesAtOnce == 1 ? " file" : " files") +
           " at once, " + std::to_string(processors) + (processors == 1 ? " processor" : " processors") +
           " allowed";
}

}  // namespace vssenc
