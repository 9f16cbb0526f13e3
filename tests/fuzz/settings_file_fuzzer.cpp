// Arbitrary bytes as the settings file "Encoder.cfg", read by LoadVorbisEncParam
// through the private-profile functions. Every record it returns keeps the
// record's invariants; writing the record's eight keys back into the same file
// (as the settings dialog's OK does) and loading again gives the same record;
// each key then reads back as the text written, unless its write failed and
// left the file unchanged; every other section and key the file names reads
// as before the write, and the same write again changes no byte.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Section and key names the file's lines spell (a rough split, at most 12 of
// each): the pairs whose values a write of another key must not change.
std::vector<std::pair<std::string, std::string>> NamedPairs(const std::string& text)
{
    std::vector<std::string> sections{"", SettingsSection}, keys;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        const size_t close = line.find(']');
        if (!line.empty() && line[0] == '[' && close != std::string::npos && sections.size() < 12)
            sections.push_back(line.substr(1, close - 1));
        else if (line.find('=') != std::string::npos && line.find('=') > 0 && keys.size() < 12)
            keys.push_back(line.substr(0, line.find('=')));
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& section : sections)
        for (const std::string& key : keys)
            pairs.emplace_back(section, key);
    return pairs;
}

std::string ReadValue(const std::string& path, const std::string& section, const std::string& key)
{
    char read[256];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01(missing)", read, sizeof read, path.c_str());
    return read;
}

bool SameName(const std::string& a, const char* b)
{
    const auto trimmed = [](const std::string& s) {
        const size_t first = s.find_first_not_of(" \t");
        const size_t last = s.find_last_not_of(" \t");
        std::string t = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return t;
    };
    return trimmed(a) == trimmed(b);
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
    const auto pairs = NamedPairs(FileBytes(path));
    for (const auto& [key, text] : keys) {
        const std::string before = FileBytes(path);
        std::vector<std::string> values;
        for (const auto& [section, name] : pairs)
            values.push_back(ReadValue(path, section, name));
        if (!WritePrivateProfileStringA(SettingsSection, key, text.c_str(), path.c_str())) {
            FuzzRequire(FileBytes(path) == before, "a failed write leaves the file as it was");
            continue;
        }
        char read[16];
        GetPrivateProfileStringA(SettingsSection, key, "(missing)", read, sizeof read, path.c_str());
        FuzzRequire(text == read, "a written key reads back as written");
        for (size_t i = 0; i < pairs.size(); ++i)
            if (!(SameName(pairs[i].first, SettingsSection) && SameName(pairs[i].second, key)))
                FuzzRequire(ReadValue(path, pairs[i].first, pairs[i].second) == values[i],
                            "a write leaves every other key as it was");
        const std::string written = FileBytes(path);
        FuzzRequire(WritePrivateProfileStringA(SettingsSection, key, text.c_str(), path.c_str()) != 0,
                    "the same write again succeeds");
        FuzzRequire(FileBytes(path) == written, "the same write again changes no byte");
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
