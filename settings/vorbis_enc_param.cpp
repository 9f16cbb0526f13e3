// The table of encoding modes and the settings loader.
#include "settings/vorbis_enc_param.h"

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "plugin/module_state.h"
#include "win32compat/win32_api.h"

const int32_t ModeBitrates[ModeCount] = {-1, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352};

const char* const ModeTexts[ModeCount] = {
    "\x95\x69\x8e\xbf\x83\x78\x81\x5b\x83\x58",  // "品質ベース" (quality based) in code page 932
    "48kbps",
    "64kbps",
    "80kbps",
    "96kbps",
    "112kbps",
    "128kbps",
    "160kbps",
    "192kbps",
    "224kbps",
    "256kbps",
    "288kbps",
    "320kbps",
    "352kbps",
};

int32_t ModeIndexBitrate(int modeIndex)
{
    return (modeIndex >= 0 && modeIndex < ModeCount) ? ModeBitrates[modeIndex] : DefaultModeBitrate;
}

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

    if (!ReadSwitch(path, "UseChannelCoupling", "TRUE", "FALSE"))
        param->Flags |= FlagCoupling;

    const int32_t bitrate = ReadInt(path, "Bitrate", DefaultModeBitrate);
    int mode = DefaultModeIndex;
    for (int i = 0; i < ModeCount; ++i) {
        if (ModeBitrates[i] == bitrate) {
            mode = i;
            break;
        }
    }
    param->Bitrate = ModeBitrates[mode];

    param->Quality = ReadInt(path, "Quality", 40);

    const int32_t lowpass = ReadInt(path, "LPF CutOff Freq", -1);
    param->LpfCutOffFreq = lowpass < 48000 ? lowpass : 48000;

    // Bitrate limits mean nothing in quality mode.
    if (ReadSwitch(path, "UseBitrateLimit", "FALSE", "TRUE") && mode != 0)
        param->Flags |= FlagBitrateLimit;
    if (ReadSwitch(path, "UseHardLimit", "FALSE", "TRUE") && mode != 0)
        param->Flags |= FlagHardLimit;

    int32_t minBitrate = ReadInt(path, "MinBitrate", 48);
    if (minBitrate <= 0)
        minBitrate = 0;
    if (param->Bitrate > 0 && param->Bitrate < minBitrate)
        minBitrate = param->Bitrate;
    param->MinBitrate = minBitrate;

    int32_t maxBitrate = ReadInt(path, "MaxBitrate", 352);
    if (param->Bitrate > 0 && param->Bitrate > maxBitrate)
        maxBitrate = param->Bitrate;
    param->MaxBitrate = maxBitrate;

    if (modeIndex != nullptr)
        *modeIndex = mode;
    return param;
}
