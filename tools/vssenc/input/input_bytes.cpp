#include "tools/vssenc/input/input_bytes.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/vssenc/common/stop_signal.h"

namespace vssenc {
namespace {

// What a stream's length reads as while it has not ended: far beyond any real
// input, so libsndfile takes the header's own sizes and reads on to the end.
constexpr int64_t UnknownLength = int64_t{1} << 50;
constexpr int64_t SkipBlock = 1 << 16;
// While the header is parsed, libsndfile seeks over the audio to look for
// chunks after it, as it may in a file. On a stream that would read (and keep)
// the whole input before the first block is encoded, or wait for a live
// writer forever: a read that far ahead sees the end instead, which ends the
// header parse.
constexpr int64_t MaxSkipWhileKeeping = 1 << 20;
// libsndfile asks for the length once, when it opens, and trusts the header's
// sizes up to it (chunk loops, block decoders that pad a short read). A
// stream whose writer has already sent everything shows its true length: the
// bytes already in the pipe are taken, waiting up to this long for the end.
constexpr int LookAheadWaitMs = 100;

}  // namespace

std::unique_ptr<InputBytes> InputBytes::Open(const std::string& path, std::string* error)
{
    std::unique_ptr<InputBytes> bytes(new InputBytes);
    if (path == "-") {
        bytes->fd_ = STDIN_FILENO;
    } else {
        bytes->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (bytes->fd_ < 0) {
            *error = std::strerror(errno);
            return nullptr;
        }
        bytes->ownsFd_ = true;
    }
    struct stat st {};
    if (::fstat(bytes->fd_, &st) != 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = "is a directory";
        return nullptr;
    }
    bytes->regular_ = S_ISREG(st.st_mode);
    bytes->fileSize_ = st.st_size;
    return bytes;
}

InputBytes::~InputBytes()
{
    for (View& view : views_)
        if (view.file != nullptr)
            sf_close(view.file);
    if (ownsFd_)
        ::close(fd_);
}

int64_t InputBytes::size() const
{
    if (regular_)
        return fileSize_;
    return ended_ ? consumed_ : -1;
}

int64_t InputBytes::ReadStream(void* buffer, int64_t count)
{
    while (!ended_ && error_ == 0 && !interrupted_) {
        if (StopRequested()) {
            interrupted_ = true;
            break;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {StopWakeDescriptor(), POLLIN, 0}};
        const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno != EINTR)
                error_ = errno;
            continue;
        }
        if (fds[1].revents != 0) {
            interrupted_ = true;
            break;
        }
        const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
        if (n > 0) {
            consumed_ += n;
            if (watcher_)
                watcher_(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
            return n;
        }
        if (n == 0)
            ended_ = true;
        else if (errno != EINTR && errno != EAGAIN)
            error_ = errno;
    }
    return 0;
}

void InputBytes::LookAhead()
{
    // A live writer that keeps sending delays the start by no more than the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LookAheadWaitMs);
    std::vector<uint8_t> block(SkipBlock);
    while (keeping_ && !ended_ && error_ == 0 && !interrupted_ &&
           static_cast<int64_t>(kept_.size()) == consumed_ && consumed_ < MaxSkipWhileKeeping) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd fds{fd_, POLLIN, 0};
        const int ready = ::poll(&fds, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const int64_t n = ReadStream(block.data(), std::min(SkipBlock, MaxSkipWhileKeeping - consumed_));
        kept_.insert(kept_.end(), block.begin(), block.begin() + n);
    }
}

void InputBytes::ReadStreamToEnd()
{
    std::vector<uint8_t> block(SkipBlock);
    while (!ended_ && error_ == 0 && !interrupted_) {
        const int64_t n = ReadStream(block.data(), SkipBlock);
        if (keeping_ && static_cast<int64_t>(kept_.size()) + n == consumed_)
            kept_.insert(kept_.end(), block.begin(), block.begin() + n);
    }
}

