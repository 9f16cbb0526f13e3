// Read-outs computed through throw-away libvorbis set-ups for a reference
// stream of 2 channels at 44100 Hz.
#pragma once

#include <cstdint>

// The low-pass cut-off in Hz (0..48000) libvorbis chooses for a mode bitrate
// in kbps (-1: quality mode with `quality` in hundredths); 0 when refused.
int32_t GetDefaultLowpass(int32_t quality, int32_t modeBitrate);

// The nominal bitrate in bits per second: modeBitrate x 1000 for a bitrate
// mode, else libvorbis's approximate bitrate for `quality`; 128000 when
// libvorbis refuses the set-up.
int32_t GetNominalBitrate(int32_t quality, int32_t modeBitrate);
