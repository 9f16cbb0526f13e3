#include "encoder/encode_threads.h"

#include <atomic>

namespace {
// A host may change the count on one thread while encodes start on others;
// each encode reads one value, and nothing else is ordered by it.
std::atomic<int> threadsInForce{MinEncodeThreads};
}  // namespace

int EncodeThreadsInForce()
{
    return threadsInForce.load(std::memory_order_relaxed);
}

int ExchangeEncodeThreads(int threads)
{
    return threadsInForce.exchange(threads, std::memory_order_relaxed);
}
