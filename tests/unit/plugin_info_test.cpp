// The plug-in's information record, its format table and the table's callbacks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "plugin/format_callbacks.h"
#include "plugin/module_state.h"
#include "plugin/plugin.h"
#include "tests/boundary_host/host_calls.h"
#include "tests/fixtures/global_state.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// The expected values are spelled out here, not taken from the plug-in's own sources, so a changed
// string or version number shows up as a failure even when the code agrees with itself.
TEST(PluginInfo, ExactRecord)
{
    PluginInfo info;
    // The 0xCC fill makes a skipped field visible: a Reserved1 that was never stored would read as
    // 0xCC bytes and fail its comparison with 0. The ASSERT on the next line ends the test on an
    // error result, before the string checks follow pointers that may still be fill bytes.
    std::memset(&info, 0xCC, sizeof info);
    ASSERT_EQ(VSSGetPluginInfo(&info), 0u);
    EXPECT_EQ(info.Version, 0x2500u);
    EXPECT_STREQ(info.Description, "Ogg Vorbis aoTuV beta3 Encoder for Sound Player Tirsel");
    EXPECT_STREQ(info.Author, "Pelomarn");
    EXPECT_NE(info.AuthorUrl, nullptr);
    EXPECT_STREQ(info.ShortName, "Ogg Vorbis aoTuV beta3 Encoder");
    EXPECT_EQ(info.Reserved1, 0u);
    // The host gets from this record to the format table through this pointer, so it has to be the
    // very function that the next test calls directly.
    EXPECT_EQ(info.GetEncoderTable, &GetEncoderTable);
    EXPECT_EQ(info.Reserved2, 0u);
    EXPECT_EQ(VSSGetPluginInfo(nullptr), static_cast<uint32_t>(VSS_E_INVALID));
}

// The three arrays run in parallel: index 0 is the bare Ogg format with extension "ogg", index 1
// the RIFF-wrapped one with "wav". Reordering one array without the others would pair a FourCC
// with the wrong name or extension.
TEST(PluginInfo, ExactFormatTable)
{
    EncoderTable table;
    std::memset(&table, 0xCC, sizeof table);
    ASSERT_EQ(GetEncoderTable(&table), 0u);
    // This has to be an ASSERT, since the lines below read entries 0 and 1 of each array.
    ASSERT_EQ(table.Count, 2u);
    EXPECT_EQ(table.FourCCs[0], FourCC_AOTV);
    EXPECT_EQ(table.FourCCs[1], FourCC_ATBT);
    EXPECT_STREQ(table.Names[0], "Ogg Vorbis File aoTuV beta3");
    EXPECT_STREQ(table.Names[1], "RIFF Ogg Vorbis File aoTuV beta3");
    EXPECT_STREQ(table.Extensions[0], "ogg");
    EXPECT_STREQ(table.Extensions[1], "wav");
    EXPECT_EQ(table.CreateEncoder, &CreateEncoder);
    EXPECT_EQ(table.OpenSettingsDialog, &OpenSettingsDialog);
    EXPECT_EQ(table.FreeEncoderParam, &FreeEncoderParam);
    EXPECT_EQ(table.LoadEncoderParam, &LoadEncoderParam);
    EXPECT_EQ(table.CopyEncoderParam, &CopyEncoderParam);
    EXPECT_EQ(GetEncoderTable(nullptr), static_cast<uint32_t>(VSS_E_INVALID));
}

