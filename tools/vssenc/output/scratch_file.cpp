/*
 * Holds a stream in an unnamed file until it can be copied to another stream. Create opens the
 * file, Write and Seek fill it in any order, and CopyTo rewinds it and passes everything on in
 * blocks. The first I/O error is kept in error_, and later operations on the file return it again
 * instead of going on with damaged content.
 */
#include "tools/vssenc/output/scratch_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "host/vss_types.h"
#include "tools/vssenc/common/messages.h"

namespace vssenc {

std::unique_ptr<ScratchFile> ScratchFile::Create(const std::string& folder, std::string* error)
{
    // Not every file system supports O_TMPFILE, so any failure falls through to a named file that
    // is unlinked at once; the open descriptor keeps its data reachable.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = folder + "/.vssenc-scratch-XXXXXX";
        fd = ::mkostemp(&name[0], O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    FILE* file = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (file == nullptr) {
        *error = "cannot create a file in " + folder + ": " + std::strerror(errno);
        // fdopen takes over the descriptor only when it succeeds.
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ScratchFile>(new ScratchFile(file));
}

ScratchFile::~ScratchFile()
{
    std::fclose(file_);
}

uint32_t ScratchFile::Fail(int error)
{
    // Only the first error is kept, and an errno of 0 becomes EIO so that a failure can never look
    // like success.
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    return ErrnoResult(error_);
}

uint32_t ScratchFile::Write(const void* data, uint32_t length, uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    if (error_ != 0)
        return ErrnoResult(error_);
    if (length == 0)
        return VSS_OK;
    if (data == nullptr)
        return VSS_E_INVALID;
    if (std::fwrite(data, 1, length, file_) != length)
        return Fail(errno);
    // size_ is the furthest end of a write, not a sum: 100 bytes, a seek to 0 and 44 bytes
    // rewritten leave it at 100.
    const off_t at = ::ftello(file_);
    if (at > 0 && static_cast<uint64_t>(at) > size_)
        size_ = static_cast<uint64_t>(at);
    if (written != nullptr)
        *written = length;
    return VSS_OK;
}

uint32_t ScratchFile::Seek(int32_t distance, uint32_t origin, uint32_t /*reserved*/)
{
    if (error_ != 0)
        return ErrnoResult(error_);
    const int whence = origin == SeekFromStart ? SEEK_SET : origin == SeekFromCurrent ? SEEK_CUR : SEEK_END;
    if (origin > SeekFromEnd)
        return VSS_E_INVALID;
    // EINVAL, as for a position before the start, is the caller's mistake and does not stick.
    if (::fseeko(file_, distance, whence) != 0)
        return errno == EINVAL ? static_cast<uint32_t>(VSS_E_INVALID) : Fail(errno);
    return VSS_OK;
}

uint32_t ScratchFile::GetPosition(uint64_t* position, uint32_t /*reserved*/)
{
    if (position == nullptr)
        return VSS_E_INVALID;
    if (error_ != 0)
        return ErrnoResult(error_);
    const off_t at = ::ftello(file_);
    if (at < 0)
        return Fail(errno);
    *position = static_cast<uint64_t>(at);
    return VSS_OK;
}

uint32_t ScratchFile::Flush()
{
    if (error_ != 0)
        return ErrnoResult(error_);
    return std::fflush(file_) == 0 ? static_cast<uint32_t>(VSS_OK) : Fail(errno);
}

uint32_t ScratchFile::CopyTo(Class_VOutputStream* out)
{
    if (error_ != 0)
        return ErrnoResult(error_);
    // stdio needs a flush or seek between writing and reading the same file.
    if (std::fflush(file_) != 0 || ::fseeko(file_, 0, SEEK_SET) != 0)
        return Fail(errno);
    std::vector<char> block(1 << 16);
    for (;;) {
        const size_t n = std::fread(block.data(), 1, block.size(), file_);
        if (n == 0)
            return std::ferror(file_) ? Fail(errno) : static_cast<uint32_t>(VSS_OK);
        uint32_t written = 0;
        // A failure of out is returned as it is and leaves error_ alone, since this file is still
        // good.
        if (const uint32_t code = out->Write(block.data(), static_cast<uint32_t>(n), &written))
            return code;
    }
}

}  // namespace vssenc
