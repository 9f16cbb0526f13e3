/*
 * Tracks Ogg page boundaries with a state machine that keeps one page header and a count of body
 * bytes still to come. Feed accepts input split at any point, since that state carries over
 * between calls. WalkPages drives the same machine over rereadable input, stepping over bodies by
 * offset.
 */
#include "tools/vssenc/input/ogg_page_walk.h"

#include <algorithm>
#include <cstring>

namespace vssenc {

void OggPageWalk::Feed(const uint8_t* data, size_t size)
{
    while (size > 0 && !lost_) {
        if (bodyLeft_ > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(bodyLeft_, size));
            bodyLeft_ -= n;
            data += n;
            size -= n;
            continue;
        }
        // The fixed header first, then as many lacing values as it names.
        const size_t want = headerGot_ < FixedHeader ? FixedHeader : FixedHeader + header_[26];
        // Stops at the end of the current header stage, so a header split across calls resumes at
        // headerGot_.
        const size_t n = std::min(want - headerGot_, size);
        std::memcpy(header_.data() + headerGot_, data, n);
        headerGot_ += n;
        data += n;
        size -= n;
        if (headerGot_ < want)
            continue;
        if (headerGot_ == FixedHeader) {
            if (std::memcmp(header_.data(), "OggS", 4) != 0 || header_[4] != 0) {
                lost_ = true;
                break;
            }
            uint64_t granule = 0;
            // The field is little-endian, so its top byte goes in first; eight 0xFF bytes become
            // -1, which leaves the maximum alone.
            for (int i = 13; i >= 6; --i)
                granule = granule << 8 | header_[static_cast<size_t>(i)];
            maxGranule_ = std::max(maxGranule_, static_cast<int64_t>(granule));
            if (header_[26] > 0)
                continue;  // the lacing values follow
        }
        uint64_t body = 0;
        for (size_t i = 0; i < header_[26]; ++i)
            body += header_[FixedHeader + i];
        // Lacing values 255, 255 and 10 give 520 bytes; a page without segments is whole at once.
        bodyLeft_ = body;
        headerGot_ = 0;
    }
}

OggPageWalk WalkPages(InputBytes& bytes)
{
    OggPageWalk walk;
    const int64_t size = bytes.rereadable();
    // Holds the largest possible header; after a shorter one, Feed also consumes the body bytes or
    // pages read with it.
    uint8_t buffer[27 + 255];
    for (int64_t offset = 0; offset < size && !walk.lost();) {
        // A page's body is passed over without reading it.
        const int64_t body = static_cast<int64_t>(std::min<uint64_t>(walk.bodyLeft(), size - offset));
        walk.Skip(static_cast<uint64_t>(body));
        offset += body;
        if (offset >= size)
            break;
        const int64_t n = bytes.ReadAt(offset, buffer, std::min<int64_t>(sizeof buffer, size - offset));
        if (n <= 0)
            break;
        walk.Feed(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return walk;
}

}  // namespace vssenc
