// The settings dialog's nominal-bitrate and cut-off read-outs.
#include "settings/dialog_readouts.h"

#if defined(_WIN32)

#include <commctrl.h>

#include <cstdint>

#include "resources/settings_dialog_ids.h"
#include "settings/bitrate_preview.h"
#include "settings/encoding_modes.h"

namespace {

// The mode and quality the dialog's controls stand for.
struct DialogChoice {
    int32_t modeBitrate;
    int32_t quality;
};

DialogChoice ReadChoice(HWND dialog)
{
    // Without a selection this is CB_ERR (-1), which ModeIndexBitrate turns into the default
    // mode's bitrate.
    const auto mode = static_cast<int>(SendDlgItemMessageA(dialog, IDC_MODE_LIST, CB_GETCURSEL, 0, 0));
    const auto position =
        static_cast<int32_t>(SendDlgItemMessageA(dialog, IDC_QUALITY_SLIDER, TBM_GETPOS, 0, 0));
    // The slider has no negative positions, so it is shifted by 10: position 50 stands for quality
    // 40, position 0 for -10.
    return {ModeIndexBitrate(mode), position - 10};
}

}  // namespace

int ShowNominalBitrate(HWND dialog)
{
    const DialogChoice choice = ReadChoice(dialog);
    const int32_t nominal = GetNominalBitrate(choice.quality, choice.modeBitrate);
    char text[32];
    // wsprintfA cannot format floating-point values, so the number is split in two: 64050 gives
    // "64.050 kbps", with the zero kept by the padding.
    wsprintfA(text, "%d.%03d kbps", static_cast<int>(nominal / 1000), static_cast<int>(nominal % 1000));
    SetDlgItemTextA(dialog, IDC_NOMINAL_TEXT, text);
    return 0;
}

int ShowDefaultLowpass(HWND dialog)
{
    const DialogChoice choice = ReadChoice(dialog);
    const int32_t hz = GetDefaultLowpass(choice.quality, choice.modeBitrate);
    // One slider position is 10 Hz, so 19500 Hz lands on 1950; the text below keeps the exact
    // value.
    SendDlgItemMessageA(dialog, IDC_LOWPASS_SLIDER, TBM_SETPOS, TRUE, hz / 10);
    char text[32];
    wsprintfA(text, "%d Hz", static_cast<int>(hz));
    SetDlgItemTextA(dialog, IDC_LOWPASS_TEXT, text);
    return 0;
}

#endif
