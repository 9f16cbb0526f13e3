// Standard error as the program's console: whole lines written atomically from
// any thread, and one status line (the progress bar) that other lines clear.
#pragma once

#include <string>

namespace vssenc {

// Whether standard error is a terminal (a status line can be drawn).
bool ConsoleIsTerminal();

// A file name or tag as the console shows it: unchanged when every character
// is printable, else quoted as GNU ls's shell-escape style does, so that no
// control character reaches the terminal and the name can be pasted into a
// shell: "a\033[31mb" shows as 'a'$'\033''[31mb'. Control characters, DEL,
// the C1 controls and bytes that are no UTF-8 count as not printable.
std::string QuotedName(const std::string& name);

// PrintError, PrintLine and ShowStatus show any control character left in
// their text (other than the line breaks of PrintError and PrintLine) as
// $'\ooo', so that nothing printed can steer the terminal.

// "vssenc: " + text, as one line.
void PrintError(const std::string& text);
// text as one line.
void PrintLine(const std::string& text);
// Columns of the terminal on standard error (80 when unknown). After a resize
// (SIGWINCH) the next call reads the new width.
int ConsoleWidth();
// Whether the terminal was resized since the last ConsoleWidth().
bool ConsoleResized();

// Flushes standard output and tells whether everything written to it arrived,
// as GNU tools' close_stdout checks at exit: a full disk fails, and so does
// a reader that went away (*readerGone set, for a silent SIGPIPE ending).
// A failure other than a closed pipe is reported on the console.
bool StandardOutputComplete(bool* readerGone);

// Replaces the status line (terminals only; ignored otherwise). A line wider
// than the terminal is cut, so it never wraps. A dumb terminal (TERM unset,
// empty or "dumb") and NO_COLOR get no escape sequences: spaces erase what a
// shorter line leaves.
void ShowStatus(const std::string& text);
// Removes the status line, if one is shown.
void ClearStatus();

}  // namespace vssenc
