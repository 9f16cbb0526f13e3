// The private-profile stand-ins; Windows has its own, so these run elsewhere only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/fixtures/temp_dir.h"
#include "win32compat/win32_api.h"

namespace {

// Runs the private-profile read and write functions against a real INI file in a temporary
// directory. Each test gets a fresh fixture, so the file does not exist until the test or the
// writer creates it. Lookups go through two helpers whose distinctive defaults make a missing
// entry visible. Write tests mostly compare the whole file byte for byte, which also checks
// everything the write had to leave alone, and then read values back to tie writer and reader
// together.
class PrivateProfile : public ::testing::Test {
protected:
    std::string Read(const char* section, const char* key, const char* defaultText = "dflt", DWORD size = 64)
    {
        std::string buffer(size, '#');
        // The buffer starts full of '#', so a result without its terminating zero would give a
        // longer text than the returned length and fail the check. A value cut to 16 bytes must
        // therefore report 15.
        const DWORD n =
            GetPrivateProfileStringA(section, key, defaultText, buffer.data(), size, path.c_str());
        EXPECT_EQ(n, std::char_traits<char>::length(buffer.c_str())) << "returned length";
        return buffer.c_str();
    }
    int ReadInt(const char* section, const char* key, int defaultValue = 77)
    {
        // The function returns an unsigned number; the cast lets -1 and -500 compare as written.
        return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path.c_str()));
    }

    TempDir dir;
    // Must stay behind dir, because members are initialised in order of declaration and this one
    // uses it.
    std::string path = dir.file("test.ini");
};

TEST_F(PrivateProfile, LooksUpSectionsAndKeysWithoutRegardToCase)
{
    WriteTextFile(path, "; comment line\n"
                        "[Other]\n"
                        "Bitrate=64\n"
                        "[VERevezar]\n"
                        "  LPF CutOff Freq =  16000  \n"
                        "bitrate=192\n"
                        "Bitrate=224\n"
                        "Quoted=\"  spaced  \"\n"
                        "Empty=\n"
                        "NoEquals\n"
                        "[verevezar]\n"
                        "Late=1\n");
    // Case and outer blanks are ignored but inner blanks count, so LPFCutOffFreq does not find
    // "LPF CutOff Freq". An empty value is a hit and gives "", while a line without "=" is no
    // entry and gives the default.
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"VERevezar", "LPF CutOff Freq", "16000"},  // blanks around key and value trimmed
        {"verevezar", "lpf cutoff freq", "16000"},
        {" VEREVEZAR ", "Bitrate", "192"},  // first of duplicate keys
        {"Other", "BITRATE", "64"},
        {"VERevezar", "Quoted", "  spaced  "},  // one pair of quotes removed
        {"VERevezar", "Empty", ""},
        {"VERevezar", "NoEquals", "dflt"},
        {"VERevezar", "Late", "dflt"},  // only the first matching section counts
        {"VERevezar", "Missing", "dflt"},
        {"Missing", "Bitrate", "dflt"},
        {"VERevezar", "LPFCutOffFreq", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;
}

TEST_F(PrivateProfile, MissingFileGivesTheDefaultCutToTheBuffer)
{
    EXPECT_EQ(Read("VERevezar", "UseChannelCoupling", "TRUE"), "TRUE");
    EXPECT_EQ(Read("VERevezar", "UseChannelCoupling", "TRUE  "), "TRUE");  // trailing blanks dropped
    EXPECT_EQ(Read("VERevezar", "UseChannelCoupling", nullptr), "");
    EXPECT_EQ(Read("VERevezar", "Key", "0123456789ABCDEFGHIJ", 16), "0123456789ABCDE");
    EXPECT_EQ(ReadInt("VERevezar", "Bitrate", 160), 160);
    EXPECT_EQ(ReadInt("VERevezar", "Bitrate", -1), -1);
}

#ifndef _WIN32
// A settings file that is no regular file, or larger than the format needs,
// is not read: reads give their defaults at once (a FIFO with no writer would
// block the open, /dev/zero gives bytes without end) and a write fails and
// changes nothing. A file of exactly 64 KiB is read.
TEST_F(PrivateProfile, OnlyRegularFilesUpTo64KiBAreRead)
{
    const std::string entry = "[S]\nA=1\n";
    const std::string limit = entry + "; " + std::string(65536 - entry.size() - 3, 'x') + "\n";
    ASSERT_EQ(limit.size(), 65536u);
    WriteTextFile(dir.file("limit.ini"), limit);
    WriteTextFile(dir.file("over.ini"), limit + ";");
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.ini").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.ini").c_str(), 0700), 0);
    const struct {
        const char* file;
        bool read;
    } cases[] = {{"limit.ini", true}, {"over.ini", false}, {"zero.ini", false}, {"fifo.ini", false},
                 {"folder.ini", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        path = dir.file(c.file);
        EXPECT_EQ(Read("S", "A"), c.read ? "1" : "dflt");
        EXPECT_EQ(ReadInt("S", "A"), c.read ? 1 : 77);
        if (!c.read) {
            EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "2", path.c_str()));
            if (std::string(c.file) == "over.ini") {
                EXPECT_EQ(ReadTextFile(path), limit + ";");
            }
        }
    }
}
#endif

