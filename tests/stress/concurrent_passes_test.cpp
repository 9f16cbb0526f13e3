// Sixteen encoder objects running ProcessData at once on sixteen threads, with
// different sample formats, both containers and different settings (some
// loaded from the settings file inside the pass), while other threads call
// the format table's callbacks, the settings loader and the settings file's
// writer. Every output must decode to the same PCM as the same encode run
// alone. The tsan preset runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "plugin/format_callbacks.h"
#include "plugin/plugin.h"
#include "settings/settings_loader.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/global_state.h"
#include "tests/fixtures/ogg_check.h"
#include "tests/fixtures/temp_dir.h"
#include "win32compat/win32_api.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The settings file of this test, and the record every load of it gives.
const char* const FileKeys[][2] = {
    {"UseChannelCoupling", "TRUE"}, {"Bitrate", "-1"},         {"Quality", "10"},
    {"LPF CutOff Freq", "-1"},      {"MinBitrate", "48"},      {"MaxBitrate", "352"},
    {"UseBitrateLimit", "FALSE"},   {"UseHardLimit", "FALSE"},
};
const VorbisEncParam FileRecord{FourCC_AOTV, 32, FlagCoupling, -1, 10, -1, 48, 352};

void WriteSettingsFile(const char* path)
{
    for (const auto& key : FileKeys)
        WritePrivateProfileStringA(SettingsSection, key[0], key[1], path);
}

struct Job {
    uint16_t tag, bits, channels;
    uint32_t rate;
    bool riff;
    const VorbisEncParam* param;  // null: the pass loads the settings file
    bool trackInfo;
};

const VorbisEncParam LowQuality = QualityParam(0);
const VorbisEncParam MidQuality = QualityParam(50);
const VorbisEncParam Managed{FourCC_AOTV, 32, FlagCoupling | FlagBitrateLimit | FlagHardLimit, 128, 40, -1,
                             96,          192};

std::vector<Job> Jobs()
{
    const struct {
        uint16_t tag, bits, channels;
        uint32_t rate;
    } formats[] = {
        {1, 8, 1, 22050},  {1, 16, 2, 44100}, {1, 24, 3, 48000}, {1, 32, 1, 32000},
        {3, 32, 2, 44100}, {3, 32, 6, 48000}, {1, 16, 1, 44100}, {1, 24, 2, 96000},
    };
    const VorbisEncParam* params[] = {&LowQuality, nullptr, &MidQuality, &Managed};
    std::vector<Job> jobs;
    for (int i = 0; i < 16; ++i) {
        const auto& f = formats[i % 8];
        const VorbisEncParam* param = params[i % 4];
        // libvorbis has no managed set-up for 96 kHz: quality mode there.
        if (param == &Managed && f.rate > 50000)
            param = &MidQuality;
        jobs.push_back(Job{f.tag, f.bits, f.channels, f.rate, i >= 8, param, i % 3 == 0});
    }
    return jobs;
}

Bytes JobPcm(const Job& job)
{
    std::vector<double> tones;
    for (uint16_t c = 0; c < job.channels; ++c)
        tones.push_back(330.0 + 110.0 * c);
    return MakeSinePcm(job.tag, job.bits, job.rate, job.rate * 3 / 2, tones);
}

// One pass as a host runs it: the format table's factory, Create, ProcessData.
// Returns the Ogg stream (the data chunk for ATBT); empty on any failure.
Bytes Encode(const Job& job, const Bytes& pcm, const Bytes& trackInfo)
{
    MemorySource source(MemorySource::Format(job.tag, job.channels, job.rate, job.bits), pcm);
    MemoryOutput output;
    Class_VCOM* object = nullptr;
    if (CreateEncoder(job.riff ? FourCC_ATBT : FourCC_AOTV, &object) != 0 || object == nullptr)
        return {};
    const HostStreams streams(source, output);
    EncoderCreateInfo info{};
    info.FourCC = FourCC_VSSE;
    info.Size = sizeof info;
    info.Source = streams.source();
    info.Output = streams.output();
    info.Param = const_cast<VorbisEncParam*>(job.param);
    info.TrackInfo = job.trackInfo ? reinterpret_cast<const TrackInfoRecord*>(trackInfo.data()) : nullptr;
    uint32_t result = object->Create(&info);
    void* encoder = nullptr;
    if (result == 0)
        result = object->QueryInterface(FourCC_VSSE, &encoder);
    if (result == 0) {
        result = static_cast<Class_VSSEncoder*>(encoder)->ProcessData();
        static_cast<Class_VSSEncoder*>(encoder)->Release();
    }
    object->Release();
    if (result != 0)
        return {};
    if (!job.riff)
        return output.bytes;
    const Bytes& file = output.bytes;
    if (file.size() < 66 || Le32(file, 62) > file.size() - 66)
        return {};
    return Bytes(file.begin() + 66, file.begin() + 66 + Le32(file, 62));
}

