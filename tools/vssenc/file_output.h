// The host's output stream: buffered (large writes, few system calls), written
// under a temporary name in the target folder and renamed into place only by
// Commit, so a failed or stopped encode never leaves a half-written file under
// the final name. "-" is standard output; a target that exists and is not a
// regular file (/dev/null, a FIFO) is written directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_streams.h"

namespace vssenc {

class FileOutput final : public Class_VOutputStream {
public:
    // Null with *error (an errno text naming the folder) when nothing can be created.
    static std::unique_ptr<FileOutput> Open(const std::string& path, std::string* error);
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

    int fd_ = -1;
    bool ownsFd_ = true;
    bool seekable_ = true;
    bool committed_ = false;
    std::string finalPath_;
    std::string tempPath_;  // empty: written in place
    std::vector<uint8_t> buffer_;
    uint64_t position_ = 0;  // logical write position, buffered bytes included
    uint64_t size_ = 0;
    int error_ = 0;
};

}  // namespace vssenc