TEST_F(PrivateProfile, CutsValuesToTheBuffer)
{
    WriteTextFile(path, "[S]\nLong=0123456789ABCDEFGHIJ\n");
    EXPECT_EQ(Read("S", "Long", "", 16), "0123456789ABCDE");
    EXPECT_EQ(Read("S", "Long", "", 2), "0");
    EXPECT_EQ(Read("S", "Long", "", 1), "");
    // 21 bytes are just enough for the 20 characters and the zero; size 1 above has room for the
    // zero alone.
    EXPECT_EQ(Read("S", "Long", "", 21), "0123456789ABCDEFGHIJ");

    // With size 0 not even a terminating zero may be written.
    char untouched = 'x';
    EXPECT_EQ(GetPrivateProfileStringA("S", "Long", "", &untouched, 0, path.c_str()), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(PrivateProfile, ReadsIntegersLikeWindows)
{
    WriteTextFile(path, "[S]\nMinus=-1\nBlanks=   42\nTrailing=12abc\nText=abc\nSign=-\nPlus=+7\n"
                        "Empty=\nNegative=-500\nBig=4294967295\n");
    // Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0. An
    // empty value counts as missing and gives the default 77. 4294967295 has all 32 bits set,
    // which reads as -1 when signed.
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"Minus", -1}, {"Blanks", 42}, {"Trailing", 12}, {"Text", 0},        {"Sign", 0},
        {"Plus", 7},   {"Empty", 77},  {"Missing", 77},  {"Negative", -500}, {"Big", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadInt("s", c.key), c.expected) << c.key;
}

TEST_F(PrivateProfile, WriteKeepsOtherSectionsKeysAndComments)
{
    const std::string before = "; settings of two programs\n"
                               "[Other]\n"
                               "Bitrate=64\n"
                               "\n"
                               "[VERevezar]\n"
                               "; chosen by hand\n"
                               "  bitrate = 160\n"
                               "Quality=40\n"
                               "\n"
                               "[Third]\n"
                               "garbage line\n"
                               "; trailing comment";
    WriteTextFile(path, before);

    // Only the entry written changes; the key keeps its spelling, and blank
    // lines and a line that is neither entry nor comment stay as they are.
    ASSERT_TRUE(WritePrivateProfileStringA("verevezar", "BITRATE", "192", path.c_str()));
    std::string expected = before;
    // The replaced text is 15 characters long. The line is written anew with the file's own
    // lower-case key, but its indent and the blanks around "=" are gone.
    expected.replace(expected.find("  bitrate = 160"), 15, "bitrate=192");
    EXPECT_EQ(ReadTextFile(path), expected);

    // A new key goes behind the section's last key.
    ASSERT_TRUE(WritePrivateProfileStringA("VERevezar", "LPF CutOff Freq", "-1", path.c_str()));
    // Skipping the 11 characters of the Quality line puts the new key ahead of the blank line that
    // closes the section.
    expected.insert(expected.find("Quality=40\n") + 11, "LPF CutOff Freq=-1\n");
    EXPECT_EQ(ReadTextFile(path), expected);

    // A null value deletes the key.
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "Bitrate", nullptr, path.c_str()));
    expected.erase(expected.find("Bitrate=64\n"), 11);
    EXPECT_EQ(ReadTextFile(path), expected);

    // A new section goes behind the last one; the comment ending the file stays last.
    ASSERT_TRUE(WritePrivateProfileStringA("New", "Key", "v", path.c_str()));
    expected.insert(expected.find("; trailing comment"), "[New]\nKey=v\n");
    EXPECT_EQ(ReadTextFile(path), expected);
    EXPECT_EQ(Read("VERevezar", "Bitrate"), "192");
    EXPECT_EQ(Read("new", "key"), "v");

    // The layout settles: writing the same value again changes no byte.
    const std::string settled = ReadTextFile(path);
    ASSERT_TRUE(WritePrivateProfileStringA("New", "Key", "v", path.c_str()));
    EXPECT_EQ(ReadTextFile(path), settled);
}

