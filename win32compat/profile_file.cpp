#include "win32compat/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// 0 when st is a file that may be read, else the errno that says why not.
int Refusal(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    return st.st_size > ProfileFileMaxBytes ? EFBIG : 0;
}

}  // namespace

int OpenProfileFile(const char* path)
{
    // Checked before the open, which would wait for a FIFO's writer.
    struct stat st {};
    if (::stat(path, &st) != 0)
        return -1;
    if (const int refusal = Refusal(st)) {
        errno = refusal;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // The name may have been pointed elsewhere in between: the open file counts.
    const int refusal = ::fstat(fd, &st) != 0 ? errno : Refusal(st);
    if (refusal != 0) {
        ::close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

std::string ProfileFileProblem(const char* path)
{
    const int fd = OpenProfileFile(path);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == EINVAL)
        return "not a regular file (a device, a FIFO or a folder)";
    if (errno == EFBIG)
        return "larger than " + std::to_string(ProfileFileMaxBytes / 1024) + " KiB, more than a settings file holds";
    return std::strerror(errno);
}
