// The plug-in's track-information record of one encode: a TrackInfoRecord
// (36-byte header and string area) with the tag fields in the plug-in's
// character set.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/zuzuvezi_enc.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

class TrackInfoBuffer {
public:
    static TrackInfoBuffer Build(const TagSet& tags);
    const TrackInfoRecord* record() const { return reinterpret_cast<const TrackInfoRecord*>(words_.data()); }

private:
    std::vector<uint32_t> words_;  // whole words keep the record aligned
};

}  // namespace vssenc
