// Runs one job per input on a pool of threads; each job has its own encoder
// object, and one failing job does not stop the others. A stop request skips
// the jobs not yet started.
//
// The longest jobs start first, so the batch does not end with one long file
// running alone; and a batch only a little larger than the pool gets one
// worker per job, since a second round of a few files would leave most
// workers idle while they run.
//
// A job's last step, the sync of its output, only waits on the disk: there
// the job gives up its place (ReleaseWorkerSlot) and the next job starts on
// another thread, so the sync overlaps the next encode while no more jobs
// than workers use a processor at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/vssenc/job/encode_job.h"

namespace vssenc {

// Workers for jobs on threads: one per job when jobs are at most 1.25 times
// threads, else threads (never more than jobs). threads < 1 counts as 1.
size_t WorkerCount(size_t jobs, int threads);

// The order jobs start in: largest work first; equal work in input order.
std::vector<size_t> StartOrder(const std::vector<uint64_t>& work);

// Runs job(i) for every index of work, work[i] being an estimate of job i's
// cost (0 when unknown). Results in the order of the inputs.
std::vector<JobResult> RunJobs(const std::vector<uint64_t>& work, int threads,
                               const std::function<JobResult(size_t index)>& job);

// Called by a job of RunJobs whose remaining work waits on the disk: its
// worker's place goes to the next job. Does nothing on a thread that holds no
// place (outside RunJobs, or a second call).
void ReleaseWorkerSlot();

}  // namespace vssenc
