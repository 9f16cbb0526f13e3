/*
 * Tallies the per-file results in one pass, then derives the summary line and the exit status from
 * the tally. A closed output pipe overrides both.
 */
#include "tools/vssenc/job/batch_outcome.h"

#include "tools/vssenc/common/console.h"

namespace vssenc {

BatchOutcome OutcomeOf(const std::vector<JobResult>& results, const std::vector<std::string>& inputs,
                       int stopSignal, bool quiet)
{
    BatchOutcome outcome;
    size_t encoded = 0;
    std::string failed, kept;
    for (size_t i = 0; i < results.size(); ++i) {
        switch (results[i].status) {
        case JobStatus::Encoded:
            ++encoded;
            break;
        // A failure is named by its input, a kept file by the output that already existed.
        case JobStatus::Failed:
            failed += (failed.empty() ? "" : ", ") + QuotedName(inputs[i]);
            break;
        case JobStatus::Kept:
            kept += (kept.empty() ? "" : ", ") + QuotedName(results[i].output);
            break;
        case JobStatus::ReaderGone:
            outcome.readerGone = true;
            break;
        // Not listed by name, but missing from the encoded count, which is enough to make the exit
        // status 1 when no signal is given.
        case JobStatus::Stopped:
        case JobStatus::Skipped:
            break;
        }
    }
    // The end of a pipeline: nothing more to say.
    if (outcome.readerGone)
        return outcome;
    const bool stopped = stopSignal != 0;
    if (results.size() > 1) {
        outcome.summary =
            std::to_string(encoded) + " of " + std::to_string(results.size()) + " files encoded";
        if (!failed.empty())
            outcome.summary += "; failed: " + failed;
        if (!kept.empty())
            outcome.summary += "; existing outputs kept: " + kept;
        if (stopped)
            outcome.summary += "; stopped by signal";
        // Decided before quiet is applied, so quiet never hides a summary that reports a problem.
        outcome.summaryToError = !failed.empty() || !kept.empty() || stopped;
        if (!outcome.summaryToError && quiet)
            outcome.summary.clear();
    }
    // A signal takes precedence over failures: signal 2 gives 130 even if a file failed. Without
    // one, 2 of 3 encoded gives 1, and an empty batch gives 0.
    if (stopped)
        outcome.exitStatus = 128 + stopSignal;
    else
        outcome.exitStatus = encoded == results.size() ? 0 : 1;
    return outcome;
}

}  // namespace vssenc
