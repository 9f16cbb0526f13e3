/*
 * Calls write until no bytes remain, moving pointer and count together; a zero size succeeds
 * without a call.
 */
#include "win32compat/write_all.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return sets no errno, so the caller would see a stale one.
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
