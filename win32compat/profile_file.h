// Opening a settings (private-profile) file for reading, for the POSIX side:
// the private-profile stand-in and vssenc share it. Only a regular file (after
// symbolic links) of at most ProfileFileMaxBytes is opened: a device would
// give bytes without end (/dev/zero), a FIFO with no writer would block the
// open, and the format has no use for more (Windows 9x's profile functions
// stopped at 64 KiB too).
#pragma once

#include <cstdint>
#include <string>

constexpr int64_t ProfileFileMaxBytes = 64 * 1024;

// A descriptor for reading, or -1 with errno: EINVAL for anything but a
// regular file, EFBIG for one larger than ProfileFileMaxBytes, else the
// error of stat or open.
int OpenProfileFile(const char* path);

// What keeps OpenProfileFile from opening path ("" when it opens), as a
// message: not a regular file, too large, or the system's error text.
std::string ProfileFileProblem(const char* path);
