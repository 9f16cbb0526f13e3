// Repeated tag options over a batch: one value for all, one per input, or
// a clear refusal.
#include <gtest/gtest.h>

#include "tools/vssenc/tags/per_input_tags.h"

namespace vssenc {
namespace {

// Each tag field holds a list of values; Check compares the length of every list with the number
// of inputs, and For(i) then gives the overrides of input i. A list of one value is spread over
// the whole batch, a list as long as the batch is matched by position, and a field without values
// stays unset.
TEST(PerInputTags, OneValueForAllOrOnePerInputInOrder)
{
    PerInputTags tags;
    tags.fields[TagField::Title] = {"One", "Two", "Three"};
    tags.fields[TagField::Artist] = {"Band"};
    tags.fields[TagField::Track] = {"1", "2", "3"};
    std::string error;
    ASSERT_TRUE(tags.Check(3, &error)) << error;
    const char* titles[] = {"One", "Two", "Three"};
    const char* tracks[] = {"1", "2", "3"};
    for (size_t i = 0; i < 3; ++i) {
        const TagOverrides o = tags.For(i);
        EXPECT_EQ(o.fields[TagField::Title], titles[i]);
        EXPECT_EQ(o.fields[TagField::Track], tracks[i]);
        EXPECT_EQ(o.fields[TagField::Artist], "Band");
        EXPECT_FALSE(o.fields[TagField::Album]);
        EXPECT_FALSE(o.fields[TagField::Genre]);
    }
}

TEST(PerInputTags, CountsOtherThanOneOrOnePerInputAreRefused)
{
    struct Case {
        size_t values, inputs;
        // No values at all are accepted as well, so an option that was not used does not block a
        // batch. With three inputs both 2 and 4 values are refused, and so are 2 values for a
        // single input.
        bool accepted;
    } cases[] = {{0, 3, true}, {1, 3, true}, {3, 3, true}, {2, 3, false}, {4, 3, false}, {2, 1, false}};
    for (const Case& c : cases) {
        PerInputTags tags;
        tags.fields[TagField::Album].assign(c.values, "x");
        std::string error;
        EXPECT_EQ(tags.Check(c.inputs, &error), c.accepted) << c.values << " for " << c.inputs;
        if (!c.accepted) {
            // The refusal names the option, -l for Album, and how often it was given.
            EXPECT_NE(error.find("-l was given " + std::to_string(c.values) + " times"), std::string::npos)
                << error;
        }
    }
}

}  // namespace
}  // namespace vssenc