TEST(PluginInfo, RecordLayouts)
{
    // The host reads these records by offset. The headers assert the 32-bit
    // sizes only; here every field's offset, for 32-bit hosts and for the
    // widened layout of 64-bit hosts (pointers and pointer-sized values take
    // 8 bytes at 8-byte alignment).
    struct Field {
        const char* name;
        // Here actual is what this build's compiler laid out; at32 and at64 are the expected
        // offsets, and one of the two is used per run. The sizeof rows use the same columns, which
        // also catches a field added at the end.
        size_t actual, at32, at64;
    };
    const bool wide = sizeof(void*) == 8;
    // With any other pointer size neither column would apply, so the test stops here.
    ASSERT_TRUE(wide || sizeof(void*) == 4);
    // The 64-bit column follows from alignment. In EncoderCreateInfo three 4-byte values fill
    // offsets 0, 4 and 8; Source would start at 12, which a 4-byte pointer can use, but an 8-byte
    // pointer moves up to 16. Six pointer-sized fields from there give 16 + 48 = 64 bytes, against
    // 12 + 24 = 36.
    const Field fields[] = {
        {"PluginInfo.Version", offsetof(PluginInfo, Version), 0, 0},
        {"PluginInfo.Description", offsetof(PluginInfo, Description), 4, 8},
        {"PluginInfo.Author", offsetof(PluginInfo, Author), 8, 16},
        {"PluginInfo.AuthorUrl", offsetof(PluginInfo, AuthorUrl), 12, 24},
        {"PluginInfo.ShortName", offsetof(PluginInfo, ShortName), 16, 32},
        {"PluginInfo.Reserved1", offsetof(PluginInfo, Reserved1), 20, 40},
        {"PluginInfo.GetEncoderTable", offsetof(PluginInfo, GetEncoderTable), 24, 48},
        {"PluginInfo.Reserved2", offsetof(PluginInfo, Reserved2), 28, 56},
        {"sizeof PluginInfo", sizeof(PluginInfo), 32, 64},
        {"EncoderTable.Count", offsetof(EncoderTable, Count), 0, 0},
        {"EncoderTable.FourCCs", offsetof(EncoderTable, FourCCs), 4, 8},
        {"EncoderTable.Names", offsetof(EncoderTable, Names), 8, 16},
        {"EncoderTable.Extensions", offsetof(EncoderTable, Extensions), 12, 24},
        {"EncoderTable.CreateEncoder", offsetof(EncoderTable, CreateEncoder), 16, 32},
        {"EncoderTable.OpenSettingsDialog", offsetof(EncoderTable, OpenSettingsDialog), 20, 40},
        {"EncoderTable.FreeEncoderParam", offsetof(EncoderTable, FreeEncoderParam), 24, 48},
        {"EncoderTable.LoadEncoderParam", offsetof(EncoderTable, LoadEncoderParam), 28, 56},
        {"EncoderTable.CopyEncoderParam", offsetof(EncoderTable, CopyEncoderParam), 32, 64},
        {"sizeof EncoderTable", sizeof(EncoderTable), 36, 72},
        {"EncoderCreateInfo.FourCC", offsetof(EncoderCreateInfo, FourCC), 0, 0},
        {"EncoderCreateInfo.Size", offsetof(EncoderCreateInfo, Size), 4, 4},
        {"EncoderCreateInfo.HostValue", offsetof(EncoderCreateInfo, HostValue), 8, 8},
        {"EncoderCreateInfo.Source", offsetof(EncoderCreateInfo, Source), 12, 16},
        {"EncoderCreateInfo.Output", offsetof(EncoderCreateInfo, Output), 16, 24},
        {"EncoderCreateInfo.Param", offsetof(EncoderCreateInfo, Param), 20, 32},
        {"EncoderCreateInfo.TrackInfo", offsetof(EncoderCreateInfo, TrackInfo), 24, 40},
        {"EncoderCreateInfo.ProgressProc", offsetof(EncoderCreateInfo, ProgressProc), 28, 48},
        {"EncoderCreateInfo.ProgressContext", offsetof(EncoderCreateInfo, ProgressContext), 32, 56},
        {"sizeof EncoderCreateInfo", sizeof(EncoderCreateInfo), 36, 64},
        // Fixed-width records: the same on every host.
        {"VorbisEncParam.Flags", offsetof(VorbisEncParam, Flags), 8, 8},
        {"VorbisEncParam.LpfCutOffFreq", offsetof(VorbisEncParam, LpfCutOffFreq), 20, 20},
        {"VorbisEncParam.MaxBitrate", offsetof(VorbisEncParam, MaxBitrate), 28, 28},
        {"TrackInfoRecord.TitleOffset", offsetof(TrackInfoRecord, TitleOffset), 12, 12},
        {"TrackInfoRecord.CommentOffset", offsetof(TrackInfoRecord, CommentOffset), 32, 32},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names every field that moved.
    for (const Field& f : fields)
        EXPECT_EQ(f.actual, wide ? f.at64 : f.at32) << f.name;
}

TEST(FormatCallbacks, CreateEncoderByFourCC)
{
    struct Case {
        uint32_t fourcc;
        uint32_t result;
        // The expected container flags are what tells the two served formats apart: 0 for AOTV, 2
        // for ATBT. The FourCC read back from the object can't do it, as it is the same for both.
        uint32_t containerFlags;
    } cases[] = {
        {FourCC_AOTV, 0, 0},
        {FourCC_ATBT, 0, 2},
        {MakeFourCC("TBTA"), VSS_E_FORMAT_NOT_SERVED, 0},  // reversed
        {MakeFourCC("aotv"), VSS_E_FORMAT_NOT_SERVED, 0},
    };
    for (const Case& c : cases) {
        // The sentinel is its own address: not null, and not an address a new object could have.
        // It is compared and never dereferenced.
        Class_VCOM* sentinel = reinterpret_cast<Class_VCOM*>(&sentinel);
        Class_VCOM* object = sentinel;
        EXPECT_EQ(CreateEncoder(c.fourcc, &object), c.result);
        // A refused FourCC leaves the sentinel in object, so the loop must move on before the Host
        // calls below would use it as an object.
        if (c.result != 0) {
            EXPECT_EQ(object, sentinel) << "nothing stored";
            continue;
        }
        EXPECT_EQ(HostContainerFlags(object), c.containerFlags);
        EXPECT_EQ(HostGetFourCC(object), FourCC_AOTV) << "both kinds identify as AOTV";
        HostRelease(object);
    }
    // The FourCC is a served one, so the failure comes from the null result pointer alone.
    EXPECT_EQ(CreateEncoder(FourCC_AOTV, nullptr), 0xFFFFFFFFu);
}

TEST(FormatCallbacks, SettingsRecords)
{
    // The directory is declared before the path scope, so it is destroyed after it, and the
    // settings path is in use no longer than its directory exists.
    TempDir dir;
    const SettingsPathScope settingsFile(dir.file("Encoder.cfg"));
    // The file is written through the global path that the scope above has set. The 64 checked
    // below then shows that LoadEncoderParam reads that same file.
    WriteTextFile(SettingsFilePath, "[VERevezar]\nBitrate=64\n");

    VorbisEncParam* loaded = nullptr;
    ASSERT_EQ(LoadEncoderParam(FourCC_ATBT, &loaded), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FourCC, FourCC_AOTV) << "records are AOTV whatever the format";
    EXPECT_EQ(loaded->Size, 32u);
    EXPECT_EQ(loaded->Bitrate, 64);

    VorbisEncParam odd{};
    // With this fill the FourCC and Size fields hold 0x5A5A5A5A, which is no valid record. A copy
    // that checked or repaired its source would fail the memcmp.
    std::memset(&odd, 0x5A, sizeof odd);
    VorbisEncParam* copy = nullptr;
    ASSERT_EQ(CopyEncoderParam(FourCC_AOTV, &copy, &odd), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, &odd, sizeof odd), 0) << "copied byte for byte, tag unchecked";

    // The slot starts with a known non-null pointer, so a call that stores null and one that
    // stores nothing can be told apart.
    VorbisEncParam* untouched = &odd;
    EXPECT_EQ(LoadEncoderParam(MakeFourCC("VTOA"), &untouched), -1);
    EXPECT_EQ(CopyEncoderParam(MakeFourCC("xxxx"), &untouched, &odd), -1);
    EXPECT_EQ(untouched, &odd) << "other FourCCs store nothing";

    {
        // Both calls succeeded above with the same served FourCC; under a limit of 0 they return
        // -1 and set the slot to null. That differs from an unserved FourCC, which leaves the slot
        // alone. The braces end the limit before the records are freed.
        const AllocLimitScope limit(0);
        VorbisEncParam* none = &odd;
        EXPECT_EQ(LoadEncoderParam(FourCC_AOTV, &none), -1);
        EXPECT_EQ(none, nullptr);
        none = &odd;
        EXPECT_EQ(CopyEncoderParam(FourCC_AOTV, &none, copy), -1);
        EXPECT_EQ(none, nullptr);
    }

    // The caller owns both records and gives each back once. The copy is released only here
    // because the block above still uses it as a source.
    EXPECT_EQ(FreeEncoderParam(loaded), 0u);
    EXPECT_EQ(FreeEncoderParam(copy), 0u);
    EXPECT_EQ(OpenSettingsDialog(MakeFourCC("xxxx"), 0, nullptr, 0), nullptr);
#if !defined(_WIN32)
    // This build has no dialog: no window and no record, whatever the format.
    for (uint32_t fourcc : {FourCC_AOTV, FourCC_ATBT}) {
        // The slot's address travels as the integer last argument, and the slot must still point
        // at odd afterwards.
        VorbisEncParam* slot = &odd;
        EXPECT_EQ(OpenSettingsDialog(fourcc, 0, nullptr, reinterpret_cast<intptr_t>(&slot)), nullptr);
        EXPECT_EQ(slot, &odd);
    }
#endif
}

