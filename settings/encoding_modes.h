// The table of encoding modes: quality mode and the thirteen managed bitrates
// the settings file and the dialog offer.
#pragma once

#include <cstdint>

constexpr int ModeCount = 14;
constexpr int DefaultModeIndex = 7;  // 160 kbps, DefaultBitrate

// Mode index -> bitrate in kbps (-1 for quality mode) and its display text
// (Shift-JIS bytes for the ANSI window functions of a Japanese system).
extern const int32_t ModeBitrates[ModeCount];
extern const char* const ModeTexts[ModeCount];

// The bitrate of a mode index; an index outside the table counts as 160 kbps.
int32_t ModeIndexBitrate(int modeIndex);
