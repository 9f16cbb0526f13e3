// The format table's callbacks: encoders by FourCC, the settings dialog, and
// settings records handed to the host.
#include "plugin/format_callbacks.h"

#include <cstring>

#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "settings/settings_loader.h"

#if defined(_WIN32)
#include <commctrl.h>

#include "plugin/module_state.h"
#include "resources/settings_dialog_ids.h"
#include "settings/settings_dialog.h"
#endif

namespace {

bool IsServedFormat(uint32_t fourcc)
{
    return fourcc == FourCC_AOTV || fourcc == FourCC_ATBT;
}

constexpr int32_t CallbackFailed = -1;

}  // namespace

uint32_t CreateEncoder(uint32_t fourcc, Class_VCOM** out)
{
    if (fourcc == FourCC_AOTV)
        return static_cast<uint32_t>(CreateInstance_ZUZuveziEnc(out));
    if (fourcc == FourCC_ATBT)
        return static_cast<uint32_t>(CreateInstance_QXRIFFVorbisEnc(out));
    return VSS_E_FORMAT_NOT_SERVED;
}

#if defined(_WIN32)

HWND OpenSettingsDialog(uint32_t fourcc, uint32_t /*unused*/, HWND parent, intptr_t initParam)
{
    if (!IsServedFormat(fourcc))
        return nullptr;
    // The template's sliders are common controls: make sure their window
    // class is registered in this process.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // Modeless: the window belongs to the calling thread, which pumps its messages.
    return CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_SETTINGS), parent, SettingsDialogProc,
                              static_cast<LPARAM>(initParam));
}

#else

HWND OpenSettingsDialog(uint32_t /*fourcc*/, uint32_t /*unused*/, HWND /*parent*/, intptr_t /*initParam*/)
{
    // This build has no dialog: no window for any format.
    return nullptr;
}

#endif

uint32_t FreeEncoderParam(VorbisEncParam* param)
{
    CoreFree(param);
    return VSS_OK;
}

int32_t LoadEncoderParam(uint32_t fourcc, VorbisEncParam** out)
{
    if (!IsServedFormat(fourcc) || out == nullptr)
        return CallbackFailed;
    *out = LoadVorbisEncParam(nullptr);
    return *out != nullptr ? 0 : CallbackFailed;
}

int32_t CopyEncoderParam(uint32_t fourcc, VorbisEncParam** out, const VorbisEncParam* source)
{
    if (!IsServedFormat(fourcc) || out == nullptr)
        return CallbackFailed;
    if (source == nullptr) {
        *out = nullptr;
        return CallbackFailed;
    }
    auto* copy = static_cast<VorbisEncParam*>(CoreAlloc(1, sizeof(VorbisEncParam)));
    if (copy != nullptr)
        std::memcpy(copy, source, sizeof(VorbisEncParam));
    *out = copy;
    return copy != nullptr ? 0 : CallbackFailed;
}