bool SameRecord(const VorbisEncParam* a, const VorbisEncParam& b)
{
    return a != nullptr && std::memcmp(a, &b, sizeof b) == 0;
}

TEST(ConcurrentPasses, SixteenPassesMatchTheSameEncodesRunAlone)
{
    TempDir dir;
    const SettingsPathScope settingsFile(dir.file(SettingsFileName));
    WriteSettingsFile(SettingsFilePath);
    const std::vector<Job> jobs = Jobs();
    const Bytes trackInfo = MakeTrackInfo({"Artist", "Title", "Album", "2024", "5", "Genre", "Comment"});
    std::vector<Bytes> pcm;
    std::vector<DecodedStream> alone;
    for (const Job& job : jobs) {
        pcm.push_back(JobPcm(job));
        const Bytes stream = Encode(job, pcm.back(), trackInfo);
        ASSERT_FALSE(stream.empty()) << "job " << alone.size() << " alone";
        alone.push_back(DecodeOgg(stream, /*keepSamples=*/true));
        ASSERT_TRUE(alone.back().ok) << alone.back().error;
        ASSERT_EQ(alone.back().frames, jobs[alone.size() - 1].rate * 3 / 2);
    }

    // The encoders start together; the other threads run until they are done.
    std::mutex gate;
    std::condition_variable opened;
    bool go = false;
    std::atomic<int> running{static_cast<int>(jobs.size())};
    std::atomic<int> sideFailures{0};
    std::vector<Bytes> together(jobs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs.size(); ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> hold(gate);
                opened.wait(hold, [&] { return go; });
            }
            together[i] = Encode(jobs[i], pcm[i], trackInfo);
            --running;
        });
    }
    // The host's interface thread: plug-in information, format table, records.
    threads.emplace_back([&] {
        while (running > 0) {
            PluginInfo plugin{};
            EncoderTable table{};
            if (VSSGetPluginInfo(&plugin) != 0 || plugin.GetEncoderTable(&table) != 0) {
                ++sideFailures;
                return;
            }
            for (uint32_t f = 0; f < table.Count; ++f) {
                VorbisEncParam* loaded = nullptr;
                VorbisEncParam* copy = nullptr;
                if (table.LoadEncoderParam(table.FourCCs[f], &loaded) != 0 ||
                    !SameRecord(loaded, FileRecord) ||
                    table.CopyEncoderParam(table.FourCCs[f], &copy, loaded) != 0 ||
                    !SameRecord(copy, FileRecord))
                    ++sideFailures;
                table.FreeEncoderParam(copy);
                table.FreeEncoderParam(loaded);
                Class_VCOM* object = nullptr;
                if (table.CreateEncoder(table.FourCCs[f], &object) != 0 || object == nullptr)
                    ++sideFailures;
                else
                    object->Release();
            }
            Class_VCOM* none = nullptr;
            if (table.CreateEncoder(MakeFourCC("MP3 "), &none) != VSS_E_FORMAT_NOT_SERVED)
                ++sideFailures;
        }
    });
    // A second loader, and the settings dialog's OK writing the same values.
    threads.emplace_back([&] {
        while (running > 0) {
            int mode = -1;
            VorbisEncParam* loaded = LoadVorbisEncParam(&mode);
            if (!SameRecord(loaded, FileRecord) || mode != 0)
                ++sideFailures;
            CoreFree(loaded);
        }
    });
    threads.emplace_back([&] {
        while (running > 0)
            WriteSettingsFile(SettingsFilePath);
    });

    {
        std::lock_guard<std::mutex> hold(gate);
        go = true;
    }
    opened.notify_all();
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(sideFailures, 0);
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        ASSERT_FALSE(together[i].empty());
        const DecodedStream d = DecodeOgg(together[i], /*keepSamples=*/true);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.channels, alone[i].channels);
        EXPECT_EQ(d.rate, alone[i].rate);
        EXPECT_EQ(d.comments, alone[i].comments);
        EXPECT_TRUE(d.planes == alone[i].planes) << "decoded PCM differs from the encode run alone";
    }
}

}  // namespace
