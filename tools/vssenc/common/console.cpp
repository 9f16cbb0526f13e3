#include "tools/vssenc/common/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

#include "win32compat/write_all.h"

namespace vssenc {
namespace {

constexpr int FallbackWidth = 80;

std::mutex consoleMutex;
size_t statusWidth = 0;  // characters of the status line now shown
std::atomic<bool> resized{true};

void OnResize(int)
{
    resized.store(true);
}

// The resize handler, installed once; restarted system calls keep reads going.
void InstallResizeHandler()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = OnResize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGWINCH, &action, nullptr) == 0;
    }();
    (void)installed;
}

// Cuts UTF-8 text to `columns` characters (a character per code point).
std::string CutToColumns(const std::string& text, size_t columns)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count == columns)
            return text.substr(0, i);
        ++count;
    }
    return text;
}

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

int ConsoleWidth()
{
    InstallResizeHandler();
    static std::atomic<int> width{FallbackWidth};
    if (resized.exchange(false)) {
        struct winsize size {};
        width.store(::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                                      : FallbackWidth);
    }
    return width.load();
}

bool ConsoleResized()
{
    InstallResizeHandler();
    return resized.load();
}

void ShowStatus(const std::string& text)
{
    if (!ConsoleIsTerminal())
        return;
    // One column stays free: a line that fills the last column wraps on many terminals.
    const std::string line = CutToColumns(text, static_cast<size_t>(std::max(1, ConsoleWidth() - 1)));
    std::lock_guard<std::mutex> hold(consoleMutex);
    statusWidth = line.size() + 1;
    WriteText("\r" + line + "\033[K");
}

void ClearStatus()
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteText(ClearSequence());
}

}  // namespace vssenc
