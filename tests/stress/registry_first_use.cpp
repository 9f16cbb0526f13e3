// The host framework's object registry used for the first time by several
// threads of a fresh process (one process per run, so that no earlier call has
// set the registry up), in one of two shapes:
//   together     eight threads make their first call at the same moment;
//   after-first  one thread makes the first call, then seven others make theirs,
//                having waited for it only through a relaxed flag, which orders
//                nothing between the threads.
// Each thread registers objects and interfaces of its own and reads its objects
// back; the main thread then checks every entry and removes them all. Under
// ThreadSanitizer an access to the registry that the registry's own locking
// does not order is reported (and the process exits nonzero). The tsan preset
// also runs both shapes against a copy of QXLibCore built without
// instrumentation: there the sanitizer sees only the lock calls it intercepts,
// so the registry must not rely on anything else, such as the guard of a
// function-local static, to publish its tables.
//
// Usage: registry_first_use together|after-first
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "host/qxlib_core.h"

namespace {

constexpr int Threads = 8;
constexpr int ObjectsPerThread = 64;

struct ThreadObjects {
    std::array<char, ObjectsPerThread> objects{};
    uint32_t fourcc = 0;
};

std::atomic<bool> go{false};
std::atomic<bool> firstDone{false};
std::atomic<int> failures{0};

void Wait(const std::atomic<bool>& flag)
{
    while (!flag.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

void UseRegistry(ThreadObjects& mine)
{
    for (char& object : mine.objects) {
        CoreRegisterObject(&object, mine.fourcc);
        CoreAddInterface(&object, nullptr, mine.fourcc, 1);
    }
    for (const char& object : mine.objects) {
        if (CoreGetObjectFourCC(&object) != mine.fourcc)
            failures.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool together = argc == 2 && std::strcmp(argv[1], "together") == 0;
    const bool afterFirst = argc == 2 && std::strcmp(argv[1], "after-first") == 0;
    if (!together && !afterFirst) {
        std::fprintf(stderr, "usage: registry_first_use together|after-first\n");
        return 2;
    }

    std::vector<ThreadObjects> all(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        all[i].fourcc = 0x54535400u + static_cast<uint32_t>(i) + 1;  // 'TST' and the thread's number
        threads.emplace_back([&all, i, afterFirst] {
            Wait(go);
            if (afterFirst && i != 0)
                Wait(firstDone);
            UseRegistry(all[i]);
            if (i == 0)
                firstDone.store(true, std::memory_order_relaxed);
        });
    }
    go.store(true, std::memory_order_relaxed);
    for (std::thread& thread : threads)
        thread.join();

    for (const ThreadObjects& mine : all) {
        for (const char& object : mine.objects) {
            if (CoreGetObjectFourCC(&object) != mine.fourcc)
                failures.fetch_add(1, std::memory_order_relaxed);
            CoreDeleteInterface(const_cast<char*>(&object));
            CoreUnregisterObject(&object);
            if (CoreGetObjectFourCC(&object) != 0)
                failures.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (failures.load() != 0) {
        std::fprintf(stderr, "%d registry entries read back wrong\n", failures.load());
        return 1;
    }
    return 0;
}
