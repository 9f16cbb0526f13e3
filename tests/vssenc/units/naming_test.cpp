// Output names: the parts of a path, pattern expansion with the character
// rule, the choice between -o, -n, --output-dir and the name beside the
// input, and the folders a name needs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/temp_dir.h"
#include "tools/vssenc/common/paths.h"
#include "tools/vssenc/output/output_names.h"
#include "tools/vssenc/output/output_path.h"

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

// The root, a bare name and a trailing slash are where splitting and joining go wrong.
TEST(Paths, SplitAndJoinAtTheRootBareNamesAndTrailingSlashes)
{
    struct Split {
        const char* path;
        const char* folder;
        const char* base;
    } splits[] = {
        {"music/a/song.flac", "music/a", "song.flac"},
        {"song.flac", ".", "song.flac"},
        {"/song.flac", "/", "song.flac"},
        {"/music/song.flac", "/music", "song.flac"},
        {"music/", "music", ""},
    };
    for (const Split& c : splits) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(BaseOf(c.path), c.base) << c.path;
    }
    struct Join {
        const char* folder;
        const char* name;
        const char* expected;
    } joins[] = {
        {"out", "song.ogg", "out/song.ogg"},
        {"out/", "song.ogg", "out/song.ogg"},
        {"/", "song.ogg", "/song.ogg"},
        {"", "song.ogg", "song.ogg"},
        {"out", "/lib/song.ogg", "/lib/song.ogg"},
    };
    for (const Join& c : joins)
        EXPECT_EQ(InFolder(c.folder, c.name), c.expected) << c.folder << " + " << c.name;

    // A link leads to the folder of its target; a path that leads nowhere keeps its own folder.
    TempDir dir;
    const std::string real = std::filesystem::canonical(dir.path()).string();
    ASSERT_EQ(::mkdir((real + "/target").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((real + "/target").c_str(), (real + "/link").c_str()), 0);
    std::ofstream(real + "/target/plugin.vss") << "x";
    EXPECT_EQ(RealFolderOf(real + "/link/plugin.vss"), real + "/target");
    EXPECT_EQ(RealFolderOf(real + "/missing/plugin.vss"), real + "/missing");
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
        {"music/a/song.flac", "", "", "/lib/%f", "/lib/03 - track.ogg"},
        {"music/a/song.flac", "", "out", "/lib/%f", nullptr},  // --output-dir would not apply
    };
    for (const Case& c : cases) {
        NamingOptions options;
        options.output = c.output;
        options.outputDir = c.outputDir;
        options.pattern = c.pattern;
        std::string error;
        const std::optional<std::string> path = OutputPathFor(c.input, Fields(), options, "ogg", &error);
        if (c.expected == nullptr) {
            EXPECT_FALSE(path) << *path;
            EXPECT_NE(error.find("--output-dir"), std::string::npos) << error;
        } else {
            EXPECT_EQ(path, c.expected) << c.input << " " << error;
        }
    }
}

// Names made from tags are taken by FAT, exFAT and NTFS too: no trailing dot
// or space, no reserved device name, in every folder and file name made from
// tags; text written in the pattern itself stays as written.
TEST(NamePattern, NamesFromTagsTravelToOtherFileSystems)
{
    struct Case {
        std::string pattern, artist, title;
        std::string expected;
    } cases[] = {
        {"%t", "", "Intro.", "Intro.ogg"},
        {"%t", "", "Outro ", "Outro.ogg"},
        {"%t", "", "End. . .", "End.ogg"},
        {"%t", "", " ", "_.ogg"},
        {"%t", "", "CON", "CON_.ogg"},
        {"%t", "", "con", "con_.ogg"},
        {"%t", "", "Aux.live", "Aux_.live.ogg"},
        {"%t", "", "nul.", "nul_.ogg"},
        {"%t", "", "PRN ", "PRN_.ogg"},
        {"%t", "", "COM1 .take", "COM1_ .take.ogg"},
        {"%t", "", "lpt9", "lpt9_.ogg"},
        {"%t", "", "COM\xC2\xB9", "COM\xC2\xB9_.ogg"},  // COM with a superscript one
        {"%t", "", "CONSOLE", "CONSOLE.ogg"},
        {"%t", "", "COM10", "COM10.ogg"},
        {"%t", "", "NULL", "NULL.ogg"},
        {"%t", "", "Econ", "Econ.ogg"},
        {"%a/%t", "AUX", "Intro.", "AUX_/Intro.ogg"},
        {"%a/%t", "Outro .", "x", "Outro/x.ogg"},
        {"%a - %t/%t", "PRN", "CON", "PRN - CON/CON_.ogg"},
        {"%t.ogg", "", "Intro.", "Intro.ogg"},  // the pattern's own extension
        {"%t.OGG", "", "con", "con_.OGG"},
        {"Live. /%t", "", "x", "Live. /x.ogg"},  // written in the pattern: as written
        {"%t", "", "CON." + std::string(300, 'x'), "CON_." + std::string(246, 'x') + ".ogg"},
    };
    for (const Case& c : cases) {
        PatternFields f;
        f.tags[TagField::Artist] = c.artist;
        f.tags[TagField::Title] = c.title;
        NamingOptions options;
        options.pattern = c.pattern;
        std::string error;
        EXPECT_EQ(OutputPathFor("in.wav", f, options, "ogg", &error), c.expected)
            << c.pattern << " / " << c.title << ": " << error;
    }
}

