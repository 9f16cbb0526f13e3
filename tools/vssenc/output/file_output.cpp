/*
 * Takes the encoder's bytes through a 1 MiB buffer to standard output, a device or a regular file.
 * For a regular file they go to a temporary in the target's folder, which gets the final name only
 * in Commit; destroying the object without Commit removes the temporary and leaves an existing
 * target as it was. The first error is kept in error_, and from then on Write, Seek, Flush and
 * Commit all fail with it. CaptureUmask has to run before Open for new files to get the process's
 * own permissions.
 */
#include "tools/vssenc/output/file_output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/vss_types.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/output/output_path.h"
#include "tools/vssenc/common/stop_signal.h"
#include "win32compat/write_all.h"

namespace vssenc {
namespace {

constexpr size_t BufferSize = 1 << 20;
// In force until CaptureUmask stores the real one.
mode_t processUmask = 022;

// "a.ogg" gives ".", "/a.ogg" gives "/" and "music/a.ogg" gives "music".
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The umask can be read only by setting it, so it is changed and put back at once. It belongs to
// the whole process: a file another thread creates in between would get 022, so call this before
// threads start.
void FileOutput::CaptureUmask()
{
    processUmask = ::umask(022);
    ::umask(processUmask);
}

std::unique_ptr<FileOutput> FileOutput::Open(const std::string& path, bool overwrite, std::string* error)
{
    std::unique_ptr<FileOutput> output(new FileOutput);
    output->overwrite_ = overwrite;

    if (path == "-") {
        output->finalPath_ = path;
        output->fd_ = STDOUT_FILENO;
        output->ownsFd_ = false;
        // A seek by 0 moves nothing but fails on a pipe, while standard output redirected to a
        // regular file passes.
        output->seekable_ = ::lseek(STDOUT_FILENO, 0, SEEK_CUR) >= 0;
        // Streaming makes every Write end with a flush, so a reader on the pipe does not wait for
        // a full buffer.
        output->streaming_ = !output->seekable_;
        return output;
    }

    const std::string target = ResolvedPath(path);
    output->finalPath_ = target;
    struct stat st {};
    // Any stat failure counts as "no such file"; a missing folder then shows up when the temporary
    // is created there.
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "is a directory";
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or FIFO: there is nothing to protect and no place for a temporary.
        output->fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (output->fd_ < 0) {
            *error = std::strerror(errno);
            return nullptr;
        }
        output->seekable_ = ::lseek(output->fd_, 0, SEEK_CUR) >= 0;
        output->streaming_ = !output->seekable_;
        return output;
    }
    if (exists) {
        if (!overwrite) {
            *error = "exists; not replaced (--overwrite replaces it)";
            return nullptr;
        }
        // Replaced only where an open for writing would succeed: the rename
        // into place needs only the folder's permission, which is not enough.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) {
            *error = std::string("cannot replace it: ") + std::strerror(errno);
            return nullptr;
        }
        ::close(probe);
    }

    // A replaced file keeps its permissions (and, where allowed, its owner);
    // a new one gets the usual ones.
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~processUmask);
    // The temporary must share the target's folder because rename and link do not cross file
    // systems. A new file under umask 022 gets 0666 & ~022 = 0644.
    if (!output->OpenTemporary(FolderOf(target), BaseOf(target), mode & 0777, error))
        return nullptr;
    // Owner first, mode second: changing the owner can clear the set-user-ID and set-group-ID
    // bits, which fchmod then sets again. New files need the fchmod too, since mkostemp creates
    // them with 0600.
    if (exists && ::fchown(output->fd_, st.st_uid, st.st_gid) != 0) {
        // Not the owner's to give: the new file belongs to the user who wrote it.
    }
    ::fchmod(output->fd_, mode);
    return output;
}

