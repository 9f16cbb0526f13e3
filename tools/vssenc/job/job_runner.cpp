/*
 * Hands out jobs to threads through one shared counter that walks the start order. Each worker
 * takes the next position, runs that job and stores its result under the input's index, until the
 * list ends or a stop is requested.
 */
#include "tools/vssenc/job/job_runner.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

#include "tools/vssenc/common/stop_signal.h"

namespace vssenc {

size_t WorkerCount(size_t jobs, int threads)
{
    // With 8 threads, 10 jobs get 10 workers (40 <= 40), but 11 jobs get 8.
    const size_t pool = static_cast<size_t>(std::max(1, threads));
    // jobs <= 1.25 * pool, in integers.
    if (jobs * 4 <= pool * 5)
        return jobs;
    return std::min(jobs, pool);
}

std::vector<size_t> StartOrder(const std::vector<uint64_t>& work)
{
    std::vector<size_t> order(work.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return work[a] > work[b]; });
    return order;
}

std::vector<JobResult> RunJobs(const std::vector<uint64_t>& work, int threads,
                               const std::function<JobResult(size_t index)>& job)
{
    const size_t count = work.size();
    const std::vector<size_t> order = StartOrder(work);
    std::vector<JobResult> results(count);
    // Jobs never started because of a stop keep this status.
    for (JobResult& r : results)
        r.status = JobStatus::Skipped;
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (;;) {
            // fetch_add gives each position to one worker, so no two write the same result and
            // results needs no lock.
            const size_t position = next.fetch_add(1);
            if (position >= count || StopRequested())
                return;
            const size_t index = order[position];
            results[index] = job(index);
        }
    };
    const size_t workers = WorkerCount(count, threads);
    // A single worker runs on the calling thread.
    if (workers <= 1) {
        worker();
        return results;
    }
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (size_t i = 0; i < workers; ++i)
        pool.emplace_back(worker);
    for (std::thread& t : pool)
        t.join();
    return results;
}

}  // namespace vssenc
