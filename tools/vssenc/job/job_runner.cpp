#include "tools/vssenc/job/job_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "tools/vssenc/common/stop_signal.h"

namespace vssenc {
namespace {

// The workers' places: a job takes one to start and gives it back when it
// ends or when the rest of it only waits on the disk.
class WorkerSlots {
public:
    explicit WorkerSlots(size_t count) : free_(count) {}

    void Take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }

    void Give()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++free_;
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    size_t free_;
};

// The places this thread's job holds (null: none).
thread_local WorkerSlots* heldSlot = nullptr;

}  // namespace

void ReleaseWorkerSlot()
{
    if (WorkerSlots* slots = heldSlot) {
        heldSlot = nullptr;
        slots->Give();
    }
}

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
    for (JobResult& r : results)
        r.status = JobStatus::Skipped;
    const size_t workers = WorkerCount(count, threads);
    if (count <= 1) {
        if (count == 1 && !StopRequested())
            results[order[0]] = job(order[0]);
        return results;
    }
    // Twice as many threads as places: while a job waits on its sync,
    // another thread runs the next job in the place it gave up.
    WorkerSlots slots(workers);
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (;;) {
            slots.Take();
            heldSlot = &slots;
            const size_t position = next.fetch_add(1);
            if (position >= count || StopRequested()) {
                ReleaseWorkerSlot();
                return;
            }
            const size_t index = order[position];
            results[index] = job(index);
            ReleaseWorkerSlot();
        }
    };
    const size_t threadCount = std::min(count, 2 * workers);
    std::vector<std::thread> pool;
    pool.reserve(threadCount);
    for (size_t i = 0; i < threadCount; ++i)
        pool.emplace_back(worker);
    for (std::thread& t : pool)
        t.join();
    return results;
}

}  // namespace vssenc