#if defined(_WIN32)
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

TEST(ModuleLoad, SettingsPathBesideModule)
{
    char path[SettingsPathCapacity];
    CoreGetModulePath(path, sizeof path);
    int nameAt = 0;
    CoreGetFileNameOffset(path, &nameAt, 0);
    // The length of the module's own file name depends on how the test program is built, so it is
    // measured here; the length limit below is counted on the whole module path, name included.
    const size_t nameLength = std::strlen(path) - static_cast<size_t>(nameAt);

    TempDir dir;
    ModuleDirectoryScope moduleDirectory(dir.str());
    ASSERT_TRUE(FormSettingsFilePath(path));
    EXPECT_EQ(std::string(path), dir.str() + Separator + "Encoder.cfg");

    // A module path of 1023 characters still gives a settings path; one more
    // and nothing fits: the path stays empty instead of being cut.
    const std::string fitting = "/" + std::string(1023 - nameLength - 2, 'd');
    // With a module name of 20 characters the directory has 1 + 1001 = 1002, and 1002 + 1
    // separator + 20 makes 1023.
    CoreSetModuleDirectory(fitting.c_str());
    ASSERT_TRUE(FormSettingsFilePath(path));
    EXPECT_EQ(std::string(path), fitting + Separator + "Encoder.cfg");
    CoreSetModuleDirectory((fitting + "d").c_str());
    // Filling the buffer removes the path left by the successful call, so the zero checked below
    // must come from the failing one.
    std::memset(path, 'x', sizeof path);
    EXPECT_FALSE(FormSettingsFilePath(path));
    EXPECT_EQ(path[0], 0);
}

TEST(ModuleLoad, LoadWorkRunsOnce)
{
    TempDir first;
    TempDir second;
    const SettingsPathScope settingsFile("");  // the load work fills it
    ModuleDirectoryScope moduleDirectory(first.str());
    // The handle values are made up and only compared; two different ones show which call's value
    // was kept.
    EXPECT_EQ(OnModuleLoad(reinterpret_cast<HINSTANCE>(0x1000)), TRUE);
    // A copy is taken because the global path is compared with it after the second call.
    const std::string formed = SettingsFilePath;
    EXPECT_EQ(formed.find(first.str()), 0u);
    // Moving the module directory makes repeated work visible: a second run would form a path
    // under the other directory.
    CoreSetModuleDirectory(second.str().c_str());
    EXPECT_EQ(OnModuleLoad(reinterpret_cast<HINSTANCE>(0x2000)), TRUE);
    EXPECT_EQ(std::string(SettingsFilePath), formed);
    EXPECT_EQ(ModuleInstance, reinterpret_cast<HINSTANCE>(0x1000));
}

}  // namespace
