// The bytes of one input as libsndfile's virtual I/O reads them. A regular
// file is read where it lies. Anything else (a pipe, a socket, a terminal) is
// read as it comes: what is read before KeepNoMore() is kept in memory, so
// libsndfile can seek back over the header while it works out the format
// (FLAC needs that), and a seek to the end keeps the whole stream for the
// formats that look there; a read far ahead while keeping sees the end, so
// the header parse does not swallow the audio. After KeepNoMore() the rest
// goes straight through, once, so a long stream costs no memory and each block
// reaches the encoder as soon as the writer sends it. A read that waits on a
// pipe ends at a stop signal. libsndfile takes the length once, at open: a
// stream that has ended by then (after a short wait) gives its true length,
// and a header read past the end of a stream finds the position at the length
// libsndfile was given, so its chunk loops end there as in a file.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

namespace vssenc {

class InputBytes {
public:
    // path "-" is standard input. Null with *error (an errno text).
    static std::unique_ptr<InputBytes> Open(const std::string& path, std::string* error);
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    bool regular() const { return regular_; }
    // The input's size in bytes; for a stream known only once it has ended (else -1).
    int64_t size() const;
    // Up to count bytes at offset; fewer at the end, after a read error or a stop.
    int64_t ReadAt(int64_t offset, void* buffer, int64_t count);
    // The bytes from offset 0 that ReadAt can give again without reading
    // on: a regular file's, the bytes a stream has kept.
    int64_t rereadable() const { return regular_ ? size() : static_cast<int64_t>(kept_.size()); }
    // From now on stream bytes beyond those kept are not kept.
    void KeepNoMore() { keeping_ = false; }
    // Calls watcher with every byte of a stream, once and in order, as it is
    // taken from the descriptor (set before the first read; a regular file
    // calls nothing).
    void WatchStream(std::function<void(const uint8_t*, size_t)> watcher) { watcher_ = std::move(watcher); }
    // A stream's writer closed it and every byte has been taken.
    bool streamEnded() const { return ended_; }

    // errno of a failed read; 0 while all went well.
    int error() const { return error_; }
    // A stop signal ended a read.
    bool interrupted() const { return interrupted_; }

    // libsndfile over the bytes from base on (0: the whole input); null with
    // libsndfile's error. The handle must be closed before this object goes.
    SNDFILE* OpenSndfile(int64_t base, SF_INFO* info);
    // Closes a handle OpenSndfile gave.
    void CloseSndfile(SNDFILE* file);
    // Where libsndfile's last read or seek on that handle left it, from base.
    int64_t PositionOf(const SNDFILE* file) const;
    // Whether libsndfile has read on that handle after the stream's end and got nothing.
    bool ReadPastEnd(const SNDFILE* file) const;

private:
    struct View {
        InputBytes* bytes;
        int64_t base;
        int64_t position = 0;
        SNDFILE* file = nullptr;
        bool pastEnd = false;
        int64_t toldLength = 0;  // the length libsndfile was last given
    };
    static sf_count_t ViewLength(void* user);
    static sf_count_t ViewSeek(sf_count_t offset, int whence, void* user);
    static sf_count_t ViewRead(void* ptr, sf_count_t count, void* user);
    static sf_count_t ViewWrite(const void* ptr, sf_count_t count, void* user);
    static sf_count_t ViewTell(void* user);

    InputBytes() = default;
    // One read from the stream's descriptor, waiting as long as it takes;
    // 0 at the end, on an error or at a stop.
    int64_t ReadStream(void* buffer, int64_t count);
    void ReadStreamToEnd();
    // While keeping: the bytes the writer has already sent, up to the end if it
    // comes within a short wait.
    void LookAhead();

    int fd_ = -1;
    bool ownsFd_ = false;
    bool regular_ = false;
    int64_t fileSize_ = 0;       // regular files
    std::vector<uint8_t> kept_;  // stream bytes from offset 0
    bool keeping_ = true;
    int64_t consumed_ = 0;  // stream bytes taken from the descriptor
    bool ended_ = false;
    int error_ = 0;
    bool interrupted_ = false;
    std::function<void(const uint8_t*, size_t)> watcher_;
    std::list<View> views_;
};

}  // namespace vssenc
