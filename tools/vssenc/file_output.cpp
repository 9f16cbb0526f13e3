/*
 * Collects writes in a 1 MiB buffer and sends them to a descriptor. Open chooses among standard
 * output, an existing device or FIFO, and a temporary file beside the target; Commit flushes,
 * syncs, closes and renames, while Discard closes and unlinks. The first errno is kept in error_
 * and blocks later writes, seeks, flushes and the commit. position_ and size_ count buffered bytes
 * too, so they run ahead of the descriptor until FlushBuffer.
 */
#include "tools/vssenc/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/vss_types.h"
#include "tools/vssenc/messages.h"
#include "win32compat/write_all.h"

namespace vssenc {
namespace {

constexpr size_t BufferSize = 1 << 20;
// Stands until CaptureUmask has run. A new file gets 0666 without these bits: 022 gives 0644, 077
// gives 0600.
mode_t processUmask = 022;

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/a.ogg" must give "/", since cutting at the slash would leave an empty name.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FileOutput::CaptureUmask()
{
    // The mask can be read only by setting it, so it is changed for a moment and put back. It
    // belongs to the whole process: a file created by another thread in between would get the
    // wrong permissions.
    processUmask = ::umask(022);
    ::umask(processUmask);
}

std::unique_ptr<FileOutput> FileOutput::Open(const std::string& path, std::string* error)
{
    std::unique_ptr<FileOutput> output(new FileOutput);
    output->finalPath_ = path;
    output->buffer_.reserve(BufferSize);

    if (path == "-") {
        output->fd_ = STDOUT_FILENO;
        output->ownsFd_ = false;
        // lseek fails on a pipe, which is how an output that cannot go back is recognised.
        output->seekable_ = ::lseek(STDOUT_FILENO, 0, SEEK_CUR) >= 0;
        return output;
    }

    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "is a directory";
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or FIFO: there is nothing to protect and no place for a temporary.
        output->fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (output->fd_ < 0) {
            *error = std::strerror(errno);
            return nullptr;
        }
        output->seekable_ = ::lseek(output->fd_, 0, SEEK_CUR) >= 0;
        return output;
    }

    const std::string folder = FolderOf(path);
    // The temporary sits in the target's own folder because rename cannot cross file systems.
    std::string temp = folder + "/." + BaseOf(path) + ".vssenc-XXXXXX";
    // mkostemp fills in the X characters in place, so tempPath_ can be set only afterwards. It
    // creates the file with mode 0600, hence the fchmod below.
    output->fd_ = ::mkostemp(&temp[0], O_CLOEXEC);
    if (output->fd_ < 0) {
        *error = "cannot create a file in " + folder + ": " + std::strerror(errno);
        return nullptr;
    }
    output->tempPath_ = temp;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~processUmask);
    ::fchmod(output->fd_, mode);
    return output;
}

FileOutput::~FileOutput()
{
    Discard();
}

void FileOutput::Fail(int error)
{
    if (error_ == 0)
        error_ = error;
}

bool FileOutput::FlushBuffer()
{
    const bool written = WriteAll(fd_, buffer_.data(), buffer_.size());
    if (!written)
        Fail(errno);
    // Emptied after a failure as well; the bytes are not tried again, since the kept error makes
    // later writes fail.
    buffer_.clear();
    return written;
}

uint32_t FileOutput::Write(const void* data, uint32_t length, uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    if (error_ != 0)
        return ErrnoResult(error_);
    if (fd_ < 0)
        return VSS_E_INVALID;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With 1,048,000 bytes held, 1,000 more would pass 1,048,576, so the held bytes go out first
    // and the new ones start a fresh buffer.
    if (buffer_.size() + length > BufferSize && !FlushBuffer())
        return ErrnoResult(error_);
    if (length >= BufferSize) {
        // The buffer is empty here: a block this large beside any held byte has just forced a
        // flush. So assign loses nothing.
        buffer_.assign(bytes, bytes + length);
        if (!FlushBuffer())
            return ErrnoResult(error_);
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + length);
    }
    position_ += length;
    // Overwriting earlier bytes after a Seek does not grow the file.
    if (position_ > size_)
        size_ = position_;
    if (written != nullptr)
        *written = length;
    return VSS_OK;
}

uint32_t FileOutput::Seek(int32_t distance, uint32_t origin, uint32_t /*reserved*/)
{
    if (error_ != 0)
        return ErrnoResult(error_);
    // Held bytes belong at the old offset and would land at the new one if they were written after
    // the lseek.
    if (!FlushBuffer())
        return ErrnoResult(error_);
    int64_t target;
    switch (origin) {
    case SeekFromStart:
        target = distance;
        break;
    case SeekFromCurrent:
        target = static_cast<int64_t>(position_) + distance;
        break;
    case SeekFromEnd:
        target = static_cast<int64_t>(size_) + distance;
        break;
    default:
        return VSS_E_INVALID;
    }
    if (target < 0)
        return VSS_E_INVALID;
    // Leaves before the lseek, so asking for the current position works on a pipe too. A real move
    // there fails with ESPIPE, which sticks; a bad origin or a negative target does not.
    if (static_cast<uint64_t>(target) == position_)
        return VSS_OK;
    if (!seekable_ || ::lseek(fd_, target, SEEK_SET) < 0) {
        Fail(seekable_ ? errno : ESPIPE);
        return ErrnoResult(error_);
    }
    position_ = static_cast<uint64_t>(target);
    return VSS_OK;
}

uint32_t FileOutput::GetPosition(uint64_t* position, uint32_t /*reserved*/)
{
    if (position == nullptr)
        return VSS_E_INVALID;
    *position = position_;
    return VSS_OK;
}

uint32_t FileOutput::Flush()
{
    if (error_ != 0)
        return ErrnoResult(error_);
    return FlushBuffer() ? VSS_OK : ErrnoResult(error_);
}

bool FileOutput::Commit(std::string* error)
{
    auto failed = [&](int code) {
        Fail(code);
        *error = std::string("write failed: ") + std::strerror(error_);
        Discard();
        return false;
    };
    if (error_ != 0)
        return failed(error_);
    if (!FlushBuffer())
        return failed(error_);
    if (!ownsFd_) {
        committed_ = true;
        return true;
    }
    // Synced before the rename, so the final name does not come to stand for data that has not
    // reached the disk. Outputs written in place skip this.
    if (!tempPath_.empty() && ::fsync(fd_) != 0)
        return failed(errno);
    const int fd = fd_;
    // Cleared before the close, so that Discard on the failure path cannot close the same number
    // twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        fd_ = -1;
        return failed(errno);
    }
    if (!tempPath_.empty() && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        const int code = errno;
        Fail(code);
        *error = std::string("cannot rename the finished file into place: ") + std::strerror(code);
        Discard();
        return false;
    }
    committed_ = true;
    return true;
}

void FileOutput::Discard()
{
    // May be called repeatedly: a committed file is left alone, and the cleared descriptor and
    // path make a second call do nothing.
    if (committed_)
        return;
    if (fd_ >= 0 && ownsFd_)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

}  // namespace vssenc
