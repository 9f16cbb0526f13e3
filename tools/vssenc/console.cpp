#include "tools/vssenc/console.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

#include "win32compat/write_all.h"

namespace vssenc {
namespace {

std::mutex consoleMutex;
size_t statusWidth = 0;  // characters of the status line now shown

// Console output is best effort: a failed write is not reported.
void WriteText(const std::string& text)
{
    ::WriteAll(STDERR_FILENO, text.data(), text.size());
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
    WriteText(ClearSequence() + "vssenc: " + text + "\n");
}

void PrintLine(const std::string& text)
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteText(ClearSequence() + text + "\n");
}

void ShowStatus(const std::string& text)
{
    if (!ConsoleIsTerminal())
        return;
    std::lock_guard<std::mutex> hold(consoleMutex);
    statusWidth = text.size() + 1;
    WriteText("\r" + text + "\033[K");
}

void ClearStatus()
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteText(ClearSequence());
}

}  // namespace vssenc