int64_t InputBytes::ReadAt(int64_t offset, void* buffer, int64_t count)
{
    if (offset < 0 || count <= 0)
        return 0;
    // No byte lies beyond the largest offset: offset + count stays in range.
    count = std::min(count, std::numeric_limits<int64_t>::max() - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    if (regular_) {
        while (done < count) {
            const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error_ = errno;
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    while (done < count) {
        const int64_t at = offset + done;
        const auto kept = static_cast<int64_t>(kept_.size());
        if (at < kept) {
            const int64_t n = std::min(count - done, kept - at);
            std::memcpy(out + done, kept_.data() + at, static_cast<size_t>(n));
            done += n;
            continue;
        }
        if (at < consumed_) {
            // Bytes that went through without being kept cannot be read again.
            error_ = ESPIPE;
            break;
        }
        if (at > consumed_) {
            if (keeping_ && at - consumed_ > MaxSkipWhileKeeping)
                break;
            // A seek forward: read the bytes in between (kept while keeping).
            uint8_t skip[SkipBlock];
            const int64_t n = ReadStream(skip, std::min(SkipBlock, at - consumed_));
            if (n == 0)
                break;
            if (keeping_ && kept == consumed_ - n)
                kept_.insert(kept_.end(), skip, skip + n);
            continue;
        }
        const int64_t n = ReadStream(out + done, count - done);
        if (n == 0)
            break;
        if (keeping_ && kept == at)
            kept_.insert(kept_.end(), out + done, out + done + n);
        done += n;
    }
    return done;
}

sf_count_t InputBytes::ViewLength(void* user)
{
    auto* view = static_cast<View*>(user);
    if (!view->bytes->regular_)
        view->bytes->LookAhead();
    const int64_t size = view->bytes->size();
    view->toldLength = size >= 0 ? std::max<int64_t>(0, size - view->base) : UnknownLength;
    return view->toldLength;
}

sf_count_t InputBytes::ViewSeek(sf_count_t offset, int whence, void* user)
{
    auto* view = static_cast<View*>(user);
    InputBytes& bytes = *view->bytes;
    // A seek whose sum does not fit in 64 bits (a header's size field near
    // 2^63) fails as one before the start does; so does a target whose
    // offset from the start of the input would not fit, so base + position
    // is always in range for the reads.
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        if (__builtin_add_overflow(view->position, offset, &target))
            return -1;
    } else if (whence == SEEK_END) {
        if (!bytes.regular_)
            bytes.ReadStreamToEnd();
        const int64_t size = bytes.size();
        if (size < 0)
            return -1;
        if (__builtin_add_overflow(size - view->base, offset, &target))
            return -1;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (target < 0 || target > std::numeric_limits<int64_t>::max() - view->base)
        return -1;
    view->position = target;
    return target;
}

sf_count_t InputBytes::ViewRead(void* ptr, sf_count_t count, void* user)
{
    auto* view = static_cast<View*>(user);
    const int64_t n = view->bytes->ReadAt(view->base + view->position, ptr, count);
    view->position += n;
    if (n == 0 && count > 0 && view->bytes->ended_) {
        view->pastEnd = true;
        // While the header is parsed, libsndfile ends its chunk loops where the
        // position reaches the length it was given, not on reads that get
        // nothing: a stream that ended is at its end as far as libsndfile knows.
        if (view->bytes->keeping_)
            view->position = std::max(view->position, view->toldLength);
    }
    return n;
}

sf_count_t InputBytes::ViewWrite(const void* /*ptr*/, sf_count_t /*count*/, void* /*user*/)
{
    return 0;
}

sf_count_t InputBytes::ViewTell(void* user)
{
    return static_cast<View*>(user)->position;
}

SNDFILE* InputBytes::OpenSndfile(int64_t base, SF_INFO* info)
{
    static SF_VIRTUAL_IO io = {ViewLength, ViewSeek, ViewRead, ViewWrite, ViewTell};
    View& view = views_.emplace_back(View{this, base});
    view.file = sf_open_virtual(&io, SFM_READ, info, &view);
    if (view.file == nullptr) {
        views_.pop_back();
        return nullptr;
    }
    return view.file;
}

void InputBytes::CloseSndfile(SNDFILE* file)
{
    for (auto it = views_.begin(); it != views_.end(); ++it)
        if (it->file == file) {
            sf_close(file);
            views_.erase(it);
            return;
        }
}

int64_t InputBytes::PositionOf(const SNDFILE* file) const
{
    for (const View& view : views_)
        if (view.file == file)
            return view.position;
    return -1;
}

bool InputBytes::ReadPastEnd(const SNDFILE* file) const
{
    for (const View& view : views_)
        if (view.file == file)
            return view.pastEnd;
    return false;
}

}  // namespace vssenc