// A tag that -X / -P empty never makes the name absolute, nor leaves out a
// folder, nor climbs out of the output folder.
TEST(NamePattern, TagsEmptiedByTheRuleStayInsideTheOutputFolder)
{
    struct Case {
        std::string title;
        std::optional<std::string> remove, replace;
        std::string expected;
    } cases[] = {
        {"/", std::nullopt, std::string(""), "out/_/a/y.ogg"},       // -P '': the default set removed
        {"?", std::string("?"), std::nullopt, "out/_/a/y.ogg"},      // -X '?'
        {"//", std::string("/"), std::string(""), "out/_/a/y.ogg"},  // '/' itself removed
        {"..", std::string("x"), std::nullopt, "out/__/a/y.ogg"},    // dots never climb
        {"a/../b", std::string("/"), std::string(""), "out/a..b/a/y.ogg"},
        {". .", std::string(""), std::nullopt, "out/_/a/y.ogg"},
        {"\t\n", std::string("\t\n"), std::string(""), "out/_/a/y.ogg"},
    };
    for (const Case& c : cases) {
        PatternFields f;
        f.tags[TagField::Title] = c.title;
        f.tags[TagField::Artist] = "a";
        f.tags[TagField::Album] = "y";
        NamingOptions options;
        options.outputDir = "out";
        options.pattern = "%t/%a/%l";
        options.rule = NameRule::FromOptions(c.remove, c.replace);
        std::string error;
        EXPECT_EQ(OutputPathFor("in.wav", f, options, "ogg", &error), c.expected) << c.title << ": " << error;
    }
}

// What the file system takes is found before anything is made: the limits
// as pathconf would give them, folders that cannot be made, and files that
// are always fine.
TEST(OutputPaths, NamesTheFileSystemWouldRefuseAreFoundWithoutMakingAnything)
{
    TempDir dir;
    WriteTextFile(dir.file("file"), "x");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    // A link is replaced where it points: its target's folder is the one checked.
    ASSERT_EQ(::symlink("file/x.ogg", dir.file("link.ogg").c_str()), 0);
    struct Case {
        std::string path;
        size_t nameMax, pathMax;
        std::string expected;  // a part of the problem; empty: none
    } cases[] = {
        {dir.file("a.ogg"), 255, 4095, ""},
        {dir.file("new/deeper/a.ogg"), 255, 4095, ""},
        {dir.file(std::string(252, 'x') + ".ogg"), 255, 4095,
         "the file name " + std::string(252, 'x') + ".ogg is 256 bytes long"},
        {dir.file(std::string(251, 'x') + ".ogg"), 255, 4095, ""},
        {dir.file("new/" + std::string(20, 'f') + "/a.ogg"), 16, 4095,
         "the folder name " + std::string(20, 'f') + " is 20 bytes"},
        {dir.file("sub/abcdefgh.ogg"), 8, 4095, "the file name abcdefgh.ogg is 12 bytes long"},
        {dir.file("new/a.ogg"), 255, dir.str().size() + 9, "the path " + dir.file("new/a.ogg") + " is"},
        {dir.file("new/a.ogg"), 255, dir.str().size() + 10, ""},
        {dir.file("file/a.ogg"), 255, 4095,
         "cannot make the folder " + dir.file("file") + ": a file of that name is in the way"},
        {dir.file("file/new/a.ogg"), 255, 4095,
         "cannot make the folder " + dir.file("file") + ": a file of that name is in the way"},
        {dir.file("sub"), 255, 4095, dir.file("sub") + " is a folder"},
        {dir.file("link.ogg"), 255, 4095,
         "cannot make the folder " + dir.file("file") + ": a file of that name"},
        {"/dev/null", 1, 1, ""},
        {"-", 1, 1, ""},
    };
    for (const Case& c : cases) {
        const std::string problem = OutputPathProblem(c.path, [&](const std::string&) {
            return PathLimits{c.nameMax, c.pathMax};
        });
        if (c.expected.empty())
            EXPECT_EQ(problem, "") << c.path;
        else
            EXPECT_NE(problem.find(c.expected), std::string::npos) << c.path << ": " << problem;
    }
    struct stat st {};
    EXPECT_NE(::stat(dir.file("new").c_str(), &st), 0);  // looked at, not made
    // The system's own limits, for a name it refuses.
    EXPECT_NE(OutputPathProblem(dir.file(std::string(300, 'y') + ".ogg")).find("takes names of at most"),
              std::string::npos);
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
