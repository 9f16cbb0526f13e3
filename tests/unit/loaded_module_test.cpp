// The real module, loaded the way the player loads it: its exports, the
// settings file beside it, and an encode through its format table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "plugin/plugin.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/ogg_check.h"
#include "tests/fixtures/temp_dir.h"

namespace {

class LoadedModule {
public:
    LoadedModule()
    {
#if defined(_WIN32)
        handle_ = LoadLibraryA(ZUZ_PLUGIN_FILE);
#else
        handle_ = dlopen("./" ZUZ_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~LoadedModule()
    {
#if defined(_WIN32)
        if (handle_ != nullptr)
            FreeLibrary(static_cast<HMODULE>(handle_));
#else
        if (handle_ != nullptr)
            dlclose(handle_);
#endif
    }
    bool loaded() const
    {
        return handle_ != nullptr;
    }

    template <typename Function>
    Function Get(const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        return reinterpret_cast<Function>(dlsym(handle_, name));
#endif
    }

private:
    void* handle_ = nullptr;
};

TEST(LoadedModule, ExportsTableAndSettingsBesideIt)
{
    // The module reads its location once, at load: point it at a folder of
    // our own first, with a settings file in it.
    TempDir dir;
    WriteTextFile(dir.file("Encoder.cfg"), "[VERevezar]\nBitrate=64\nUseBitrateLimit=TRUE\n");
    CoreSetModuleDirectory(dir.str().c_str());
    LoadedModule module;
    CoreSetModuleDirectory(nullptr);
    ASSERT_TRUE(module.loaded());

    auto getInfo = module.Get<uint32_t (*)(PluginInfo*)>("VSSGetPluginInfo");
    ASSERT_NE(getInfo, nullptr);
    ASSERT_NE(module.Get<void*>("CreateInstance_ZUZuveziEnc"), nullptr);
    ASSERT_NE(module.Get<void*>("CreateInstance_QXRIFFVorbisEnc"), nullptr);

    // The module's own release is the project's version; the record's
    // Version field is the interface's.
    auto release = module.Get<const char* (*)()>("ZuZuveziModuleVersion");
    ASSERT_NE(release, nullptr);
    EXPECT_STREQ(release(), ZUZ_PROJECT_VERSION);

    PluginInfo info{};
    ASSERT_EQ(getInfo(&info), 0u);
    EXPECT_EQ(info.Version, 0x2500u);
    EXPECT_STREQ(info.Description, "Ogg Vorbis aoTuV beta3 Encoder for Sound Player Tirsel");
    EXPECT_EQ(getInfo(nullptr), static_cast<uint32_t>(VSS_E_INVALID));
    EncoderTable table{};
    ASSERT_EQ(info.GetEncoderTable(&table), 0u);
    ASSERT_EQ(table.Count, 2u);
    EXPECT_STREQ(table.Extensions[1], "wav");

    VorbisEncParam* param = nullptr;
    ASSERT_EQ(table.LoadEncoderParam(FourCC_AOTV, &param), 0);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->Bitrate, 64) << "the settings file beside the module was read";
    EXPECT_EQ(param->Flags, static_cast<uint32_t>(FlagCoupling | FlagBitrateLimit));

    // One encode through the table's factory with the loaded record.
    Class_VCOM* object = nullptr;
    ASSERT_EQ(table.CreateEncoder(FourCC_ATBT, &object), 0u);
    auto* encoder = dynamic_cast<Class_VSSEncoder*>(object);
    ASSERT_NE(encoder, nullptr);
    MemorySource source(MemorySource::Format(1, 2, 44100, 16), MakeSinePcm(1, 16, 44100, 20000, {440, 660}));
    MemoryOutput output;
    EncoderCreateInfo create{};
    create.FourCC = FourCC_ATBT;
    create.Size = sizeof create;
    create.Source = &source;
    create.Output = &output;
    create.Param = param;
    ASSERT_EQ(encoder->Create(&create), 0u);
    EXPECT_EQ(encoder->ProcessData(), 0u);
    object->Release();
    EXPECT_EQ(table.FreeEncoderParam(param), 0u);

    ASSERT_EQ(Tag4(output.bytes, 0), "RIFF");
    EXPECT_EQ(Le32(output.bytes, 54), 20000u);
}

}  // namespace
