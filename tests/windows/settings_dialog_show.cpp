// Opens the settings dialog through the real module, as the player does, and
// keeps it on screen for a screenshot:
//   settings_dialog_show.exe SETTINGS_DIR RECT_FILE DONE_FILE
// Once the dialog is drawn, RECT_FILE receives "left top width height" of its
// window (screen pixels); the program then runs its message loop until
// DONE_FILE exists, cancels the dialog and exits 0. Exits 1 on any failure,
// or when DONE_FILE does not appear within a minute.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "plugin/plugin.h"

namespace {

bool Exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

void Pump(HWND dialog)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsWindow(dialog) && IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int Fail(const char* what)
{
    std::fprintf(stderr, "settings_dialog_show: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Fail("usage: settings_dialog_show.exe SETTINGS_DIR RECT_FILE DONE_FILE");
    CoreSetModuleDirectory(argv[1]);
    HMODULE module = LoadLibraryA(ZUZ_PLUGIN_FILE);
    CoreSetModuleDirectory(nullptr);
    if (module == nullptr)
        return Fail("the module does not load");
    auto getInfo = reinterpret_cast<uint32_t (*)(PluginInfo*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "VSSGetPluginInfo")));
    PluginInfo info{};
    EncoderTable table{};
    if (getInfo == nullptr || getInfo(&info) != 0 || info.GetEncoderTable(&table) != 0)
        return Fail("no format table");

    VorbisEncParam* slot = nullptr;
    HWND dialog = table.OpenSettingsDialog(FourCC_AOTV, 0, nullptr, reinterpret_cast<intptr_t>(&slot));
    if (dialog == nullptr)
        return Fail("no dialog window");
    Pump(dialog);
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump(dialog);
    GdiFlush();

    RECT rect{};
    GetWindowRect(dialog, &rect);
    if (FILE* out = std::fopen(argv[2], "w")) {
        std::fprintf(out, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top);
        std::fclose(out);
    } else {
        return Fail("cannot write the rectangle file");
    }

    bool done = false;
    for (int round = 0; round < 600 && !done; ++round) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        Pump(dialog);
        done = Exists(argv[3]);
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    for (int round = 0; round < 50 && IsWindow(dialog); ++round) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        Pump(dialog);
    }
    table.FreeEncoderParam(slot);
    FreeLibrary(module);
    return done ? 0 : Fail("no screenshot was taken");
}