// Lines the parser skips (an unclosed "[", a line without "=" or without a
// key, a lone CR) stay as they are through any write, and keys behind an
// unclosed "[" stay in the section they were in.
TEST_F(PrivateProfile, WriteChangesOnlyTheEntryWritten)
{
    const struct {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        // A null value deletes the key; with a null key as well, the whole section goes. An empty
        // section name addresses the entries ahead of the first proper header.
        const char* value;
        std::string after;
    } cases[] = {
        {"unclosed header, new section", "[a\n]\nk=1\n", "S", "K", "v", "[a\n]\nk=1\n[S]\nK=v\n"},
        {"unclosed header, its key", "[a\n]\nk=1\n", "", "k", "2", "[a\n]\nk=2\n"},
        {"lone CR in an unclosed header", "[a\r]\nk]\nk]\nk=1\n\n\n[S]\nK=v\n", "S", "K", "w",
         "[a\r]\nk]\nk]\nk=1\n\n\n[S]\nK=w\n"},
        {"keys behind an unclosed header", "[S]\nA=1\n[b\nB=2\n", "S", "C", "3", "[S]\nA=1\n[b\nB=2\nC=3\n"},
        {"odd lines around the key", "[S]\n  x = 1  \ngarbage\n=novalue\r\nA=1\n", "s", "a", "2",
         "[S]\n  x = 1  \ngarbage\n=novalue\r\nA=2\n"},
        {"deleted key keeps its comment", "[S]\n; about A\nA=1\n\nB=2\n", "S", "A", nullptr,
         "[S]\n; about A\n\nB=2\n"},
        {"deleted section keeps the comment of the next", "[S]\nA=1\n[x\n; about T\n[T]\nB=2\n", "S", nullptr,
         nullptr, "; about T\n[T]\nB=2\n"},
        {"section without a name loses only its entries", "k=1\n[x\n; c\n[S]\nA=1\n", "", nullptr, nullptr,
         "[x\n; c\n[S]\nA=1\n"},
        {"byte-order mark and CRLF", "\xEF\xBB\xBF[a\r\nk=1\r\n", "S", "K", "v",
         "\xEF\xBB\xBF[a\r\nk=1\r\n[S]\r\nK=v\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(path, c.before);
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()));
        EXPECT_EQ(ReadTextFile(path), c.after);
        // Repeating the write must change nothing and still succeed, even where the key or section
        // is already deleted.
        ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()));
        EXPECT_EQ(ReadTextFile(path), c.after) << "the same write again";
        // Deleting a section leaves no single key to look up; a deleted key must read as the
        // default.
        if (c.key != nullptr) {
            EXPECT_EQ(Read(c.section, c.key), c.value != nullptr ? c.value : "dflt");
        }
    }
    // "[b" is not a header, so B belongs to S and no section b exists.
    WriteTextFile(path, "[S]\nA=1\n[b\nB=2\n");
    EXPECT_EQ(Read("S", "B"), "2");
    EXPECT_EQ(Read("b", "B"), "dflt");
}

TEST_F(PrivateProfile, WritesGoToTheFirstOfRepeatedSectionsAndKeys)
{
    WriteTextFile(path, "[S]\nA=1\nA=2\n[T]\nX=1\n[ s ]\nB=1\nA=5\n");
    // Writing A also removes its duplicate A=2 from the first section, but A=5 in the repeated
    // section stays. B is added to the first section although the repeat already has one.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "3", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("S", "B", "4", path.c_str()));
    EXPECT_EQ(Read("S", "A"), "3");
    EXPECT_EQ(Read("S", "B"), "4");
    EXPECT_EQ(ReadTextFile(path), "[S]\nA=3\nB=4\n[T]\nX=1\n[ s ]\nB=1\nA=5\n");

    // A null key deletes the first section only; the repeat then counts.
    ASSERT_TRUE(WritePrivateProfileStringA("s", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(ReadTextFile(path), "[T]\nX=1\n[ s ]\nB=1\nA=5\n");
    EXPECT_EQ(Read("S", "B"), "1");
    EXPECT_EQ(Read("S", "A"), "5");
}

// The writer tells repeated sections apart by marking their names inside its
// copy; a file holding such bytes itself keeps them, and its sections stay apart.
TEST_F(PrivateProfile, WriteKeepsFileBytesThatLookLikeItsMarks)
{
    const std::string mark(1, '\x01');
    const std::string name = mark + "1" + mark + "S";  // as a repeated [S] was marked
    // The second [S] forces the writer to mark a repeat while the file already holds a name of
    // that very shape. If the two were mixed up, B=2 and C=3 would end up in one section.
    WriteTextFile(path, "[S]\nA=1\n[" + name + "]\nB=2\n[S]\nC=3\n");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "9", path.c_str()));
    EXPECT_EQ(ReadTextFile(path), "[S]\nA=9\n[" + name + "]\nB=2\n[S]\nC=3\n");
    EXPECT_EQ(Read(name.c_str(), "B"), "2");
    // C stands in the repeated [S], which lookups do not reach while the first one exists.
    EXPECT_EQ(Read("S", "C"), "dflt");
}

