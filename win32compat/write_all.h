// Writing a whole buffer to a file descriptor, for the POSIX side: the
// private-profile stand-in and vssenc share it.
#pragma once

#include <cstddef>

// Writes all `size` bytes, resuming after interruptions (EINTR) and short
// writes. False on failure, with errno set (EIO when write wrote nothing
// without an error).
bool WriteAll(int fd, const void* data, size_t size);
