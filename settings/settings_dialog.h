// The settings dialog (template IDD_SETTINGS): shows the settings file's
// values, keeps its read-outs current and on OK fills the host's record and
// writes the file. Windows only: the Linux build has no dialog.
#pragma once

#if defined(_WIN32)
#include <windows.h>

// Window property of the dialog that holds its init parameter (the host's
// slot for a VorbisEncParam pointer, or null).
inline constexpr char SettingsDialogProperty[] = "VORBISENCPARAM";

// The dialog procedure. The init parameter of WM_INITDIALOG is null or the
// address of a VorbisEncParam* slot, which receives a new record from the
// settings file (the host's from then on). Returns TRUE for WM_INITDIALOG,
// WM_DESTROY, OK, Cancel and the mode list's CBN_SELENDOK, else FALSE.
INT_PTR CALLBACK SettingsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#endif
