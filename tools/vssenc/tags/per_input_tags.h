// Tag options of a batch, in oggenc's manner: a tag option given once
// applies to every input; given several times, its values apply to the
// inputs in order, one each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

// The values of each field's option (the rows marked perInput), as given.
struct PerInputTags {
    FieldValues<std::vector<std::string>> fields;

    // Every option has no value, one, or one per input; otherwise false with
    // *error saying which option has how many values.
    bool Check(size_t inputs, std::string* error) const;
    // The field overrides for input number index (after Check) on top of
    // common (the -c comments and --discard-comments).
    TagOverrides For(size_t index, const TagOverrides& common = {}) const;
};

}  // namespace vssenc
