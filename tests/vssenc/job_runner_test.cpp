// vssenc's batch scheduling: how many workers a batch gets, which files start
// first, and that the results still come back in the order of the inputs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tools/vssenc/job/job_runner.h"

namespace {

using vssenc::JobResult;
using vssenc::JobStatus;

// Covers no jobs, no threads, fewer files than threads, and both sides of the point where extra
// workers stop.
TEST(JobRunner, WorkerCountGivesEachFileAWorkerWhenTheBatchIsBarelyLarger)
{
    struct Case {
        size_t jobs;
        int threads;
        size_t workers;
    };
    // The rows fit a ceiling of the thread count plus a quarter of it, rounded down: on 15 threads
    // that is 15 + 3, so 18 files get 18 workers while 19 fall back to 15. Zero threads still
    // gives one worker.
    const Case cases[] = {
        {0, 4, 0},   {1, 1, 1},   {1, 15, 1},  {2, 1, 1},    {3, 0, 1},    {4, 4, 4},
        {5, 4, 5},   {6, 4, 4},   {8, 8, 8},   {10, 8, 10},  {11, 8, 8},   {15, 15, 15},
        {16, 15, 16}, {18, 15, 18}, {19, 15, 15}, {100, 4, 4}, {3, 16, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vssenc::WorkerCount(c.jobs, c.threads), c.workers) << c.jobs << " jobs on " << c.threads;
}

TEST(JobRunner, StartOrderIsLongestFirstAndStableForEqualWork)
{
    struct Case {
        std::vector<uint64_t> work;
        // Indices into work, not amounts of work; for {10, 30, 20, 30, 0} the two 30s keep their
        // input order, 1 before 3.
        std::vector<size_t> order;
    };
    const Case cases[] = {
        {{}, {}},
        {{7}, {0}},
        {{10, 30, 20, 30, 0}, {1, 3, 2, 0, 4}},
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 2, 3, 4}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vssenc::StartOrder(c.work), c.order);
}

TEST(JobRunner, OneWorkerRunsTheLongestFirstAndResultsKeepTheInputOrder)
{
    const std::vector<uint64_t> work{100, 900, 0, 500};
    // Filled from inside the job without a lock, which is sound only because a single worker runs
    // one job at a time.
    std::vector<size_t> started;
    const std::vector<JobResult> results = vssenc::RunJobs(work, 1, [&](size_t index) {
        started.push_back(index);
        JobResult r;
        r.status = index == 2 ? JobStatus::Failed : JobStatus::Encoded;
        r.output = "out" + std::to_string(index);
        return r;
    });
    EXPECT_EQ(started, (std::vector<size_t>{1, 3, 0, 2}));
    ASSERT_EQ(results.size(), 4u);
    // Each job writes its own index into its output, so results stored in start order would show
    // here: slot 0 would hold "out1".
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].output, "out" + std::to_string(i));
        EXPECT_EQ(results[i].status, i == 2 ? JobStatus::Failed : JobStatus::Encoded);
    }
}

TEST(JobRunner, FiveFilesOnFourThreadsRunAllAtOnce)
{
    // Each job waits until all five run (or gives up after a while), so a
    // pool of four would show a peak of four.
    std::mutex mutex;
    std::condition_variable changed;
    size_t running = 0, peak = 0;
    const std::vector<JobResult> results = vssenc::RunJobs(std::vector<uint64_t>(5, 1000), 4, [&](size_t) {
        std::unique_lock<std::mutex> lock(mutex);
        peak = std::max(peak, ++running);
        // Several jobs can be waiting on the same condition, so all of them are woken to check it
        // again.
        changed.notify_all();
        // Waiting releases the mutex, which lets the other jobs enter and be counted; the time
        // limit keeps the test from hanging.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return running == 5; });
        JobResult r;
        r.status = JobStatus::Encoded;
        return r;
    });
    EXPECT_EQ(peak, 5u);
    for (const JobResult& r : results)
        EXPECT_EQ(r.status, JobStatus::Encoded);
}

TEST(JobRunner, AJobWaitingOnTheDiskLetsTheNextOneStartInItsPlace)
{
    // One place. Job 0 gives it up and waits (up to 5 s) for job 1 to start
    // beside it. Jobs 1 and 2 keep theirs and look for a second job holding a
    // place meanwhile, which must never happen.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> started;
    size_t holding = 0, peakHolding = 0;
    bool overlapped = false;
    const std::vector<JobResult> results = vssenc::RunJobs({300, 200, 100}, 1, [&](size_t index) {
        std::unique_lock<std::mutex> lock(mutex);
        started.push_back(index);
        peakHolding = std::max(peakHolding, ++holding);
        changed.notify_all();
        if (index == 0) {
            --holding;
            vssenc::ReleaseWorkerSlot();
            vssenc::ReleaseWorkerSlot();  // a second call gives nothing more
            overlapped = changed.wait_for(lock, std::chrono::seconds(5), [&] { return started.size() >= 2; });
        } else {
            changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return holding > 1; });
            --holding;
        }
        JobResult r;
        r.status = JobStatus::Encoded;
        return r;
    });
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(peakHolding, 1u);
    EXPECT_EQ(started, (std::vector<size_t>{0, 1, 2}));
    for (const JobResult& r : results)
        EXPECT_EQ(r.status, JobStatus::Encoded);
}

}  // namespace
