// LoadVorbisEncParam against settings files written byte for byte, and the
// table of encoding modes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/qxlib_core.h"
#include "plugin/module_state.h"
#include "settings/encoding_modes.h"
#include "settings/settings_loader.h"
#include "settings/vorbis_enc_param.h"
#include "tests/fixtures/global_state.h"
#include "tests/fixtures/temp_dir.h"
#include "win32compat/win32_api.h"

namespace {

// The loader's record comes from the core allocator, so it has to go back through CoreFree and not
// through delete, which unique_ptr would use by default.
struct FreeWithCore {
    void operator()(VorbisEncParam* param) const { CoreFree(param); }
};
using ParamPtr = std::unique_ptr<VorbisEncParam, FreeWithCore>;

// Points SettingsFilePath at a file of a fresh directory for one test and
// puts the old path back afterwards.
class SettingsLoader : public ::testing::Test {
protected:
    // The path is a global shared by the whole process, so it is saved before UsePath overwrites
    // it. Nothing creates the new file here; a test that wants one writes it first.
    void SetUp() override
    {
        std::memcpy(savedPath, SettingsFilePath, sizeof savedPath);
        UsePath(dir.file(SettingsFileName));
    }
    // Runs even when an assertion ends the test body early, so the next test doesn't inherit a
    // path into a removed directory.
    void TearDown() override { std::memcpy(SettingsFilePath, savedPath, sizeof savedPath); }

    // Copies the terminator too, hence the strict length check: a path as long as the buffer would
    // leave no room for it.
    void UsePath(const std::string& path)
    {
        ASSERT_LT(path.size(), sizeof SettingsFilePath);
        std::memcpy(SettingsFilePath, path.c_str(), path.size() + 1);
    }

    TempDir dir;
    char savedPath[SettingsPathCapacity];
};

// Fields in the order of the rows below; mode is the index of the bitrate in ModeBitrates, such as
// 7 for 160 and 0 for -1.
struct Expected {
    uint32_t flags;
    int32_t bitrate, quality, cutOff, minBitrate, maxBitrate;
    int mode;
};
constexpr Expected Defaults{FlagCoupling, 160, 40, -1, 48, 352, 7};

// mode is passed by value, so it must be read after the load. The null check returns from this
// helper before the record is touched.
void ExpectRecord(const VorbisEncParam* param, int mode, const Expected& e)
{
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->FourCC, 0x56544F41u);
    EXPECT_EQ(param->Size, 32u);
    EXPECT_EQ(param->Flags, e.flags);
    EXPECT_EQ(param->Bitrate, e.bitrate);
    EXPECT_EQ(param->Quality, e.quality);
    EXPECT_EQ(param->LpfCutOffFreq, e.cutOff);
    EXPECT_EQ(param->MinBitrate, e.minBitrate);
    EXPECT_EQ(param->MaxBitrate, e.maxBitrate);
    EXPECT_EQ(mode, e.mode);
}

TEST_F(SettingsLoader, NoFileGivesTheDefaults)
{
    // -5 is no table index, so a loader that leaves the mode unwritten shows up.
    int mode = -5;
    const ParamPtr param(LoadVorbisEncParam(&mode));
    ExpectRecord(param.get(), mode, Defaults);
}

TEST_F(SettingsLoader, EmptyPathGivesTheDefaultsWithoutReadingAFile)
{
    // The module's directory did not fit the path buffer.
    SettingsFilePath[0] = 0;
    int mode = -5;
    const ParamPtr param(LoadVorbisEncParam(&mode));
    ExpectRecord(param.get(), mode, Defaults);
}

