#include "tools/vssenc/tags/per_input_tags.h"

namespace vssenc {
namespace {

std::optional<std::string> ValueFor(const std::vector<std::string>& values, size_t index)
{
    if (values.empty())
        return std::nullopt;
    if (values.size() == 1)
        return values.front();
    // With two values, index 1 gives the second; index 2 gives none instead of reading past the
    // end.
    return index < values.size() ? std::optional<std::string>(values[index]) : std::nullopt;
}

}  // namespace

// Not a row of the option table: the count a value list must have is the
// number of inputs, known once the whole command line is read.
bool PerInputTags::Check(size_t inputs, std::string* error) const
{
    for (const TagRow& row : TagRows()) {
        if (!row.perInput)
            continue;
        const size_t n = fields[*row.field].size();
        if (n > 1 && n != inputs) {
            *error = ShortOption(row) + " was given " + std::to_string(n) + " times for " +
                     std::to_string(inputs) + (inputs == 1 ? " input" : " inputs") +
                     ": give it once for all inputs or once per input, in their order";
            return false;
        }
    }
    return true;
}

TagOverrides PerInputTags::For(size_t index, const TagOverrides& common) const
{
    TagOverrides tags = common;
    for (const TagRow& row : TagRows())
        if (row.perInput)
            tags.fields[*row.field] = ValueFor(fields[*row.field], index);
    return tags;
}

}  // namespace vssenc
