#include "tools/vssenc/console.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace vssenc {
namespace {

std::mutex consoleMutex;
size_t statusWidth = 0;  // characters of the status line now shown

void WriteAll(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Caller holds consoleMutex.
std::string ClearSequence()
{
    if (statusWidth == 0)
        return {};
    statusWidth = 0;
    return "\r\033[K";
}

}  // namespace

bool ConsoleIsTerminal()
{
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

void PrintError(const std::string& text)
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteAll(ClearSequence() + "vssenc: " + text + "\n");
}

void PrintLine(const std::string& text)
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteAll(ClearSequence() + text + "\n");
}

void ShowStatus(const std::string& text)
{
    if (!ConsoleIsTerminal())
        return;
    std::lock_guard<std::mutex> hold(consoleMutex);
    statusWidth = text.size() + 1;
    WriteAll("\r" + text + "\033[K");
}

void ClearStatus()
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteAll(ClearSequence());
}

}  // namespace vssenc
