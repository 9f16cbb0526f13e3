// The real module, loaded the way the player loads it: its exports, the
// settings file beside it, and encodes through its format table and its
// factories, driven through the host's side of the boundary (on Windows in
// Microsoft's ABI, as the player is built).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "plugin/plugin.h"
#include "tests/boundary_host/host_calls.h"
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

    // Both formats, each through the table's CreateEncoder and through its
    // exported factory, driven as the player drives them: Create through the
    // framework table, ProcessData through the encoder table, then the
    // object let go by its last Release or deleted through its virtual
    // destructor. Every object and every framework block comes back.
    using Factory = int32_t (*)(Class_VCOM**);
    struct Case {
        const char* name;
        uint32_t fourcc;
        Factory factory;  // null: the table's CreateEncoder
        bool deleteDirectly;
    };
    const Case cases[] = {
        {"table-aotv.ogg", FourCC_AOTV, nullptr, false},
        {"table-atbt.wav", FourCC_ATBT, nullptr, true},
        {"factory-aotv.ogg", FourCC_AOTV, module.Get<Factory>("CreateInstance_ZUZuveziEnc"), true},
        {"factory-atbt.wav", FourCC_ATBT, module.Get<Factory>("CreateInstance_QXRIFFVorbisEnc"), false},
    };
    constexpr uint32_t Frames = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t blocksBefore = CoreGetLiveBlocks();
        const uint32_t objectsBefore = CoreGetLiveObjects();
        MemorySource source(MemorySource::Format(1, 2, 44100, 16), MakeSinePcm(1, 16, 44100, Frames, {440, 660}));
        MemoryOutput output;
        {
            Class_VCOM* object = nullptr;
            if (c.factory != nullptr)
                ASSERT_EQ(c.factory(&object), 0);
            else
                ASSERT_EQ(table.CreateEncoder(c.fourcc, &object), 0u);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(CoreGetLiveObjects(), objectsBefore + 1);
            const HostStreams streams(source, output);
            EncoderCreateInfo create{};
            create.FourCC = c.fourcc;
            create.Size = sizeof create;
            create.Source = streams.source();
            create.Output = streams.output();
            create.Param = param;
            ASSERT_EQ(HostCreate(object, &create), 0u);
            EXPECT_EQ(HostProcessData(object), 0u);
            if (c.deleteDirectly)
                HostDelete(object);
            else
                EXPECT_EQ(HostRelease(object), 0);
        }
        EXPECT_EQ(CoreGetLiveObjects(), objectsBefore) << "the encoder object was not destroyed";
        EXPECT_EQ(CoreGetLiveBlocks(), blocksBefore) << "a framework block was not released";

        std::vector<uint8_t> stream = output.bytes;
        if (c.fourcc == FourCC_ATBT) {
            ASSERT_EQ(Tag4(output.bytes, 0), "RIFF");
            EXPECT_EQ(Le16(output.bytes, 20), 0x674Fu);
            EXPECT_EQ(Le32(output.bytes, 54), Frames) << "fact chunk";
            ASSERT_EQ(Tag4(output.bytes, 58), "data");
            const uint32_t dataSize = Le32(output.bytes, 62);
            ASSERT_LE(66u + dataSize, output.bytes.size());
            stream.assign(output.bytes.begin() + 66, output.bytes.begin() + 66 + dataSize);
        }
        const DecodedStream decoded = DecodeOgg(stream);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.frames, Frames);
        EXPECT_EQ(decoded.channels, 2);
        // Asked for, the files go to a folder that a check with the Vorbis
        // tools reads afterwards (the test BoundaryOutputs.VorbisToolsAccept).
        if (const char* folder = std::getenv("ZUZ_BOUNDARY_OUTPUT_DIR"))
            WriteTextFile(std::string(folder) + "/" + c.name, std::string(output.bytes.begin(), output.bytes.end()));
    }
    EXPECT_EQ(table.FreeEncoderParam(param), 0u);
}

TEST(LoadedModule, EncodeThreadsExport)
{
    LoadedModule module;
    ASSERT_TRUE(module.loaded());
    auto setThreads = module.Get<int32_t (*)(int32_t)>("ZuZuveziSetEncodeThreads");
    ASSERT_NE(setThreads, nullptr);

    // Each call in order, with what it returns: 0 asks, 1..64 set and return
    // the count before, anything else is refused and changes nothing.
    struct Call {
        int32_t threads;
        int32_t returns;
    };
    const Call calls[] = {
        // The default is one thread; a count set is read back.
        {0, 1},
        {4, 1},
        {0, 4},
        // Refused, and the count stays.
        {65, -1},
        {-1, -1},
        {INT32_MIN, -1},
        {INT32_MAX, -1},
        {0, 4},
        // Both ends of the range.
        {64, 4},
        {1, 64},
        {0, 1},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.threads);
        EXPECT_EQ(setThreads(c.threads), c.returns);
    }

    // The count set through the export reaches the module's encodes: the
    // same stream on 4 threads as on 1.
    auto getInfo = module.Get<uint32_t (*)(PluginInfo*)>("VSSGetPluginInfo");
    ASSERT_NE(getInfo, nullptr);
    PluginInfo info{};
    EncoderTable table{};
    ASSERT_EQ(getInfo(&info), 0u);
    ASSERT_EQ(info.GetEncoderTable(&table), 0u);
    const std::vector<uint8_t> pcm = MakeMusicLikePcm(2, 44100, 2 * 44100, 0.9);
    VorbisEncParam param = QualityParam(40);
    auto encode = [&](int32_t threads) {
        EXPECT_EQ(setThreads(threads), threads == 4 ? 1 : 4);
        MemorySource source(MemorySource::Format(1, 2, 44100, 16), pcm);
        MemoryOutput output;
        Class_VCOM* object = nullptr;
        EXPECT_EQ(table.CreateEncoder(FourCC_AOTV, &object), 0u);
        if (object == nullptr)
            return std::vector<uint8_t>();
        const HostStreams streams(source, output);
        EncoderCreateInfo create{};
        create.FourCC = FourCC_AOTV;
        create.Size = sizeof create;
        create.Source = streams.source();
        create.Output = streams.output();
        create.Param = &param;
        EXPECT_EQ(HostCreate(object, &create), 0u);
        EXPECT_EQ(HostProcessData(object), 0u);
        EXPECT_EQ(HostRelease(object), 0);
        return WithoutSerials(output.bytes);
    };
    const std::vector<uint8_t> threaded = encode(4);
    const std::vector<uint8_t> alone = encode(1);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(FirstDifference(threaded, alone), "");
    EXPECT_EQ(setThreads(0), 1);
}

}  // namespace
