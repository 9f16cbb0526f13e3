// The page structure of an Ogg stream followed as its bytes pass, from the
// first page on: whether the bytes so far end where a page ends. A stream cut
// inside a page (a truncated download, a copy that stopped) leaves a page
// that no decoder delivers, without an error: the walk shows it, for a stream
// fed as it is read and for a file walked header by header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/vssenc/input/input_bytes.h"

namespace vssenc {

class OggPageWalk {
public:
    // The next bytes of the stream.
    void Feed(const uint8_t* data, size_t size);
    // Whole pages and nothing else so far (also when nothing came).
    bool wholePages() const { return !lost_ && headerGot_ == 0 && bodyLeft_ == 0; }
    // Bytes came that are no page: the walk says nothing about the stream's end.
    bool lost() const { return lost_; }
    // The bytes still to come of the current page's body.
    uint64_t bodyLeft() const { return bodyLeft_; }
    // Passes over n bytes of the current page's body (at most bodyLeft()).
    void Skip(uint64_t n) { bodyLeft_ -= n < bodyLeft_ ? n : bodyLeft_; }
    // The largest granule position of the pages so far (-1 for none: a
    // page where no packet ends has -1 too).
    int64_t maxGranule() const { return maxGranule_; }

private:
    static constexpr size_t FixedHeader = 27;  // "OggS" to the segment count
    std::array<uint8_t, FixedHeader + 255> header_{};
    size_t headerGot_ = 0;
    uint64_t bodyLeft_ = 0;
    int64_t maxGranule_ = -1;
    bool lost_ = false;
};

// The walk over the bytes that can be read again from offset 0 (a regular
// file's), reading only the pages' headers.
OggPageWalk WalkPages(InputBytes& bytes);

}  // namespace vssenc