// A bitrate has to be one of the table's values: 150, 0 and "abc" all fall back to 160 and mode 7.
// Keys outside the VERevezar section have no effect. Quality is taken as it stands, even 250 or
// -10.
TEST_F(SettingsLoader, AppliesEveryRuleOfTheFile)
{
    // Switches react to the words true and false in any letter case. "yes" and "1" leave the limit
    // flags off, and "no" or an empty value leaves coupling on, since unknown text keeps the
    // default.
    const uint32_t C = FlagCoupling, L = FlagBitrateLimit, H = FlagHardLimit;
    // A bitrate above zero pulls the limits around it: at 128 a minimum of 200 drops to 128 and a
    // maximum of 64 rises to 128. A negative minimum becomes 0. The cut-off is capped at 48000,
    // but negative values pass through and unreadable text gives 0.
    const struct {
        const char* file;
        // With bitrate -1 both limit flags stay clear even when the file sets them, and the
        // minimum and maximum aren't fitted to each other: 200 and 64 are kept, and so is a
        // maximum of -7.
        Expected expected;
    } cases[] = {
        {"", Defaults},
        {"[Other]\nBitrate=64\nQuality=10\n", Defaults},
        {"[VERevezar]\nBitrate=150\n", Defaults},
        {"[VERevezar]\nBitrate=0\n", Defaults},
        {"[VERevezar]\nBitrate=abc\n", Defaults},
        {"[VERevezar]\nBitrate=-1\nUseBitrateLimit=TRUE\nUseHardLimit=TRUE\nMinBitrate=200\nMaxBitrate=64\n",
         {C, -1, 40, -1, 200, 64, 0}},
        {"[VERevezar]\nUseChannelCoupling=no\n", Defaults},
        {"[VERevezar]\nUseChannelCoupling=false\n", {0, 160, 40, -1, 48, 352, 7}},
        {"[VERevezar]\nUseChannelCoupling=\n", Defaults},
        {"[VERevezar]\nBitrate=192\nUseBitrateLimit=yes\nUseHardLimit=1\n", {C, 192, 40, -1, 48, 352, 8}},
        {"[VERevezar]\nBitrate=192\nUseBitrateLimit=true\n", {C | L, 192, 40, -1, 48, 352, 8}},
        {"[VERevezar]\nBitrate=192\nUseHardLimit=True\n", {C | H, 192, 40, -1, 48, 352, 8}},
        {"[VERevezar]\nUseBitrateLimit=TRUE\nUseHardLimit=TRUE\n", {C | L | H, 160, 40, -1, 48, 352, 7}},
        {"[VERevezar]\nLPF CutOff Freq=96000\n", {C, 160, 40, 48000, 48, 352, 7}},
        {"[VERevezar]\nLPF CutOff Freq=48000\n", {C, 160, 40, 48000, 48, 352, 7}},
        {"[VERevezar]\nLPF CutOff Freq=48001\n", {C, 160, 40, 48000, 48, 352, 7}},
        {"[VERevezar]\nLPF CutOff Freq=47999\n", {C, 160, 40, 47999, 48, 352, 7}},
        {"[VERevezar]\nLPF CutOff Freq=44100\n", {C, 160, 40, 44100, 48, 352, 7}},
        {"[VERevezar]\nLPF CutOff Freq=-500\n", {C, 160, 40, -500, 48, 352, 7}},
        {"[VERevezar]\nLPF CutOff Freq=abc\n", {C, 160, 40, 0, 48, 352, 7}},
        {"[VERevezar]\nBitrate=128\nMinBitrate=-5\n", {C, 128, 40, -1, 0, 352, 6}},
        {"[VERevezar]\nBitrate=128\nMinBitrate=200\n", {C, 128, 40, -1, 128, 352, 6}},
        {"[VERevezar]\nBitrate=128\nMaxBitrate=64\n", {C, 128, 40, -1, 48, 128, 6}},
        {"[VERevezar]\nBitrate=-1\nMinBitrate=-5\nMaxBitrate=-7\n", {C, -1, 40, -1, 0, -7, 0}},
        {"[VERevezar]\nMinBitrate=abc\n", {C, 160, 40, -1, 0, 352, 7}},
        {"[VERevezar]\nQuality=250\n", {C, 160, 250, -1, 48, 352, 7}},
        {"[VERevezar]\nQuality=-10\n", {C, 160, -10, -1, 48, 352, 7}},
        // Profile case rules and blanks around '='.
        {"[verevezar]\nbitrate = 224\nlpf cutoff freq = 16000\nusechannelcoupling = FaLsE\n",
         {0, 224, 40, 16000, 48, 352, 9}},
        // What the settings dialog writes from the defaults, with Windows line ends.
        {"[VERevezar]\r\nUseChannelCoupling=TRUE\r\nBitrate=160\r\nQuality=40\r\nLPF CutOff Freq=-1\r\n"
         "MinBitrate=48\r\nMaxBitrate=352\r\nUseBitrateLimit=FALSE\r\nUseHardLimit=FALSE\r\n",
         Defaults},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A file of its own for every case: profile readers may cache by file.
        const std::string path = dir.file("case" + std::to_string(index++) + ".cfg");
        WriteTextFile(path, c.file);
        UsePath(path);
        int mode = -5;
        const ParamPtr param(LoadVorbisEncParam(&mode));
        SCOPED_TRACE(c.file);
        ExpectRecord(param.get(), mode, c.expected);
    }
}

