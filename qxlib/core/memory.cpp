// Host memory: blocks shared between the host and its plug-ins.
#include <atomic>
#include <cstdlib>

#include "host/qxlib_core.h"

namespace {
// Remaining successful allocations; negative = unlimited.
std::atomic<int32_t> allocationsLeft{-1};
// Blocks handed out and not yet released.
std::atomic<uint32_t> liveBlocks{0};

bool TakeAllocation()
{
    int32_t left = allocationsLeft.load();
    while (left >= 0) {
        if (left == 0)
            return false;
        if (allocationsLeft.compare_exchange_weak(left, left - 1))
            return true;
    }
    return true;
}
}  // namespace

extern "C" {

void* CoreAlloc(uint32_t /*kind*/, uint32_t size)
{
    if (!TakeAllocation())
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        ++liveBlocks;
    return block;
}

void CoreFree(void* block)
{
    if (block == nullptr)
        return;
    std::free(block);
    --liveBlocks;
}

uint32_t CoreGetLiveBlocks(void)
{
    return liveBlocks.load();
}

void CoreSetAllocLimit(int32_t allowed)
{
    allocationsLeft.store(allowed < 0 ? -1 : allowed);
}
}
