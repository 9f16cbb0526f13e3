#include "tools/vssenc/common/stop_signal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace vssenc {
namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

// Written by the handler, read by nobody: poll sees it readable from then on.
int wakePipe[2] = {-1, -1};

// Every signal whose default action ends the process and that may be caught.
// SIGPIPE and SIGXFSZ are ignored instead: a closed pipe or an exceeded file
// size limit shows as a write error (EPIPE, EFBIG).
constexpr int StopSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                               SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};

// The temporary files a second signal removes: fixed storage, so the handler
// touches no allocator.
constexpr int TemporarySlots = 64;
struct TemporarySlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
TemporarySlot temporaries[TemporarySlots];
std::mutex temporariesMutex;  // between threads that register; never taken by the handler
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the slots");

void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    if (stopSignal.compare_exchange_strong(none, signal)) {
        if (wakePipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
        }
        errno = savedErrno;
        return;
    }
    // A second request: the user wants out now.
    for (TemporarySlot& slot : temporaries)
        if (slot.used.load())
            ::unlink(slot.path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void InstallStopHandlers()
{
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigfillset(&action.sa_mask);
    // No SA_RESTART: a read that waits on a pipe returns EINTR at the signal.
    action.sa_flags = 0;
    for (int signal : StopSignals) {
        // A signal ignored at start (nohup, a background job's SIGINT) stays ignored.
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested()
{
    return stopSignal.load() != 0;
}

int StopSignal()
{
    return stopSignal.load();
}

int StopWakeDescriptor()
{
    return wakePipe[0];
}

int RegisterTemporary(const char* path)
{
    if (std::strlen(path) >= PATH_MAX)
        return -1;
    std::lock_guard<std::mutex> hold(temporariesMutex);
    for (int i = 0; i < TemporarySlots; ++i) {
        TemporarySlot& slot = temporaries[i];
        if (!slot.used.load()) {
            std::strcpy(slot.path, path);
            slot.used.store(true);
            return i;
        }
    }
    return -1;
}

void ReleaseTemporary(int slot)
{
    if (slot < 0 || slot >= TemporarySlots)
        return;
    std::lock_guard<std::mutex> hold(temporariesMutex);
    temporaries[slot].used.store(false);
}

}  // namespace vssenc
