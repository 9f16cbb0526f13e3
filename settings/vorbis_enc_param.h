// The encoder settings record a host obtains from the plug-in, fills and hands
// back to an encoder, with its defaults and the settings file's names.
#pragma once

#include <stdint.h>

// Eight little-endian 32-bit words; the layout crosses the host boundary.
struct VorbisEncParam {
    uint32_t FourCC;        // always FourCC_AOTV
    uint32_t Size;          // always 32
    uint32_t Flags;         // FlagCoupling | FlagBitrateLimit | FlagHardLimit
    int32_t Bitrate;        // kbps for a stereo pair, a mode bitrate (48..352); -1 = quality mode
    int32_t Quality;        // Vorbis quality in hundredths (40 = 0.40)
    int32_t LpfCutOffFreq;  // low-pass cut-off in Hz; <= 0 lets the library choose
    int32_t MinBitrate;     // lower limit in kbps
    int32_t MaxBitrate;     // upper limit in kbps
};
static_assert(sizeof(VorbisEncParam) == 32, "VorbisEncParam is a 32-byte record");

enum VorbisEncFlags : uint32_t {
    // Channel coupling requested. Stored and handed on only: libvorbis takes
    // coupling from its mode templates and has no control for it.
    FlagCoupling = 1,
    FlagBitrateLimit = 2,  // MinBitrate/MaxBitrate bound the managed bitrate
    FlagHardLimit = 4,     // MinBitrate/MaxBitrate are hard limits
};

// The record's defaults: what a missing settings file or key gives.
constexpr uint32_t DefaultFlags = FlagCoupling;
constexpr int32_t DefaultBitrate = 160;
constexpr int32_t DefaultQuality = 40;
constexpr int32_t DefaultLpfCutOffFreq = -1;
constexpr int32_t DefaultMinBitrate = 48;
constexpr int32_t DefaultMaxBitrate = 352;

// The highest cut-off a record holds; a higher one is lowered to it.
constexpr int32_t MaxLpfCutOffFreq = 48000;

// The settings file's section and its file name (which replaces the module's
// own file name in the module's directory).
inline constexpr char SettingsSection[] = "VERevezar";

// The section's keys, one per field of the record.
inline constexpr char KeyCoupling[] = "UseChannelCoupling";
inline constexpr char KeyBitrate[] = "Bitrate";
inline constexpr char KeyQuality[] = "Quality";
inline constexpr char KeyLpfCutOffFreq[] = "LPF CutOff Freq";
inline constexpr char KeyBitrateLimit[] = "UseBitrateLimit";
inline constexpr char KeyHardLimit[] = "UseHardLimit";
inline constexpr char KeyMinBitrate[] = "MinBitrate";
inline constexpr char KeyMaxBitrate[] = "MaxBitrate";
inline constexpr char SettingsFileName[] = "Encoder.cfg";
