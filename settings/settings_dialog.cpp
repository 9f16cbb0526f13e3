// The settings dialog procedure: initialisation from the settings file, the
// handlers that keep enabled states and read-outs current, OK and Cancel.
#include "settings/settings_dialog.h"

#if defined(_WIN32)

#include <commctrl.h>

#include <cstdint>

#include "host/qxlib_core.h"
#include "resources/settings_dialog_ids.h"
#include "settings/dialog_readouts.h"
#include "settings/encoding_modes.h"
#include "settings/settings_loader.h"
#include "settings/vorbis_enc_param.h"

namespace {

// Slider scales: quality position = hundredths + 10 (-0.10 .. 1.00), cut-off
// position = Hz / 10 (0 .. 48000 Hz).
constexpr int QualityOffset = 10;
// The highest position, not the number of positions: 110 - 10 = 100 hundredths, which is quality
// 1.00.
constexpr int QualityPositions = 110;
constexpr int LowpassStepHz = 10;
constexpr int LowpassPositions = 4800;

// The values the controls start from. They stand when the host passed no slot
// (the 128 kbps mode with the record's defaults); a slot replaces them all
// with the settings file's.
struct Shown {
    int mode = 6;  // 128 kbps
    bool coupling = (DefaultFlags & FlagCoupling) != 0;
    bool bitrateLimit = false;
    bool hardLimit = false;
    int32_t minBitrate = DefaultMinBitrate;
    int32_t maxBitrate = DefaultMaxBitrate;
    int32_t quality = DefaultQuality;
    int32_t lowpass = DefaultLpfCutOffFreq;
};

// Scroll codes SB_LINEUP .. SB_BOTTOM move a slider; SB_ENDSCROLL and later
// only end a drag.
bool MovesSlider(WPARAM wParam)
{
    // The trackbar's own codes share these values: TB_THUMBTRACK (5) passes during a drag,
    // TB_ENDTRACK (8) does not. The high word can carry a position, so only the low word is
    // compared.
    return LOWORD(wParam) <= SB_BOTTOM;
}

LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

void Enable(HWND dialog, int id, bool enabled)
{
    EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

bool IsChecked(HWND dialog, int id)
{
    return Send(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Check(HWND dialog, int id, bool checked)
{
    Send(dialog, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int ModeSelection(HWND dialog)
{
    // Without a selection this is CB_ERR (-1), so callers must be ready for an index outside the
    // table.
    return static_cast<int>(Send(dialog, IDC_MODE_LIST, CB_GETCURSEL, 0, 0));
}

int SliderPosition(HWND dialog, int id)
{
    return static_cast<int>(Send(dialog, id, TBM_GETPOS, 0, 0));
}

// "0.40", "-0.10", "1.50": sign, whole part and two decimals of hundredths.
void ShowQuality(HWND dialog, int32_t hundredths)
{
    // Subtracting as unsigned gives the right magnitude even for the lowest int32_t, whose plain
    // negation would overflow.
    const uint32_t magnitude =
        hundredths < 0 ? 0u - static_cast<uint32_t>(hundredths) : static_cast<uint32_t>(hundredths);
    char text[32];
    // The sign is printed apart from the digits because the whole part alone would lose it: -10
    // has magnitude 10, giving 0, 1 and 0, so the text is "-0.10".
    wsprintfA(text, "%s%u.%u%u", hundredths < 0 ? "-" : "", magnitude / 100, magnitude / 10 % 10,
              magnitude % 10);
    SetDlgItemTextA(dialog, IDC_QUALITY_TEXT, text);
}

void ShowHz(HWND dialog, int32_t hz)
{
    char text[32];
    wsprintfA(text, "%d Hz", static_cast<int>(hz));
    SetDlgItemTextA(dialog, IDC_LOWPASS_TEXT, text);
}

void SetKbpsText(HWND dialog, int id, int32_t kbps)
{
    char text[32];
    wsprintfA(text, "%dkbps", static_cast<int>(kbps));
    SetDlgItemTextA(dialog, id, text);
}

int32_t LeadingNumber(HWND dialog, int id)
{
    // Conversion stops at the first character that is not a digit, so "128kbps" gives 128. An
    // empty field or one that starts with letters gives 0.
    return static_cast<int32_t>(GetDlgItemInt(dialog, id, nullptr, TRUE));
}

// Quality and bitrate limits exclude each other, so their controls switch in opposite directions.
// The two limit fields are left to the caller, since they also depend on the check boxes.
void EnableQualityControls(HWND dialog, bool qualityMode)
{
    Enable(dialog, IDC_QUALITY_SLIDER, qualityMode);
    Enable(dialog, IDC_QUALITY_TEXT, qualityMode);
    Enable(dialog, IDC_QUALITY_CAPTION, qualityMode);
    Enable(dialog, IDC_BITRATE_LIMIT, !qualityMode);
    Enable(dialog, IDC_HARD_LIMIT, !qualityMode);
}

// The limit fields are in use when either limit box is checked.
void EnableLimitFields(HWND dialog)
{
    const bool limited = IsChecked(dialog, IDC_BITRATE_LIMIT) || IsChecked(dialog, IDC_HARD_LIMIT);
    Enable(dialog, IDC_MIN_BITRATE, limited);
    Enable(dialog, IDC_MAX_BITRATE, limited);
}

void ShowReadOuts(HWND dialog)
{
    // This moves the cut-off slider as well as its text, whether or not IDC_LOWPASS_OWN is
    // checked.
    ShowDefaultLowpass(dialog);
    ShowNominalBitrate(dialog);
}

void WriteSetting(const char* key, const char* text)
{
    WritePrivateProfileStringA(SettingsSection, key, text, SettingsFilePath);
}

void WriteSetting(const char* key, int32_t value)
{
    // The longest value, "-2147483648", takes 11 characters and a terminator, so 16 bytes are
    // enough.
    char text[16];
    wsprintfA(text, "%d", static_cast<int>(value));
    WriteSetting(key, text);
}

void WriteSwitch(const char* key, bool on)
{
    WriteSetting(key, on ? "TRUE" : "FALSE");
}

BOOL OnInitDialog(HWND dialog, VorbisEncParam** slot)
{
    Shown shown;
    if (slot != nullptr) {
        // The loader also fills in the mode index. When it returns null, the other values keep
        // their defaults and the slot receives null, which OnOk takes as nothing to save.
        VorbisEncParam* record = LoadVorbisEncParam(&shown.mode);
        if (record != nullptr) {
            shown.coupling = (record->Flags & FlagCoupling) != 0;
            shown.bitrateLimit = (record->Flags & FlagBitrateLimit) != 0;
            shown.hardLimit = (record->Flags & FlagHardLimit) != 0;
            shown.quality = record->Quality;
            shown.lowpass = record->LpfCutOffFreq;
            shown.minBitrate = record->MinBitrate;
            shown.maxBitrate = record->MaxBitrate;
        }
        // The record is the host's from now on; whatever the slot held is replaced.
        *slot = record;
    }
    // The property holds the address of the host's pointer, not of the record, so that pointer
    // variable must outlive the dialog's use of it. OnOk reads it back from here.
    SetPropA(dialog, SettingsDialogProperty, reinterpret_cast<HANDLE>(slot));

    // Entries go in table order because the list index is used directly as the mode index: 0 is
    // quality mode, 7 is 160 kbps. A sorted list would break this.
    for (const char* text : ModeTexts)
        Send(dialog, IDC_MODE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    Send(dialog, IDC_MODE_LIST, CB_SETCURSEL, static_cast<WPARAM>(shown.mode), 0);

    // The range must come before the position, which the trackbar limits to its current range:
    // under the default 0..100, quality 1.00 (position 110) would end up at 100.
    Send(dialog, IDC_QUALITY_SLIDER, TBM_SETRANGE, FALSE, MAKELPARAM(0, QualityPositions));
    Send(dialog, IDC_QUALITY_SLIDER, TBM_SETLINESIZE, 0, 1);
    Send(dialog, IDC_QUALITY_SLIDER, TBM_SETPAGESIZE, 0, 10);
    Send(dialog, IDC_QUALITY_SLIDER, TBM_SETTICFREQ, 10, 0);
    // The trackbar keeps the position inside its range; the read-out shows
    // the value itself, also one outside the slider's scale.
    Send(dialog, IDC_QUALITY_SLIDER, TBM_SETPOS, TRUE, shown.quality + QualityOffset);
    ShowQuality(dialog, shown.quality);

    EnableQualityControls(dialog, shown.mode == 0);
    Check(dialog, IDC_COUPLING, shown.coupling);
    // A cut-off above zero is the user's own; zero or less leaves the choice to the library. OnOk
    // stores -1 for the latter.
    Check(dialog, IDC_LOWPASS_OWN, shown.lowpass > 0);

    Send(dialog, IDC_LOWPASS_SLIDER, TBM_SETRANGE, FALSE, MAKELPARAM(0, LowpassPositions));
    Send(dialog, IDC_LOWPASS_SLIDER, TBM_SETLINESIZE, 0, 1);
    // In hertz, a page is 50 x 10 = 500 Hz and the tick marks below stand 5000 Hz apart.
    Send(dialog, IDC_LOWPASS_SLIDER, TBM_SETPAGESIZE, 0, 50);
    Send(dialog, IDC_LOWPASS_SLIDER, TBM_SETTICFREQ, 500, 0);
    if (shown.lowpass > 0) {
        // The division drops anything below 10 Hz: 16005 Hz sets position 1600 while the text
        // shows 16005, and OK then saves 16000.
        Send(dialog, IDC_LOWPASS_SLIDER, TBM_SETPOS, TRUE, shown.lowpass / LowpassStepHz);
        ShowHz(dialog, shown.lowpass);
    } else {
        Enable(dialog, IDC_LOWPASS_SLIDER, false);
        // This reads the mode list and the quality slider, so both must already be filled in.
        ShowDefaultLowpass(dialog);
    }

    // List entry j of a limit field is mode-table row j + 1.
    for (int row = 1; row < ModeCount; ++row) {
        Send(dialog, IDC_MIN_BITRATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ModeTexts[row]));
        Send(dialog, IDC_MAX_BITRATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ModeTexts[row]));
    }
    // The text is set directly rather than by selecting an entry, so a bitrate from the settings
    // file that is not in the list still shows.
    SetKbpsText(dialog, IDC_MIN_BITRATE, shown.minBitrate);
    SetKbpsText(dialog, IDC_MAX_BITRATE, shown.maxBitrate);

    Check(dialog, IDC_BITRATE_LIMIT, shown.bitrateLimit);
    Check(dialog, IDC_HARD_LIMIT, shown.hardLimit);
    Enable(dialog, IDC_MIN_BITRATE, shown.bitrateLimit || shown.hardLimit);
    Enable(dialog, IDC_MAX_BITRATE, shown.bitrateLimit || shown.hardLimit);

    SetFocus(GetDlgItem(dialog, IDC_MODE_LIST));
    CoreDialogCreated(dialog);
    ShowNominalBitrate(dialog);
    // Ready is reported only after the last read-out has its text, and the window is made visible
    // after that.
    CoreDialogReady(dialog);
    ShowWindow(dialog, SW_SHOW);
    return TRUE;
}

void OnModeChosen(HWND dialog)
{
    // A missing selection (-1) counts as a bitrate mode here, in line with the 160 kbps it stands
    // for.
    const bool qualityMode = ModeSelection(dialog) == 0;
    EnableQualityControls(dialog, qualityMode);
    if (qualityMode) {
        // Only the fields are disabled; the boxes keep their check marks, so going back to a
        // bitrate mode restores the fields through EnableLimitFields.
        Enable(dialog, IDC_MIN_BITRATE, false);
        Enable(dialog, IDC_MAX_BITRATE, false);
    } else {
        EnableLimitFields(dialog);
    }
    ShowReadOuts(dialog);
}

// Keeps the field reading "<number>kbps" with the caret where it was.
void OnLimitEdited(HWND dialog, int id)
{
    const int32_t kbps = LeadingNumber(dialog, id);
    DWORD start = 0;
    DWORD end = 0;
    // The caret must be read before the text is replaced, since new text resets it. Typing 8 after
    // the 12 of "12kbps" yields "128kbps" with the caret still at 3.
    Send(dialog, id, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SetKbpsText(dialog, id, kbps);
    Send(dialog, id, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
}

// A picked lower limit above the nominal bitrate, or upper limit below it,
// snaps to the nominal bitrate's entry.
void OnLimitPicked(HWND dialog, int id)
{
    int mode = ModeSelection(dialog);
    if (mode == 0)
        return;
    // A mode list without selection stands for 160 kbps, as everywhere else.
    if (mode < 0 || mode >= ModeCount)
        mode = DefaultModeIndex;
    const int row = static_cast<int>(Send(dialog, id, CB_GETCURSEL, 0, 0)) + 1;
    // Rows are compared in place of bitrates, which relies on the table rising from row 1 on. With
    // mode 7 (160 kbps), a lower limit picked at row 9 snaps to row 7, list entry 6.
    const int snapped = id == IDC_MIN_BITRATE ? (row < mode ? row : mode) : (row > mode ? row : mode);
    Send(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(snapped - 1), 0);
}

void OnOk(HWND dialog)
{
    auto** slot = reinterpret_cast<VorbisEncParam**>(GetPropA(dialog, SettingsDialogProperty));
    // Without a slot or a record nothing is saved, yet OnCommand still closes the dialog.
    if (slot == nullptr || *slot == nullptr)
        return;
    VorbisEncParam& record = **slot;
    const int mode = ModeSelection(dialog);
    record.Bitrate = ModeIndexBitrate(mode);
    record.Quality = SliderPosition(dialog, IDC_QUALITY_SLIDER) - QualityOffset;
    // The flags start afresh here, so bits from the loaded record do not survive; the two limit
    // bits are added further down.
    record.Flags = IsChecked(dialog, IDC_COUPLING) ? static_cast<uint32_t>(FlagCoupling) : 0u;
    WriteSwitch(KeyCoupling, (record.Flags & FlagCoupling) != 0);
    WriteSetting(KeyBitrate, record.Bitrate);
    WriteSetting(KeyQuality, record.Quality);

    record.LpfCutOffFreq =
        IsChecked(dialog, IDC_LOWPASS_OWN) ? SliderPosition(dialog, IDC_LOWPASS_SLIDER) * LowpassStepHz : -1;
    WriteSetting(KeyLpfCutOffFreq, record.LpfCutOffFreq);

    // Typed limits never pass through OnLimitPicked, so they are brought into line here. At 128
    // kbps, a lower limit of 160 becomes 128 and an upper limit of 96 becomes 128. In quality mode
    // Bitrate is -1 and these comparisons do not apply.
    int32_t minBitrate = LeadingNumber(dialog, IDC_MIN_BITRATE);
    if (minBitrate < 0)
        minBitrate = 0;
    else if (record.Bitrate > 0 && record.Bitrate < minBitrate)
        minBitrate = record.Bitrate;
    record.MinBitrate = minBitrate;
    int32_t maxBitrate = LeadingNumber(dialog, IDC_MAX_BITRATE);
    if (record.Bitrate > 0 && record.Bitrate > maxBitrate)
        maxBitrate = record.Bitrate;
    record.MaxBitrate = maxBitrate;
    WriteSetting(KeyMinBitrate, record.MinBitrate);
    WriteSetting(KeyMaxBitrate, record.MaxBitrate);

    // Limits mean nothing in quality mode.
    const bool bitrateLimit = IsChecked(dialog, IDC_BITRATE_LIMIT) && mode != 0;
    if (bitrateLimit)
        record.Flags |= FlagBitrateLimit;
    WriteSwitch(KeyBitrateLimit, bitrateLimit);
    const bool hardLimit = IsChecked(dialog, IDC_HARD_LIMIT) && mode != 0;
    if (hardLimit)
        record.Flags |= FlagHardLimit;
    WriteSwitch(KeyHardLimit, hardLimit);
}

INT_PTR OnCommand(HWND dialog, int id, int code)
{
    switch (id) {
    case IDOK:
        // Saving must come before DestroyWindow, because OnOk reads the controls and the property
        // that WM_DESTROY removes. The dialog is modeless, hence DestroyWindow and not EndDialog.
        OnOk(dialog);
        DestroyWindow(dialog);
        return TRUE;
    case IDCANCEL:
        // Cancelling writes nothing, and the host's slot keeps the record loaded when the dialog
        // opened.
        DestroyWindow(dialog);
        return TRUE;
    case IDC_MODE_LIST:
        if (code != CBN_SELENDOK)
            return FALSE;
        OnModeChosen(dialog);
        return TRUE;
    case IDC_COUPLING:
        ShowReadOuts(dialog);
        return FALSE;
    case IDC_LOWPASS_OWN:
        if (IsChecked(dialog, IDC_LOWPASS_OWN)) {
            // The slider starts from the library's current cut-off, not from wherever it stood
            // before.
            ShowDefaultLowpass(dialog);
            Enable(dialog, IDC_LOWPASS_SLIDER, true);
        } else {
            Enable(dialog, IDC_LOWPASS_SLIDER, false);
        }
        return FALSE;
    case IDC_BITRATE_LIMIT:
    case IDC_HARD_LIMIT:
        EnableLimitFields(dialog);
        return FALSE;
    case IDC_MIN_BITRATE:
    case IDC_MAX_BITRATE:
        if (code == CBN_EDITCHANGE)
            OnLimitEdited(dialog, id);
        else if (code == CBN_SELCHANGE)
            OnLimitPicked(dialog, id);
        return FALSE;
    default:
        return FALSE;
    }
}

void OnScroll(HWND dialog, HWND slider, WPARAM wParam)
{
    // The slider handle is null when the message comes from a window's own scroll bar.
    if (slider == nullptr || !MovesSlider(wParam))
        return;
    const int id = GetDlgCtrlID(slider);
    if (id == IDC_QUALITY_SLIDER) {
        ShowQuality(dialog, SliderPosition(dialog, IDC_QUALITY_SLIDER) - QualityOffset);
        ShowReadOuts(dialog);
    } else if (id == IDC_LOWPASS_SLIDER) {
        // Only the text is updated: calling ShowReadOuts here would push the slider back to the
        // library's cut-off while the user moves it.
        ShowHz(dialog, SliderPosition(dialog, IDC_LOWPASS_SLIDER) * LowpassStepHz);
    }
}

}  // namespace

INT_PTR CALLBACK SettingsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // lParam is the initParam given to OpenSettingsDialog: the address of the host's record
        // pointer, or null.
        return OnInitDialog(window, reinterpret_cast<VorbisEncParam**>(lParam));
    case WM_COMMAND:
        return OnCommand(window, LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL:
        OnScroll(window, reinterpret_cast<HWND>(lParam), wParam);
        return FALSE;
    case WM_DESTROY:
        // Windows expects a window to remove its own properties before it is gone. This drops only
        // the stored address; the record stays with the host.
        RemovePropA(window, SettingsDialogProperty);
        CoreDialogDestroyed(window);
        return TRUE;
    default:
        return FALSE;
    }
}

#endif