// Text behind a zero byte is out of the parser's reach; rewriting the file
// would lose it, so the write is refused and the file stays as it is.
TEST_F(PrivateProfile, WriteRefusesAFileHoldingAZeroByte)
{
    // The length is given because the literal would otherwise end at its zero byte; 27 counts all
    // bytes including that one.
    const std::string text("[S]\nA=1\n; \0 binary\n[T]\nB=2\n", 27);
    WriteTextFile(path, text);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "9", path.c_str()));
    EXPECT_EQ(ReadTextFile(path), text);
    // Reading still works for entries ahead of the zero byte.
    EXPECT_EQ(Read("S", "A"), "1");
}

TEST_F(PrivateProfile, WriteKeepsTheCommentsOfAFileWithoutEntries)
{
    WriteTextFile(path, "; only comments\n\n# and another");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "v", path.c_str()));
    // With no entry in the file the new section goes behind the comments, and the last comment
    // first gets the line end it lacked.
    EXPECT_EQ(ReadTextFile(path), "; only comments\n\n# and another\n[S]\nK=v\n");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "w", path.c_str()));
    EXPECT_EQ(ReadTextFile(path), "; only comments\n\n# and another\n[S]\nK=w\n");
}

TEST_F(PrivateProfile, WriteCreatesTheFileInTheWindowsLayout)
{
    const char* keys[][2] = {
        {"UseChannelCoupling", "TRUE"}, {"Bitrate", "160"},        {"Quality", "40"},
        {"LPF CutOff Freq", "-1"},      {"MinBitrate", "48"},      {"MaxBitrate", "352"},
        {"UseBitrateLimit", "FALSE"},   {"UseHardLimit", "FALSE"},
    };
    // The first write creates file and header; each later one appends behind the last key, so the
    // file keeps the order of this list.
    for (const auto& key : keys)
        ASSERT_TRUE(WritePrivateProfileStringA("VERevezar", key[0], key[1], path.c_str()));
    EXPECT_EQ(ReadTextFile(path),
              "[VERevezar]\nUseChannelCoupling=TRUE\nBitrate=160\nQuality=40\nLPF CutOff Freq=-1\n"
              "MinBitrate=48\nMaxBitrate=352\nUseBitrateLimit=FALSE\nUseHardLimit=FALSE\n");
    EXPECT_EQ(ReadInt("VERevezar", "LPF CutOff Freq"), -1);

    // Nothing but the file is left in the directory.
    int entries = 0;
    // A helper file left behind by any of the eight writes would show up here as a second entry.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "test.ini");
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // The writer creates a missing file but not a missing directory.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", dir.file("no-such-dir/test.ini").c_str()));
}

TEST_F(PrivateProfile, WriteKeepsWindowsLineEnds)
{
    WriteTextFile(path, "[S]\r\nA=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "2", path.c_str()));
    // The added line takes its CRLF from the lines already in the file, and the read below must
    // not return the CR as part of the value.
    ASSERT_TRUE(WritePrivateProfileStringA("S", "B", "3", path.c_str()));
    EXPECT_EQ(ReadTextFile(path), "[S]\r\nA=2\r\nB=3\r\n");
    EXPECT_EQ(Read("S", "B"), "3");
}

TEST_F(PrivateProfile, ReaderNeverSeesAHalfWrittenFile)
{
    std::string text = "[S]\n";
    // About 10 KB of padding puts Last far from the start, so a read of a partly written file
    // would miss it and return the default.
    for (int i = 0; i < 200; ++i)
        text += "Padding" + std::to_string(i) + "=" + std::string(40, 'x') + "\n";
    text += "Value=0\nLast=end\n";
    WriteTextFile(path, text);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The values alternate between 1 and 8 characters, which shifts Last on every write;
        // overwriting in place would expose a broken tail.
        for (int i = 0; i < 300; ++i)
            WritePrivateProfileStringA("S", "Value", i % 2 ? "1" : "22222222", path.c_str());
        done = true;
    });
    int reads = 0;
    // The second condition guarantees at least one read even if the writer finishes before the
    // loop starts.
    while (!done || reads == 0) {
        ASSERT_EQ(Read("S", "Last"), "end") << "after " << reads << " reads";
        ++reads;
    }
    // The thread uses path and done by reference, so it has to end before they go out of scope.
    writer.join();
}

}  // namespace

#endif
