// The settings dialog's two live read-outs, on top of the bitrate and cut-off
// previews. Windows only: they read and write the dialog's controls.
#pragma once

#if defined(_WIN32)
#include <windows.h>

// Both take the mode bitrate from the mode list (160 kbps without a
// selection) and the quality from the quality slider (position - 10), and
// return 0. Each call builds and tears down its own libvorbis set-up.

// Writes "%d.%03d kbps" of the nominal bitrate into the nominal read-out.
int ShowNominalBitrate(HWND dialog);
// Moves the cut-off slider to the library's cut-off / 10 (with redraw) and
// writes "%d Hz" of the cut-off into the cut-off read-out.
int ShowDefaultLowpass(HWND dialog);
#endif
