// A file without a name in the output's folder (O_TMPFILE, or a name removed
// at once), written through the host's output stream and read back later: the
// encoded stream of a file whose ReplayGain values are known only after its
// last sample, or after the last file of its album. Nothing of it outlives
// the object or the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/host_streams.h"

namespace vssenc {

class ScratchFile final : public Class_VOutputStream {
public:
    // Null with *error when the folder takes no new file.
    static std::unique_ptr<ScratchFile> Create(const std::string& folder, std::string* error);
    ~ScratchFile();

    // Failures return ErrnoResult(errno) and stick.
    uint32_t Write(const void* data, uint32_t length, uint32_t* written) override;
    uint32_t Seek(int32_t distance, uint32_t origin, uint32_t reserved) override;
    uint32_t GetPosition(uint64_t* position, uint32_t reserved) override;
    uint32_t Flush() override;

    // errno of the first failure; 0 while all went well.
    int error() const { return error_; }
    uint64_t size() const { return size_; }

    // Writes the whole content to out; the result code of the first failing
    // Write, or ErrnoResult of a failed read.
    uint32_t CopyTo(Class_VOutputStream* out);

private:
    explicit ScratchFile(FILE* file) : file_(file) {}
    uint32_t Fail(int error);

    FILE* file_;
    uint64_t size_ = 0;
    int error_ = 0;
};

}  // namespace vssenc
