// Tag options of a batch, in oggenc's manner: a tag option given once
// applies to every input; given several times, its values apply to the
// inputs in order, one each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

struct PerInputTags {
    std::vector<std::string> title, artist, album, date, track, genre;

    // Every option has no value, one, or one per input; otherwise false with
    // *error saying which option has how many values.
    bool Check(size_t inputs, std::string* error) const;
    // The overrides for input number index (after Check).
    TagOverrides For(size_t index) const;
};

}  // namespace vssenc
