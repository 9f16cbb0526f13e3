// Arbitrary bytes as the settings file "Encoder.cfg", read by LoadVorbisEncParam
// through the private-profile functions. Every record it returns keeps the
// record's invariants; writing the record's eight keys back into the same file
// (as the settings dialog's OK does) and loading again gives the same record;
// each key then reads back as the text written, unless its write failed and
// left the file unchanged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "settings/encoding_modes.h"
#include "settings/settings_loader.h"
#include "settings/vorbis_enc_param.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fuzz/fuzz_check.h"
#include "win32compat/win32_api.h"

namespace {

struct FreeWithCore {
    void operator()(VorbisEncParam* param) const { CoreFree(param); }
};
using ParamPtr = std::unique_ptr<VorbisEncParam, FreeWithCore>;

// The settings file of this process, in a folder removed at exit.
const std::string& SettingsFile()
{
    static TempDir dir;
    static const std::string path = [] {
        const std::string file = dir.file(SettingsFileName);
        FuzzRequire(file.size() < sizeof SettingsFilePath, "settings path fits");
        std::memcpy(SettingsFilePath, file.c_str(), file.size() + 1);
        return file;
    }();
    return path;
}

ParamPtr Load(int* mode)
{
    ParamPtr param(LoadVorbisEncParam(mode));
    FuzzRequire(param != nullptr, "the loader returns a record");
    return param;
}

void CheckInvariants(const VorbisEncParam& p, int mode)
{
    FuzzRequire(p.FourCC == FourCC_AOTV, "tag is AOTV");
    FuzzRequire(p.Size == 32, "size is 32");
    FuzzRequire((p.Flags & ~uint32_t{FlagCoupling | FlagBitrateLimit | FlagHardLimit}) == 0,
                "only the three flag bits");
    FuzzRequire(mode >= 0 && mode < ModeCount, "mode index inside the table");
    FuzzRequire(ModeBitrates[mode] == p.Bitrate, "bitrate is the mode's");
    if (p.Bitrate == -1)
        FuzzRequire((p.Flags & (FlagBitrateLimit | FlagHardLimit)) == 0, "no limits in quality mode");
    FuzzRequire(p.LpfCutOffFreq <= 48000, "cut-off at most 48000 Hz");
    FuzzRequire(p.MinBitrate >= 0, "lower limit not negative");
    if (p.Bitrate > 0) {
        FuzzRequire(p.MinBitrate <= p.Bitrate, "lower limit at most the bitrate");
        FuzzRequire(p.Bitrate <= p.MaxBitrate, "upper limit at least the bitrate");
    }
}

std::string Decimal(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

// The keys and texts the settings dialog writes for a record, in its order. A
// write that succeeds reads back as written; one that fails leaves the file
// as it was.
void WriteBack(const std::string& path, const VorbisEncParam& p)
{
    const auto onOff = [](bool on) { return std::string(on ? "TRUE" : "FALSE"); };
    const std::pair<const char*, std::string> keys[] = {
        {"UseChannelCoupling", onOff((p.Flags & FlagCoupling) != 0)},
        {"Bitrate", Decimal(p.Bitrate)},
        {"Quality", Decimal(p.Quality)},
        {"LPF CutOff Freq", Decimal(p.LpfCutOffFreq)},
        {"MinBitrate", Decimal(p.MinBitrate)},
        {"MaxBitrate", Decimal(p.MaxBitrate)},
        {"UseBitrateLimit", onOff((p.Flags & FlagBitrateLimit) != 0)},
        {"UseHardLimit", onOff((p.Flags & FlagHardLimit) != 0)},
    };
    for (const auto& [key, text] : keys) {
        const std::string before = FileBytes(path);
        if (!WritePrivateProfileStringA(SettingsSection, key, text.c_str(), path.c_str())) {
            FuzzRequire(FileBytes(path) == before, "a failed write leaves the file as it was");
            continue;
        }
        char read[16];
        GetPrivateProfileStringA(SettingsSection, key, "(missing)", read, sizeof read, path.c_str());
        FuzzRequire(text == read, "a written key reads back as written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = SettingsFile();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FuzzRequire(file != nullptr, "settings file can be written");
    FuzzRequire(std::fwrite(data, 1, size, file) == size, "settings file written");
    std::fclose(file);

    int mode = -1;
    const ParamPtr first = Load(&mode);
    CheckInvariants(*first, mode);

    WriteBack(path, *first);
    int modeAgain = -1;
    const ParamPtr again = Load(&modeAgain);
    FuzzRequire(std::memcmp(first.get(), again.get(), sizeof(VorbisEncParam)) == 0,
                "the written record loads unchanged");
    FuzzRequire(mode == modeAgain, "the written record keeps its mode");
    return 0;
}
