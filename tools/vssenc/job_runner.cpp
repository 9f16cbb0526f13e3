/*
 * Worker threads draw indexes from one shared atomic counter and write each result into the slot
 * of that index, so results keep input order whichever job finishes first. With one worker, the
 * loop runs on the calling thread instead.
 */
#include "tools/vssenc/job_runner.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "tools/vssenc/stop_signal.h"

namespace vssenc {

std::vector<JobResult> RunJobs(size_t count, int threads, const std::function<JobResult(size_t index)>& job)
{
    std::vector<JobResult> results(count);
    // Set before any worker starts, so a slot whose index is never run after a stop request still
    // reads as skipped.
    for (JobResult& r : results)
        r.status = JobStatus::Skipped;
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (;;) {
            const size_t index = next.fetch_add(1);
            if (index >= count || StopRequested())
                return;
            results[index] = job(index);
        }
    };
    const size_t workers = std::min(count, static_cast<size_t>(std::max(1, threads)));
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
