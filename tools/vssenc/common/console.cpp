#include "tools/vssenc/common/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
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

// The length of the printable UTF-8 character at text[at], or 0 when the
// byte there starts no printable character (a control character, DEL, a C1
// control, or a byte that is no UTF-8).
size_t PrintableLength(const std::string& text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x20 || lead == 0x7F)
        return 0;
    if (lead < 0x80)
        return 1;
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    const uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < shortest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
        return 0;
    return length;
}

// One byte as shell-escape writes it inside $'...'.
std::string EscapedByte(unsigned char c)
{
    switch (c) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default: {
        const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                               static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
        return std::string(digits, sizeof digits);
    }
    }
}

// The text with each run of control characters (but line breaks) shown as
// $'...'; other bytes as they are.
std::string WithoutControls(const std::string& text)
{
    auto isControl = [&](size_t at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n')
            return false;
        // C1 controls arrive as UTF-8: 0xC2 0x80..0x9F.
        const bool c1 = c == 0xC2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[at + 1]) < 0xA0;
        return c < 0x20 || c == 0x7F || c1;
    };
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (!isControl(at)) {
            out += text[at++];
            continue;
        }
        out += "$'";
        while (at < text.size() && isControl(at)) {
            const size_t n = static_cast<unsigned char>(text[at]) == 0xC2 ? 2 : 1;
            for (size_t i = 0; i < n; ++i)
                out += EscapedByte(static_cast<unsigned char>(text[at + i]));
            at += n;
        }
        out += "'";
    }
    return out;
}

// Console output is best effort: a failed write is not reported.
void WriteText(const std::string& text)
{
    ::WriteAll(STDERR_FILENO, text.data(), text.size());
}

// Whether the terminal may be sent escape sequences: not a dumb one (TERM
// unset, empty or "dumb"), and not when NO_COLOR asks for plain output. On
// those the status line is drawn with a carriage return and spaces alone.
bool EscapesAllowed()
{
    static const bool allowed = [] {
        const char* term = std::getenv("TERM");
        const char* noColor = std::getenv("NO_COLOR");
        return term != nullptr && term[0] != 0 && std::strcmp(term, "dumb") != 0 &&
               (noColor == nullptr || noColor[0] == 0);
    }();
    return allowed;
}

// What erases the rest of a status line of `columns` columns that replaces
// one of `shown` columns.
std::string EraseAfter(size_t columns, size_t shown)
{
    if (EscapesAllowed())
        return "\033[K";
    return shown > columns ? std::string(shown - columns, ' ') : std::string();
}

// Caller holds consoleMutex.
std::string ClearSequence()
{
    if (statusWidth == 0)
        return {};
    const std::string erase = EscapesAllowed() ? "\r\033[K" : "\r" + EraseAfter(0, statusWidth) + "\r";
    statusWidth = 0;
    return erase;
}

size_t Columns(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

std::string QuotedName(const std::string& name)
{
    bool plain = true;
    for (size_t at = 0; at < name.size() && plain;) {
        const size_t n = PrintableLength(name, at);
        plain = n > 0;
        at += n;
    }
    if (plain)
        return name;
    // Printable runs go in '...', the others in $'...'; a quote is '\''.
    std::string out = "'";
    bool escaping = false;
    for (size_t at = 0; at < name.size();) {
        const size_t n = PrintableLength(name, at);
        if (n == 0) {
            if (!escaping)
                out += "'$'";
            escaping = true;
            out += EscapedByte(static_cast<unsigned char>(name[at++]));
            continue;
        }
        if (name[at] == '\'') {
            out += "'\\''";
        } else {
            if (escaping)
                out += "''";
            out.append(name, at, n);
        }
        escaping = false;
        at += n;
    }
    return out + "'";
}

bool ConsoleIsTerminal()
{
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

void PrintError(const std::string& text)
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteText(ClearSequence() + "vssenc: " + WithoutControls(text) + "\n");
}

void PrintLine(const std::string& text)
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteText(ClearSequence() + WithoutControls(text) + "\n");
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
    const std::string line =
        CutToColumns(WithoutControls(text), static_cast<size_t>(std::max(1, ConsoleWidth() - 1)));
    std::lock_guard<std::mutex> hold(consoleMutex);
    const size_t columns = Columns(line);
    const std::string erase = EraseAfter(columns, statusWidth);
    statusWidth = std::max<size_t>(columns, 1);
    WriteText("\r" + line + erase);
}

void ClearStatus()
{
    std::lock_guard<std::mutex> hold(consoleMutex);
    WriteText(ClearSequence());
}

bool StandardOutputComplete(bool* readerGone)
{
    *readerGone = false;
    errno = 0;
    // A write that failed before leaves its bytes in the buffer: this flush
    // tries them again and gets the reason anew.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return true;
    const int error = errno;
    if (error == EPIPE) {
        *readerGone = true;
        return false;
    }
    PrintError(std::string("standard output: write error") +
               (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return false;
}

}  // namespace vssenc
