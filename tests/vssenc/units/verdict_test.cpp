// What a batch comes to: its summary line and the process's exit status as
// --help states them, from the results of its files.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tools/vssenc/job/batch_outcome.h"

namespace vssenc {
namespace {

TEST(BatchOutcome, SummaryAndExitStatusFollowFromTheResults)
{
    using S = JobStatus;
    struct Case {
        const char* what;
        std::vector<JobStatus> results;  // input i is "in<i>", its output "out<i>"
        int stopSignal;
        bool quiet;
        int exitStatus;
        bool readerGone;
        std::string summary;
        bool toError;
    };
    const Case cases[] = {
        {"one file encoded: no summary", {S::Encoded}, 0, false, 0, false, "", false},
        {"one file failed", {S::Failed}, 0, false, 1, false, "", false},
        {"one existing output kept", {S::Kept}, 0, false, 1, false, "", false},
        {"one file stopped by SIGINT", {S::Stopped}, SIGINT, false, 128 + SIGINT, false, "", false},
        {"all encoded", {S::Encoded, S::Encoded}, 0, false, 0, false, "2 of 2 files encoded", false},
        {"all encoded, quiet", {S::Encoded, S::Encoded}, 0, true, 0, false, "", false},
        {"one of three failed",
         {S::Encoded, S::Failed, S::Failed},
         0,
         true,
         1,
         false,
         "1 of 3 files encoded; failed: in1, in2",
         true},
        {"kept outputs are named by their output",
         {S::Kept, S::Encoded, S::Failed},
         0,
         false,
         1,
         false,
         "1 of 3 files encoded; failed: in2; existing outputs kept: out0",
         true},
        {"stopped by SIGTERM, the rest skipped",
         {S::Encoded, S::Stopped, S::Skipped},
         SIGTERM,
         true,
         128 + SIGTERM,
         false,
         "1 of 3 files encoded; stopped by signal",
         true},
        {"a stop after every file was encoded still ends by the signal",
         {S::Encoded, S::Encoded},
         SIGHUP,
         false,
         128 + SIGHUP,
         false,
         "2 of 2 files encoded; stopped by signal",
         true},
        {"the output pipe's reader went away: silent, whatever else happened",
         {S::Failed, S::ReaderGone},
         SIGINT,
         false,
         0,
         true,
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<JobResult> results;
        std::vector<std::string> inputs;
        for (size_t i = 0; i < c.results.size(); ++i) {
            JobResult r;
            r.status = c.results[i];
            r.output = "out" + std::to_string(i);
            results.push_back(r);
            inputs.push_back("in" + std::to_string(i));
        }
        const BatchOutcome outcome = OutcomeOf(results, inputs, c.stopSignal, c.quiet);
        EXPECT_EQ(outcome.readerGone, c.readerGone);
        if (!c.readerGone) {
            EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        }
        EXPECT_EQ(outcome.summary, c.summary);
        EXPECT_EQ(outcome.summaryToError, c.toError);
    }
}

}  // namespace
}  // namespace vssenc