bool FileOutput::OpenTemporary(const std::string& folder, const std::string& base, mode_t mode,
                               std::string* error)
{
    // The anonymous file is linked into place through /proc/self/fd.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    // An O_TMPFILE file has no name, so the kernel frees it when its descriptor closes, even if
    // the process is killed. Any failure here falls through to the named temporary, which reports
    // its own error.
    fd_ = procMounted ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    if (fd_ >= 0) {
        anonymous_ = true;
        return true;
    }
    // No O_TMPFILE on this file system: a hidden name beside the target,
    // shortened so that it fits where the final name fits.
    const std::string suffix = ".vssenc-XXXXXX";
    // The 1 is for the leading dot. With a NAME_MAX of 255 and the 14-character suffix, 240 bytes
    // of the base name remain.
    const size_t room = NAME_MAX - 1 - suffix.size();
    std::string temp = folder + "/." + base.substr(0, std::min(base.size(), room)) + suffix;
    // mkostemp writes the chosen characters over the Xs in temp, so the path is stored only after
    // the call.
    fd_ = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd_ < 0) {
        *error = "cannot create a file in " + folder + ": " + std::strerror(errno);
        return false;
    }
    tempPath_ = temp;
    tempSlot_ = RegisterTemporary(tempPath_.c_str());
    return true;
}

// Does nothing after a successful Commit, as Discard returns at once when committed_ is set.
FileOutput::~FileOutput()
{
    Discard();
}

// Keeps the first error, since later ones are often just its consequences.
void FileOutput::Fail(int error)
{
    if (error_ == 0)
        error_ = error;
}

// The buffer is emptied even when the write fails, so no bytes go out twice; the recorded error
// keeps Commit from accepting the gap. clear() leaves the reserved capacity in place.
bool FileOutput::FlushBuffer()
{
    const bool written = WriteAll(fd_, buffer_.data(), buffer_.size());
    if (!written)
        Fail(errno);
    buffer_.clear();
    return written;
}

// *written ends as either 0 or the full length, never a part.
uint32_t FileOutput::Write(const void* data, uint32_t length, uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    if (error_ != 0)
        return ErrnoResult(error_);
    if (fd_ < 0)
        return VSS_E_INVALID;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Taken at the first write: an album's outputs wait unwritten, each
    // until all are measured.
    if (buffer_.capacity() == 0)
        buffer_.reserve(BufferSize);
    // Flushes first when the new bytes would not fit: with 1,000,000 held, 100,000 more exceed
    // 1,048,576, so the old bytes go out and the new ones start an empty buffer.
    if (buffer_.size() + length > BufferSize && !FlushBuffer())
        return ErrnoResult(error_);
    // The buffer is empty here, because held bytes plus a length this large exceed BufferSize and
    // were flushed above; assign therefore drops nothing.
    if (length >= BufferSize) {
        buffer_.assign(bytes, bytes + length);
        if (!FlushBuffer())
            return ErrnoResult(error_);
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + length);
    }
    // position_ includes bytes still in the buffer, and size_ is the furthest point written. After
    // 5000 bytes, a seek to 0 and 44 more, position_ is 44 and size_ stays 5000.
    position_ += length;
    if (position_ > size_)
        size_ = position_;
    if (streaming_ && !FlushBuffer())
        return ErrnoResult(error_);
    if (written != nullptr)
        *written = length;
    return VSS_OK;
}

uint32_t FileOutput::Seek(int32_t distance, uint32_t origin, uint32_t /*reserved*/)
{
    if (error_ != 0)
        return ErrnoResult(error_);
    // Held bytes belong at the old position, so they must go out before the descriptor moves.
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
    // A bad origin or a target before the start is refused without recording an error, so the
    // output stays usable; a failed lseek below ends it.
    if (target < 0)
        return VSS_E_INVALID;
    // Lets a seek that moves nothing succeed on a pipe as well.
    if (static_cast<uint64_t>(target) == position_)
        return VSS_OK;
    if (!seekable_ || ::lseek(fd_, target, SEEK_SET) < 0) {
        // When the output is not seekable, lseek was not called and errno would be stale, hence
        // the explicit ESPIPE.
        Fail(seekable_ ? errno : ESPIPE);
        return ErrnoResult(error_);
    }
    position_ = static_cast<uint64_t>(target);
    return VSS_OK;
}

// Answers even after a write error, unlike Write, Seek and Flush.
uint32_t FileOutput::GetPosition(uint64_t* position, uint32_t /*reserved*/)
{
    if (position == nullptr)
        return VSS_E_INVALID;
    *position = position_;
    return VSS_OK;
}

