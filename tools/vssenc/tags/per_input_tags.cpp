#include "tools/vssenc/tags/per_input_tags.h"

namespace vssenc {
namespace {

std::optional<std::string> ValueFor(const std::vector<std::string>& values, size_t index)
{
    if (values.empty())
        return std::nullopt;
    if (values.size() == 1)
        return values.front();
    return index < values.size() ? std::optional<std::string>(values[index]) : std::nullopt;
}

}  // namespace

bool PerInputTags::Check(size_t inputs, std::string* error) const
{
    const struct {
        const char* option;
        const std::vector<std::string>* values;
    } options[] = {{"-t", &title}, {"-a", &artist}, {"-l", &album},
                   {"-d", &date},  {"-N", &track},  {"-G", &genre}};
    for (const auto& o : options) {
        const size_t n = o.values->size();
        if (n > 1 && n != inputs) {
            *error = std::string(o.option) + " was given " + std::to_string(n) + " times for " +
                     std::to_string(inputs) + (inputs == 1 ? " input" : " inputs") +
                     ": give it once for all inputs or once per input, in their order";
            return false;
        }
    }
    return true;
}

TagOverrides PerInputTags::For(size_t index) const
{
    TagOverrides tags;
    tags.title = ValueFor(title, index);
    tags.artist = ValueFor(artist, index);
    tags.album = ValueFor(album, index);
    tags.date = ValueFor(date, index);
    tags.track = ValueFor(track, index);
    tags.genre = ValueFor(genre, index);
    return tags;
}

}  // namespace vssenc
