// What reaches the terminal: names quoted as GNU ls quotes them, and the
// status line's layout at different widths.
#include <gtest/gtest.h>

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/job/progress_display.h"

namespace vssenc {
namespace {

// The expected texts are what `ls --quoting-style=shell-escape` (coreutils
// 9.1, C.UTF-8) prints for a file of that name.
TEST(Console, NamesWithControlCharactersAreQuotedAsLsQuotesThem)
{
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"plain name.flac", "plain name.flac"},  // printable: as it is
        {"it's", "it's"},
        {"\xC3\xA4\xE6\x9D\xB1\xE4\xBA\xAC", "\xC3\xA4\xE6\x9D\xB1\xE4\xBA\xAC"},
        {"a\033[31mb", "'a'$'\\033''[31mb'"},
        {"tab\there", "'tab'$'\\t''here'"},
        {"x\ty z", "'x'$'\\t''y z'"},
        {"nl\n", "'nl'$'\\n'"},
        {"\a\b\f\r\v", "''$'\\a\\b\\f\\r\\v'"},
        {"a\001b", "'a'$'\\001''b'"},
        {"\x7F", "''$'\\177'"},
        {"\xC2\x9B", "''$'\\302\\233'"},  // the C1 control CSI
        {"\xFF", "''$'\\377'"},           // no UTF-8
        {"'\t", "''\\'''$'\\t'"},
        {"\t'", "''$'\\t'\\'''"},
        {"a'\tb", "'a'\\'''$'\\t''b'"},
        {"a'b\tc", "'a'\\''b'$'\\t''c'"},
        {"ab'c'd\te", "'ab'\\''c'\\''d'$'\\t''e'"},
        {"x\001'", "'x'$'\\001'\\'''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotedName(c.name), c.shown) << c.shown;
}

// The bar goes before the batch's counter does; a file name is shortened from the left.
TEST(ProgressLine, TheCounterIsKeptWholeAndTheBarGoesFirst)
{
    const std::string counter = "[0/2 done, 1 running]";  // 21 characters
    const std::vector<std::string> tails = {
        " [########################]  45.0%  0:07 elapsed  0:09 left  40.5x",  // 66
        " [##########]  45.0%  0:07 elapsed  0:09 left  40.5x",                // 52
        "  45.0%  0:07 elapsed  0:09 left  40.5x",                             // 39
        "  45.0%  0:07 elapsed  0:09 left",                                    // 32
        " 45% 0:09 left",                                                      // 14
    };
    struct Case {
        std::string label;
        bool counter;
        size_t width;
        std::string line;
    } cases[] = {
        {counter, true, 119, counter + tails[0]},
        {counter, true, 87, counter + tails[0]},
        {counter, true, 86, counter + tails[1]},
        {counter, true, 79, counter + tails[1]},
        {counter, true, 60, counter + tails[2]},
        {counter, true, 54, counter + tails[3]},
        {counter, true, 40, counter + tails[4]},
        {counter, true, 30, counter},
        {"music/album/01 first song.flac", false, 119, "music/album/01 first song.flac" + tails[0]},
        {"music/album/01 first song.flac", false, 79, "... song.flac" + tails[0]},  // a dozen kept
        {"music/album/01 first song.flac", false, 78, "...song.flac" + tails[0]},
        {"music/album/01 first song.flac", false, 77, "...bum/01 first song.flac" + tails[1]},
        {"music/album/01 first song.flac", false, 30, "...rst song.flac" + tails[4]},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayOutStatus(c.label, c.counter, tails, c.width), c.line) << c.width;
}

}  // namespace
}  // namespace vssenc
