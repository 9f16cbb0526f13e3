// The settings loader: the settings file's keys into a checked record.
#include "settings/settings_loader.h"

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "settings/encoding_modes.h"
#include "win32compat/win32_api.h"

char SettingsFilePath[SettingsPathCapacity] = {};

namespace {

// Reads keys of the settings section; a null path (the module's directory
// did not fit the path buffer) gives every default without touching a file
// (a null file name would make Windows read WIN.INI instead).

// True if the key's text equals `expected` without regard to case.
bool ReadSwitch(const char* path, const char* key, const char* defaultText, const char* expected)
{
    char text[16];
    if (path == nullptr)
        lstrcpyA(text, defaultText);
    else
        GetPrivateProfileStringA(SettingsSection, key, defaultText, text, sizeof text, path);
    return lstrcmpiA(text, expected) == 0;
}

int32_t ReadInt(const char* path, const char* key, int32_t defaultValue)
{
    if (path == nullptr)
        return defaultValue;
    return static_cast<int32_t>(GetPrivateProfileIntA(SettingsSection, key, defaultValue, path));
}

}  // namespace

VorbisEncParam* LoadVorbisEncParam(int* modeIndex)
{
    auto* param = static_cast<VorbisEncParam*>(CoreAlloc(1, sizeof(VorbisEncParam)));
    if (param == nullptr)
        return nullptr;
    param->FourCC = FourCC_AOTV;
    param->Size = sizeof(VorbisEncParam);
    param->Flags = 0;

    const char* path = SettingsFilePath[0] != 0 ? SettingsFilePath : nullptr;

    if (!ReadSwitch(path, KeyCoupling, "TRUE", "FALSE"))
        param->Flags |= FlagCoupling;

    const int32_t bitrate = ReadInt(path, KeyBitrate, DefaultBitrate);
    int mode = DefaultModeIndex;
    for (int i = 0; i < ModeCount; ++i) {
        if (ModeBitrates[i] == bitrate) {
            mode = i;
            break;
        }
    }
    param->Bitrate = ModeBitrates[mode];

    param->Quality = ReadInt(path, KeyQuality, DefaultQuality);

    const int32_t lowpass = ReadInt(path, KeyLpfCutOffFreq, DefaultLpfCutOffFreq);
    param->LpfCutOffFreq = lowpass < MaxLpfCutOffFreq ? lowpass : MaxLpfCutOffFreq;

    // Bitrate limits mean nothing in quality mode.
    if (ReadSwitch(path, KeyBitrateLimit, "FALSE", "TRUE") && mode != 0)
        param->Flags |= FlagBitrateLimit;
    if (ReadSwitch(path, KeyHardLimit, "FALSE", "TRUE") && mode != 0)
        param->Flags |= FlagHardLimit;

    int32_t minBitrate = ReadInt(path, KeyMinBitrate, DefaultMinBitrate);
    if (minBitrate <= 0)
        minBitrate = 0;
    if (param->Bitrate > 0 && param->Bitrate < minBitrate)
        minBitrate = param->Bitrate;
    param->MinBitrate = minBitrate;

    int32_t maxBitrate = ReadInt(path, KeyMaxBitrate, DefaultMaxBitrate);
    if (param->Bitrate > 0 && param->Bitrate > maxBitrate)
        maxBitrate = param->Bitrate;
    param->MaxBitrate = maxBitrate;

    if (modeIndex != nullptr)
        *modeIndex = mode;
    return param;
}
