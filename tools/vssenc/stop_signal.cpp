/*
 * Records the first SIGINT or SIGTERM in a lock-free atomic that the handler sets and ordinary
 * code polls; 0 means no stop was requested.
 */
#include "tools/vssenc/stop_signal.h"

#include <atomic>
#include <csignal>

namespace vssenc {
namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void OnStopSignal(int signal)
{
    // Stores only over 0: SIGINT followed by SIGTERM leaves SIGINT as the recorded signal.
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads restart; the second signal takes its default course.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested()
{
    return stopSignal.load() != 0;
}

int StopSignal()
{
    return stopSignal.load();
}

}  // namespace vssenc
