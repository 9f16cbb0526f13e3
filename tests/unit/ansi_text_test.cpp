// Narrow strings, code page conversion and timing of the Windows API as the
// plug-in uses them: the system's own on Windows, the stand-ins elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/qxlib_core.h"
#include "win32compat/win32_api.h"

#ifndef _WIN32
#include <clocale>
#include <filesystem>

#include "tests/fixtures/temp_dir.h"
#endif

namespace {

std::u16string ToWide(UINT codePage, const char* text, int length = -1)
{
    const int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    std::vector<WCHAR> wide(static_cast<size_t>(needed > 0 ? needed : 0) + 1, 0);
    const int written = MultiByteToWideChar(codePage, 0, text, length, wide.data(), needed);
    EXPECT_EQ(written, needed);
    return std::u16string(reinterpret_cast<const char16_t*>(wide.data()), static_cast<size_t>(written));
}

std::string Utf8Of(const std::u16string& wide)
{
    const int needed = CoreWideToUtf8(nullptr, 0, wide.c_str(), -1);
    std::string text(static_cast<size_t>(needed), '\0');
    CoreWideToUtf8(text.data(), needed, wide.c_str(), -1);
    return text.c_str();
}

TEST(AnsiStrings, LengthCopyAndCaseBlindCompare)
{
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA(""), 0);
    EXPECT_EQ(lstrlenA("Encoder.cfg"), 11);

    char buffer[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(lstrcpyA(buffer, "Encoder.cfg"), buffer);
    EXPECT_STREQ(buffer, "Encoder.cfg");

    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"FALSE", "false", 0}, {"TRUE", "tRuE", 0},  {"", "", 0},          {"no", "FALSE", 1},
        {"FALS", "FALSE", -1}, {"FALSE", "FALS", 1}, {"TRUE1", "TRUE", 1}, {"abc", "ABD", -1},
    };
    for (const auto& c : cases) {
        const int result = lstrcmpiA(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(MultiByteToWide, CountsAndBufferRules)
{
    // -1: zero-terminated, the terminator counted; an explicit length converts just that.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, u8"\u8868\U0001F600", -1, nullptr, 0), 4);
    EXPECT_EQ(ToWide(CP_UTF8, u8"a\u8868\U0001F600"), std::u16string(u"a\u8868\U0001F600") + u'\0');

    WCHAR small[3] = {0x7777, 0x7777, 0x7777};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 3), 0);  // room for 3 of 4
    WCHAR exact[4];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, exact, 4), 4);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(exact), 4), std::u16string(u"abc", 4));
}

TEST(MultiByteToWide, CodePage932KeepsBackslashAndTrailBytes)
{
    // "品質ベース" and "表示\ソフト" in code page 932: 0x95 0x5C and 0x83 0x5C carry
    // 0x5C as trail byte; the lone 0x5C is a backslash.
    EXPECT_EQ(ToWide(932, "\x95\x69\x8e\xbf\x83\x78\x81\x5b\x83\x58"), std::u16string(u"品質ベース") + u'\0');
    EXPECT_EQ(ToWide(932, "\x95\x5c\x8e\xa6\x5c\x83\x5c\x83\x74\x83\x67"),
              std::u16string(u"表示\\ソフト") + u'\0');
}

#ifndef _WIN32
// The process runs in a Shift-JIS locale built for the test (localedef, no
// system change); the ANSI code page then follows that locale.
class ShiftJisLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        localeDir = new TempDir;
        const std::string command =
            "localedef -f SHIFT_JIS -i ja_JP '" + localeDir->file("ja_JP.SJIS") + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());  // warns that Shift-JIS is not ASCII compatible
    }
    static void TearDownTestSuite()
    {
        delete localeDir;
        localeDir = nullptr;
    }

    void SetUp() override
    {
        if (!std::filesystem::exists(localeDir->path() / "ja_JP.SJIS" / "LC_CTYPE"))
            GTEST_SKIP() << "localedef could not build a ja_JP Shift-JIS locale";
        const char* oldPath = std::getenv("LOCPATH");
        hadLocPath = oldPath != nullptr;
        if (hadLocPath)
            savedLocPath = oldPath;
        savedLocale = std::setlocale(LC_ALL, nullptr);
        setenv("LOCPATH", localeDir->str().c_str(), 1);
        if (std::setlocale(LC_ALL, "ja_JP.SJIS") == nullptr)
            GTEST_SKIP() << "the Shift-JIS locale built by localedef does not load";
    }
    void TearDown() override
    {
        if (!savedLocale.empty())
            std::setlocale(LC_ALL, savedLocale.c_str());
        if (hadLocPath)
            setenv("LOCPATH", savedLocPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }

    static TempDir* localeDir;
    std::string savedLocale;
    std::string savedLocPath;
    bool hadLocPath = false;
};
TempDir* ShiftJisLocale::localeDir = nullptr;
#else
// Windows (Wine with LC_ALL=ja_JP.UTF-8): the ANSI code page must be 932.
class ShiftJisLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetACP() != 932)
            GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932 (Japanese)";
    }
};
#endif

TEST_F(ShiftJisLocale, AnsiTextReachesUtf8Intact)
{
    // "表示\ソフト テスト" as the host hands it over: Shift-JIS bytes.
    const char* ansi = "\x95\x5c\x8e\xa6\x5c\x83\x5c\x83\x74\x83\x67 \x83\x65\x83\x58\x83\x67";
    const std::u16string wide = ToWide(CP_ACP, ansi);
    EXPECT_EQ(wide.size(), 11u);  // ten characters and the terminator
    EXPECT_EQ(Utf8Of(wide), u8"表示\\ソフト テスト");
}

TEST(Timing, ClockAdvancesAcrossASleep)
{
    Sleep(0);  // returns at once
    const DWORD start = timeGetTime();
    Sleep(30);
    const DWORD elapsed = timeGetTime() - start;  // unsigned: correct across the wrap
    EXPECT_GE(elapsed, 25u);
    EXPECT_LT(elapsed, 5000u);
}

#ifndef _WIN32
TEST(MultiByteToWide, StandInReplacesInvalidBytes)
{
    // Invalid UTF-8 becomes U+FFFD; the C locale reads as Windows code page 1252.
    EXPECT_EQ(ToWide(CP_UTF8, "a\xff"
                              "b"),
              std::u16string(u"a\uFFFDb") + u'\0');
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ToWide(CP_ACP, "caf\xe9 \x80"), std::u16string(u"caf\u00e9 \u20ac") + u'\0');
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
}
#endif

}  // namespace