// Ties the file format to the table: an entry's bitrate must load as that entry's index, including
// -1 at index 0.
TEST_F(SettingsLoader, EveryTableBitrateLoadsAsItsMode)
{
    for (int i = 0; i < ModeCount; ++i) {
        const std::string path = dir.file("mode" + std::to_string(i) + ".cfg");
        WriteTextFile(path, "[VERevezar]\nBitrate=" + std::to_string(ModeBitrates[i]) + "\n");
        UsePath(path);
        int mode = -5;
        const ParamPtr param(LoadVorbisEncParam(&mode));
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->Bitrate, ModeBitrates[i]);
        EXPECT_EQ(mode, i);
    }
    // The mode index is optional.
    const ParamPtr param(LoadVorbisEncParam(nullptr));
    // The path still names the last file of the loop, so the last table bitrate is expected.
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->Bitrate, ModeBitrates[ModeCount - 1]);
}

TEST_F(SettingsLoader, NoMemoryGivesNoRecord)
{
    int mode = -5;
    VorbisEncParam* param = nullptr;
    {
        // The block ends the limit before the checks run, so that their own allocations aren't
        // refused.
        const AllocLimitScope limit(0);
        param = LoadVorbisEncParam(&mode);
    }
    EXPECT_EQ(param, nullptr);
    // Without a record the caller's mode must stay as it was.
    EXPECT_EQ(mode, -5);
    // The checks above don't end the test, so a record returned by mistake is still released.
    CoreFree(param);
}

TEST(ModeTable, BitratesTextsAndFallback)
{
    // A literal copy of the table, so that a change of value or order in the table fails here; the
    // positions are the mode numbers the other tests expect.
    const int32_t bitrates[ModeCount] = {-1, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352};
    for (int i = 0; i < ModeCount; ++i) {
        EXPECT_EQ(ModeBitrates[i], bitrates[i]) << i;
        EXPECT_EQ(ModeIndexBitrate(i), bitrates[i]) << i;
        // Entry 0 has Japanese text instead of a number and is compared further down.
        if (i > 0) {
            EXPECT_EQ(std::string(ModeTexts[i]), std::to_string(bitrates[i]) + "kbps");
        }
    }
    EXPECT_EQ(ModeBitrates[DefaultModeIndex], 160);
    EXPECT_EQ(ModeIndexBitrate(-1), 160);
    // One step outside either end of the table gives the default bitrate.
    EXPECT_EQ(ModeIndexBitrate(ModeCount), 160);

    // The quality-mode text is "品質ベース" in code page 932.
    WCHAR wide[16] = {};
    // With length -1 the count includes the terminator: five characters return 6, and n - 1 drops
    // it. A failed conversion returns 0 and compares as an empty string.
    const int n = MultiByteToWideChar(932, 0, ModeTexts[0], -1, wide, 16);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide), n > 0 ? n - 1 : 0), u"品質ベース");
    EXPECT_STREQ(SettingsSection, "VERevezar");
    EXPECT_STREQ(SettingsFileName, "Encoder.cfg");
}

}  // namespace
