// The encoder settings record, the table of encoding modes and the loader that
// fills a record from the settings file.
#pragma once

#include <cstdint>

// Eight little-endian 32-bit words; the layout crosses the host boundary.
struct VorbisEncParam {
    uint32_t FourCC;        // always FourCC_AOTV
    uint32_t Size;          // always 32
    uint32_t Flags;         // FlagCoupling | FlagBitrateLimit | FlagHardLimit; default FlagCoupling
    int32_t Bitrate;        // kbps for a stereo pair, one of ModeBitrates; -1 = quality mode; default 160
    int32_t Quality;        // Vorbis quality in hundredths (40 = 0.40); default 40
    int32_t LpfCutOffFreq;  // low-pass cut-off in Hz; <= 0 lets the library choose; default -1
    int32_t MinBitrate;     // lower limit in kbps; default 48
    int32_t MaxBitrate;     // upper limit in kbps; default 352
};
static_assert(sizeof(VorbisEncParam) == 32, "VorbisEncParam is a 32-byte record");

enum VorbisEncFlags : uint32_t {
    FlagCoupling = 1,      // channel coupling requested
    FlagBitrateLimit = 2,  // MinBitrate/MaxBitrate bound the managed bitrate
    FlagHardLimit = 4,     // MinBitrate/MaxBitrate are hard limits
};

constexpr int ModeCount = 14;
constexpr int DefaultModeIndex = 7;  // 160 kbps
constexpr int32_t DefaultModeBitrate = 160;

// Mode index -> bitrate in kbps (-1 for quality mode) and its display text
// (Shift-JIS bytes for the ANSI window functions of a Japanese system).
extern const int32_t ModeBitrates[ModeCount];
extern const char* const ModeTexts[ModeCount];

// The bitrate of a mode index; an index outside the table counts as 160 kbps.
int32_t ModeIndexBitrate(int modeIndex);

// The settings file's section and its file name (which replaces the module's
// own file name in the module's directory).
inline constexpr char SettingsSection[] = "VERevezar";
inline constexpr char SettingsFileName[] = "Encoder.cfg";

// Reads the settings file at SettingsFilePath into a new record from
// CoreAlloc(1, 32), owned by the caller (release with CoreFree). Missing file,
// section or keys give the defaults; an empty SettingsFilePath gives the
// defaults without touching any file. *modeIndex, when given, receives the
// mode index of the loaded Bitrate. Returns null only when no block could be
// allocated.
VorbisEncParam* LoadVorbisEncParam(int* modeIndex);
