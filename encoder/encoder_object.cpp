// The encoder object: construction, the creation record's checks, interface
// lookup, the two exported factories, and ProcessData, which hands the
// object's state to the encoding pass (encoding_pass.cpp). On Windows this
// file is compiled for Microsoft's C++ ABI, the host's, freestanding: it uses
// no C++ library and reaches the rest of the module only through C calls.
#include "encoder/encoding_pass.h"
#include "encoder/host_stream_calls.h"
#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"

Class_ZUZuveziEnc::Class_ZUZuveziEnc() : Class_ZUZuveziEnc(0) {}

Class_ZUZuveziEnc::Class_ZUZuveziEnc(unsigned long containerFlags)
{
    SetCoreData(this, sizeof(Class_ZUZuveziEnc), FourCC_AOTV);
    ContainerFlags = static_cast<VssU32>(containerFlags);
}

// SetCoreData is not called for a copy; the base copy constructors decide what of the core data
// carries over.
Class_ZUZuveziEnc::Class_ZUZuveziEnc(const Class_ZUZuveziEnc& other)
    : Class_VCOM(other), Class_VSSEncoder(other), ContainerFlags(other.ContainerFlags)
{
}

Class_ZUZuveziEnc& Class_ZUZuveziEnc::operator=(const Class_ZUZuveziEnc& other)
{
    Class_VSSEncoder::operator=(other);
    ContainerFlags = other.ContainerFlags;
    return *this;
}

Class_ZUZuveziEnc::~Class_ZUZuveziEnc()
{
    Class_ZUZuveziEnc::ResetData();
}

VssU32 Class_ZUZuveziEnc::Create(const void* info)
{
    if (info == nullptr)
        return VSS_E_INVALID;
    const auto* ci = static_cast<const EncoderCreateInfo*>(info);
    if (ci->FourCC != FourCC_VSSE && ci->FourCC != FourCC_AOTV && ci->FourCC != FourCC_ATBT)
        return VSS_E_BAD_TAG;
    if (ci->Size != sizeof(EncoderCreateInfo))
        return VSS_E_BAD_SIZE;
    if (CoreGetObjectFourCC(ci->Source) != FourCC_VAFC)
        return VSS_E_INVALID;
    if (CoreGetObjectFourCC(ci->Output) != FourCC_VSTM)
        return VSS_E_INVALID;
    if (ci->Param != nullptr &&
        (ci->Param->FourCC != FourCC_AOTV || ci->Param->Size != sizeof(VorbisEncParam)))
        return VSS_E_INVALID;
    if (ci->TrackInfo != nullptr &&
        (ci->TrackInfo->FourCC != FourCC_VAFC || ci->TrackInfo->Size <= TrackInfoTextStart))
        return VSS_E_INVALID;

    HostValue = ci->HostValue;
    Source = ci->Source;
    Output = ci->Output;
    Param = ci->Param;
    TrackInfo = ci->TrackInfo;
    ProgressProc = ci->ProgressProc;
    ProgressContext = ci->ProgressContext;
    CreatedFlag = 1;
    return VSS_OK;
}

VssU32 Class_ZUZuveziEnc::ResetData()
{
    return Class_VSSEncoder::ResetData();
}

VssU32 Class_ZUZuveziEnc::QueryInterface(VssU32 id, void** out)
{
    if (id == FourCC_AOTV) {
        if (out == nullptr)
            return VSS_E_INVALID;
        *out = this;
        AddRef();
        return VSS_OK;
    }
    return Class_VSSEncoder::QueryInterface(id, out);
}

VssU32 Class_ZUZuveziEnc::ProcessData()
{
    PassRequest request{};
    request.created = CreatedFlag;
    request.containerFlags = ContainerFlags;
    request.source = PassSourceOf(Source);
    request.output = PassOutputOf(Output);
    request.param = static_cast<VorbisEncParam*>(Param);
    request.trackInfo = static_cast<const TrackInfoRecord*>(TrackInfo);
    request.progress = ProgressProc;
    request.progressContext = ProgressContext;
    return RunEncodingPass(&request);
}

VssU32 Class_ZUZuveziEnc::AddInterface(VssU32 value)
{
    CoreAddInterface(this, static_cast<Class_VCOM*>(this), FourCC_AOTV, value);
    return Class_VSSEncoder::AddInterface(0);
}

VssU32 Class_ZUZuveziEnc::DeleteInterface()
{
    CoreDeleteInterface(this);
    return Class_VSSEncoder::DeleteInterface();
}

namespace {

int32_t CreateEncoderObject(Class_VCOM** out, unsigned long containerFlags)
{
    if (out == nullptr)
        return -1;
    // Class_VCOM's operator new gives null instead of throwing; a throwing
    // framework constructor returns the memory through its operator delete and
    // propagates.
    auto* encoder = new Class_ZUZuveziEnc(containerFlags);
    if (encoder == nullptr) {
        *out = nullptr;
        return -1;
    }
    *out = static_cast<Class_VCOM*>(encoder);
    return 0;
}

}  // namespace

extern "C" int32_t CreateInstance_ZUZuveziEnc(Class_VCOM** out)
{
    return CreateEncoderObject(out, 0);
}

// Differs from the other factory just in ContainerRiff, which makes ProcessData wrap the Ogg pages
// in a RIFF container.
extern "C" int32_t CreateInstance_QXRIFFVorbisEnc(Class_VCOM** out)
{
    return CreateEncoderObject(out, ContainerRiff);
}
