/*
 * Holds the mode bitrates and their display texts in two parallel tables, and maps a mode index to
 * its bitrate.
 */
#include "settings/encoding_modes.h"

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

// Index 6 gives 128, while -1 from an empty selection falls back to row 7, 160.
int32_t ModeIndexBitrate(int modeIndex)
{
    return (modeIndex >= 0 && modeIndex < ModeCount) ? ModeBitrates[modeIndex]
                                                     : ModeBitrates[DefaultModeIndex];
}
