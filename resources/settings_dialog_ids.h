// Identifiers of the settings dialog template and its controls, shared by the
// resource script and the dialog procedure (the resource compiler reads only
// preprocessor definitions).
#pragma once

#define IDD_SETTINGS 102

#define IDC_MODE_LIST 1000
#define IDC_QUALITY_SLIDER 1001
#define IDC_QUALITY_TEXT 1002
#define IDC_COUPLING 1003
#define IDC_QUALITY_CAPTION 1004
#define IDC_LOWPASS_SLIDER 1005
#define IDC_LOWPASS_TEXT 1006
#define IDC_LOWPASS_OWN 1007
#define IDC_NOMINAL_TEXT 1008
#define IDC_MIN_BITRATE 1010
#define IDC_MAX_BITRATE 1011
#define IDC_HARD_LIMIT 1012
#define IDC_BITRATE_LIMIT 1014

// Captions and frames that no code addresses.
#define IDC_UNNAMED (-1)
