// The format table's callbacks: encoders by FourCC, the settings dialog, and
// settings records handed to the host.
#include "plugin/format_callbacks.h"

#include <cstring>

#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "settings/settings_loader.h"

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

HWND OpenSettingsDialog(uint32_t /*fourcc*/, uint32_t /*unused*/, HWND /*parent*/, intptr_t /*initParam*/)
{
    // The settings dialog is not part of this module yet: no window.
    return nullptr;
}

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
