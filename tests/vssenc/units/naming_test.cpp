// Output names: pattern expansion with the character rule, the choice
// between -o, -n, --output-dir and the name beside the input, and the
// folders a name needs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/fixtures/temp_dir.h"
#include "tools/vssenc/output/output_names.h"

namespace vssenc {
namespace {

PatternFields Fields()
{
    PatternFields f;
    f.tags[TagField::Artist] = "AC/DC";
    f.tags[TagField::Title] = "Live: Wien \xC3\xA4\xC3\xB6 \xE6\x9D\xB1\xE4\xBA\xAC";  // "Live: Wien äö 東京"
    f.tags[TagField::Album] = "If You Want Blood";
    f.tags[TagField::Track] = "3/12";
    f.tags[TagField::Date] = "1978";
    f.tags[TagField::Genre] = "Rock";
    f.base = "03 - track";
    return f;
}

struct ExpandCase {
    const char* pattern;
    const char* expected;
};

TEST(NamePattern, CodesExpandToTheTagsWithUnsafeCharactersReplaced)
{
    const ExpandCase cases[] = {
        {"%a/%l/%n %t", "AC_DC/If You Want Blood/3 Live_ Wien \xC3\xA4\xC3\xB6 \xE6\x9D\xB1\xE4\xBA\xAC"},
        {"%d-%g-%f", "1978-Rock-03 - track"},
        {"100%% %a", "100% AC_DC"},
        {"/abs/%l", "/abs/If You Want Blood"},
        {"plain", "plain"},
    };
    for (const ExpandCase& c : cases) {
        std::string error;
        const std::optional<std::string> name = ExpandPattern(c.pattern, Fields(), NameRule(), 4, &error);
        ASSERT_TRUE(name) << c.pattern << ": " << error;
        EXPECT_EQ(*name, c.expected) << c.pattern;
    }
}

TEST(NamePattern, AbsentTagsReadNoneAndDotsNeverClimbFolders)
{
    PatternFields f;
    f.tags[TagField::Artist] = "..";
    f.tags[TagField::Album] = ".";
    f.tags[TagField::Title] = "a\tb\x7F"
              "c";
    std::string error;
    EXPECT_EQ(ExpandPattern("%a/%l/%t-%n-%g", f, NameRule(), 0, &error), "__/_/a_b_c-(none)-(none)");
}

TEST(NamePattern, RemoveAndReplaceCharactersAsOggenc)
{
    PatternFields f;
    f.tags[TagField::Title] = "a:b?c*d\xC3\xA9"
              "e/f";  // "a:b?c*déé/f"
    struct RuleCase {
        std::optional<std::string> remove, replace;
        const char* expected;
    } cases[] = {
        {std::string(":?*"), std::string("-"),
         "a-bcd\xC3\xA9"
         "e_f"},  // ? and * have no replacement: removed
        {std::string("\xC3\xA9/"), std::string("E+"),
         "a:b?c*dEe+f"},  // non-ASCII in -X, '/' replaced as asked
        {std::string(""), std::nullopt,
         "a:b?c*d\xC3\xA9"
         "e_f"},  // nothing removed but '/'
        {std::nullopt, std::string("x"),
         "abcd\xC3\xA9"
         "exf"},  // the default set, one replacement
        {std::string("/:"), std::string("x/"),
         "a_b?c*d\xC3\xA9"
         "exf"},  // '/' as a replacement refused
    };
    for (const RuleCase& c : cases) {
        std::string error;
        EXPECT_EQ(ExpandPattern("%t", f, NameRule::FromOptions(c.remove, c.replace), 0, &error), c.expected);
    }
}

TEST(NamePattern, LongValuesAreCutAtCharacterBoundariesToFitNames)
{
    PatternFields f;
    f.tags[TagField::Title].clear();
    for (int i = 0; i < 200; ++i)
        f.tags[TagField::Title] += "\xC3\xA4";  // 400 bytes
    f.tags[TagField::Artist] = f.tags[TagField::Title];
    std::string error;
    const std::optional<std::string> name = ExpandPattern("%a/[%t]", f, NameRule(), 4, &error);
    ASSERT_TRUE(name) << error;
    const size_t slash = name->find('/');
    const std::string folder = name->substr(0, slash), file = name->substr(slash + 1);
    EXPECT_EQ(folder.size(), 254u);  // 255 would split a two-byte character
    EXPECT_EQ(file.size(), 250u);    // 255 - 4 for ".ogg", minus half a character
    EXPECT_EQ(file.front(), '[');
    EXPECT_EQ(file.back(), ']');
    EXPECT_EQ(folder.substr(0, 4), "\xC3\xA4\xC3\xA4");
}

TEST(NamePattern, MalformedPatternsAreRefused)
{
    for (const char* pattern : {"%a/%x", "50%", "%a/"}) {
        std::string error;
        EXPECT_FALSE(ExpandPattern(pattern, Fields(), NameRule(), 4, &error)) << pattern;
        EXPECT_NE(error.find(pattern), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(ExpandPattern(std::string(300, 'x'), Fields(), NameRule(), 4, &error));
    EXPECT_NE(error.find("255"), std::string::npos) << error;
}

TEST(OutputNames, OptionsChooseTheOutputPath)
{
    struct Case {
        const char* input;
        const char* output;
        const char* outputDir;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"music/a/song.flac", "", "", "", "music/a/song.ogg"},
        {"song", "", "", "", "song.ogg"},
        {"music/.hidden", "", "", "", "music/.hidden.ogg"},
        {"music/a/song.flac", "x.ogg", "out", "%t", "x.ogg"},
        {"music/a/song.flac", "", "out", "", "out/song.ogg"},
        {"music/a/song.flac", "", "out/", "", "out/song.ogg"},
        {"-", "", "out", "", "out/stdin.ogg"},
        {"music/a/song.flac", "", "out", "%a/%t",
         "out/AC_DC/Live_ Wien \xC3\xA4\xC3\xB6 \xE6\x9D\xB1\xE4\xBA\xAC.ogg"},
        {"music/a/song.flac", "", "", "%f.OGG", "03 - track.OGG"},
        {"music/a/song.flac", "", "out", "/lib/%f", "/lib/03 - track.ogg"},
    };
    for (const Case& c : cases) {
        NamingOptions options;
        options.output = c.output;
        options.outputDir = c.outputDir;
        options.pattern = c.pattern;
        std::string error;
        EXPECT_EQ(OutputPathFor(c.input, Fields(), options, "ogg", &error), c.expected)
            << c.input << " " << error;
    }
}

TEST(OutputNames, ParentFoldersAreMadeAndAFileInTheWayIsReported)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeParentFolders(dir.file("a/b\xC3\xA4/c/song.ogg"), &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a/b\xC3\xA4/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(::stat(dir.file("a/b\xC3\xA4/c/song.ogg").c_str(), &st), -1);
    EXPECT_TRUE(MakeParentFolders(dir.file("a/b\xC3\xA4/other.ogg"), &error)) << error;

    WriteTextFile(dir.file("file"), "x");
    EXPECT_FALSE(MakeParentFolders(dir.file("file/d/song.ogg"), &error));
    EXPECT_NE(error.find(dir.file("file")), std::string::npos) << error;
}

}  // namespace
}  // namespace vssenc