// Hands the bytes to the kernel only; the fsync waits for Commit.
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
    // Standard output belongs to the process, so it is neither synced nor closed.
    if (!ownsFd_) {
        committed_ = true;
        return true;
    }
    // Synced before it gets its name, so a late write error is found while an old file is still in
    // place. Devices and FIFOs are left out, as many do not support fsync.
    const bool temporary = anonymous_ || !tempPath_.empty();
    if (temporary && ::fsync(fd_) != 0)
        return failed(errno);
    // Has to come before the close, since an unnamed file vanishes with its last descriptor.
    if (anonymous_ && !LinkIntoPlace(error)) {
        Discard();
        return false;
    }
    // fd_ is cleared first so that Discard, called when close fails, does not close the same
    // number again.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return failed(errno);
    if (!tempPath_.empty()) {
        int code = 0;
        // rename replaces an old file in one step, whereas link fails with EEXIST if the name is
        // taken. That is how a file that appeared during the encode survives without --overwrite.
        if (overwrite_) {
            if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
                code = errno;
        } else if (::link(tempPath_.c_str(), finalPath_.c_str()) == 0) {
            ::unlink(tempPath_.c_str());
        } else if (errno == EEXIST) {
            code = EEXIST;
        } else if (::access(finalPath_.c_str(), F_OK) != 0 &&
                   ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
            // A file system without hard links: the name was free a moment ago.
            code = errno;
        }
        if (code != 0) {
            Fail(code);
            *error = code == EEXIST
                         ? "appeared while encoding; not replaced (--overwrite replaces it)"
                         : std::string("cannot rename the finished file into place: ") + std::strerror(code);
            Discard();
            return false;
        }
        ReleaseTemporary(tempSlot_);
        tempSlot_ = -1;
        tempPath_.clear();
    }
    committed_ = true;
    return true;
}

// Gives the anonymous file its name: linked straight under the final name when
// nothing may be replaced (the link fails if a file appeared meanwhile), else
// under a short hidden name that is then renamed over the old file.
bool FileOutput::LinkIntoPlace(std::string* error)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW linkat would try to link that
    // entry rather than the open file.
    auto linkTo = [&](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!overwrite_) {
        if (linkTo(finalPath_))
            return true;
        const int code = errno;
        Fail(code);
        *error = code == EEXIST
                     ? "appeared while encoding; not replaced (--overwrite replaces it)"
                     : std::string("cannot link the finished file into place: ") + std::strerror(code);
        return false;
    }
    std::random_device random;
    const std::string folder = FolderOf(finalPath_);
    // linkat cannot replace an existing name, hence the detour through a temporary one. A taken
    // random name leads to another try; any other error ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "/.vssenc-%08x", static_cast<unsigned>(random()));
        const std::string temp = folder + name;
        if (!linkTo(temp)) {
            if (errno == EEXIST)
                continue;
            const int code = errno;
            Fail(code);
            *error = std::string("cannot link the finished file into place: ") + std::strerror(code);
            return false;
        }
        const int slot = RegisterTemporary(temp.c_str());
        const bool renamed = ::rename(temp.c_str(), finalPath_.c_str()) == 0;
        // Saved at once, because unlink and ReleaseTemporary may change errno.
        const int code = errno;
        if (!renamed)
            ::unlink(temp.c_str());
        ReleaseTemporary(slot);
        if (renamed)
            return true;
        Fail(code);
        *error = std::string("cannot rename the finished file into place: ") + std::strerror(code);
        return false;
    }
    Fail(EEXIST);
    *error = "cannot find a free temporary name in " + folder;
    return false;
}

// May run more than once, as after a failed Commit and again in the destructor: each step resets
// what it released. Bytes still in the buffer are dropped, and closing an unnamed temporary is
// enough to remove it.
void FileOutput::Discard()
{
    if (committed_)
        return;
    if (fd_ >= 0 && ownsFd_)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    ReleaseTemporary(tempSlot_);
    tempSlot_ = -1;
}

}  // namespace vssenc
