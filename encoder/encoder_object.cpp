// The encoder object: construction, the creation record's checks, interface
// lookup and the two exported factories. The encoding pass is in encoding_pass.cpp.
#include <new>

#include "encoder/track_info.h"
#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"

Class_ZUZuveziEnc::Class_ZUZuveziEnc() : Class_ZUZuveziEnc(0) {}

Class_ZUZuveziEnc::Class_ZUZuveziEnc(unsigned long containerFlags)
{
    SetCoreData(this, sizeof(Class_ZUZuveziEnc), FourCC_AOTV);
    ContainerFlags = static_cast<uint32_t>(containerFlags);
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

// Checks the whole record before storing anything, so a refused call leaves the object's earlier
// settings and CreatedFlag as they were.
uint32_t Class_ZUZuveziEnc::Create(const void* info)
{
    if (info == nullptr)
        return VSS_E_INVALID;
    const auto* ci = static_cast<const EncoderCreateInfo*>(info);
    // The tag does not choose the container: an ATBT record is accepted by either kind of object,
    // and ContainerFlags from the factory decides.
    if (ci->FourCC != FourCC_VSSE && ci->FourCC != FourCC_AOTV && ci->FourCC != FourCC_ATBT)
        return VSS_E_BAD_TAG;
    if (ci->Size != sizeof(EncoderCreateInfo))
        return VSS_E_BAD_SIZE;
    if (CoreGetObjectFourCC(ci->Source) != FourCC_VAFC)
        return VSS_E_INVALID;
    if (CoreGetObjectFourCC(ci->Output) != FourCC_VSTM)
        return VSS_E_INVALID;
    // A null Param is allowed; ProcessData then loads a record of its own for the pass.
    if (ci->Param != nullptr &&
        (ci->Param->FourCC != FourCC_AOTV || ci->Param->Size != sizeof(VorbisEncParam)))
        return VSS_E_INVALID;
    if (ci->TrackInfo != nullptr &&
        (ci->TrackInfo->FourCC != FourCC_VAFC || ci->TrackInfo->Size <= TrackInfoTextStart))
        return VSS_E_INVALID;

    HostValue = ci->HostValue;
    // Pointers are stored as given, with no AddRef and no copy of the records here, so the host
    // must keep them alive until ProcessData has returned.
    Source = ci->Source;
    Output = ci->Output;
    Param = ci->Param;
    TrackInfo = ci->TrackInfo;
    ProgressProc = ci->ProgressProc;
    ProgressContext = ci->ProgressContext;
    // ProcessData refuses to run while this is 0.
    CreatedFlag = 1;
    return VSS_OK;
}

uint32_t Class_ZUZuveziEnc::ResetData()
{
    return Class_VSSEncoder::ResetData();
}

// Answers for its own tag and leaves other ids to the base. A successful lookup adds a reference,
// which the caller has to release.
uint32_t Class_ZUZuveziEnc::QueryInterface(uint32_t id, void** out)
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

uint32_t Class_ZUZuveziEnc::AddInterface(uint32_t value)
{
    // The given value goes with this class's own entry; the base is passed 0.
    CoreAddInterface(this, static_cast<Class_VCOM*>(this), FourCC_AOTV, value);
    return Class_VSSEncoder::AddInterface(0);
}

uint32_t Class_ZUZuveziEnc::DeleteInterface()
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
