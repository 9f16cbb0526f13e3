/*
 * Check rejects value counts that cannot be paired with the inputs, then For builds one input's
 * overrides, picking each value by zero-based index.
 */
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

// "-t" of "-t,--title".
std::string ShortOption(const TagFieldRow& row)
{
    const std::string names = row.options;
    // Without a comma, find returns npos and the whole string is kept.
    return names.substr(0, names.find(','));
}

}  // namespace

bool PerInputTags::Check(size_t inputs, std::string* error) const
{
    for (const TagFieldRow& row : TagFields()) {
        const size_t n = fields[row.field].size();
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
    // A perInput field with no values is set to nullopt, so what common held there does not carry
    // over.
    for (const TagFieldRow& row : TagFields())
        if (row.perInput)
            tags.fields[row.field] = ValueFor(fields[row.field], index);
    return tags;
}

}  // namespace vssenc
