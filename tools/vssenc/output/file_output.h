// The host's output stream: buffered (large writes, few system calls), written
// to a temporary file in the target folder and put into place only by Commit,
// so a failed or stopped encode never leaves a half-written file under the
// final name. The temporary file has no name at all where the system allows
// (Linux O_TMPFILE, linked into place at the end), so not even a killed
// process leaves it behind; elsewhere it is a hidden name beside the target.
// An existing file is replaced only when asked to, and only when the user may
// write it; through a symlink its target is replaced and the link kept, with
// the replaced file's permission bits. "-" is standard output; a target that
// exists and is not a regular file (/dev/null, a FIFO) is written directly,
// and a pipe gets every write at once, not a buffer's worth.
#pragma once

#include <cerrno>
#include <cstdint>
#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

#include "host/host_streams.h"

namespace vssenc {

class FileOutput final : public Class_VOutputStream {
public:
    // Null with *error (an errno text naming the folder) when nothing can be
    // created, or when the file exists and overwrite is false or the user may
    // not write it.
    static std::unique_ptr<FileOutput> Open(const std::string& path, bool overwrite, std::string* error);
    ~FileOutput();  // removes the temporary file unless committed

    // Failures return ErrnoResult(errno) and stick: every later call fails too.
    uint32_t Write(const void* data, uint32_t length, uint32_t* written) override;
    uint32_t Seek(int32_t distance, uint32_t origin, uint32_t reserved) override;
    uint32_t GetPosition(uint64_t* position, uint32_t reserved) override;
    uint32_t Flush() override;

    // errno of the first failure; 0 while all went well.
    int error() const { return error_; }
    // Bytes written (the end of the file).
    uint64_t size() const { return size_; }
    bool seekable() const { return seekable_; }
    // The reader of a pipe went away (EPIPE): the end of a pipeline, no failure to report.
    bool readerGone() const { return error_ == EPIPE && !seekable_; }

    // Flushes, syncs and renames the file into place; false with *error.
    bool Commit(std::string* error);
    // Drops the temporary file now.
    void Discard();

    // Reads the process's file-creation mask; call once before threads start.
    static void CaptureUmask();

private:
    FileOutput() = default;
    bool FlushBuffer();
    void Fail(int error);
    bool LinkIntoPlace(std::string* error);
    bool OpenTemporary(const std::string& folder, const std::string& base, mode_t mode, std::string* error);

    int fd_ = -1;
    bool ownsFd_ = true;
    bool seekable_ = true;
    bool streaming_ = false;  // a pipe: every write goes out at once
    bool committed_ = false;
    bool overwrite_ = false;
    bool anonymous_ = false;  // an O_TMPFILE file: no name until Commit
    std::string finalPath_;   // symlinks followed
    std::string tempPath_;    // the named temporary file; empty: anonymous or written in place
    int tempSlot_ = -1;       // its entry among the files a second signal removes
    std::vector<uint8_t> buffer_;
    uint64_t position_ = 0;  // logical write position, buffered bytes included
    uint64_t size_ = 0;
    int error_ = 0;
};

}  // namespace vssenc
