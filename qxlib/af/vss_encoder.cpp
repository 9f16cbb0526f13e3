// Class_VSSEncoder. On Windows this file is compiled for Microsoft's C++ ABI,
// freestanding.
#include "host/vss_encoder.h"

Class_VSSEncoder::Class_VSSEncoder()
    : HostValue(0), Source(nullptr), Output(nullptr), Param(nullptr), TrackInfo(nullptr),
      ProgressProc(nullptr), ProgressContext(0)
{
}

// Only the pointers are copied, so both objects refer to the same Source, Output, Param and
// TrackInfo. The base constructor gives the copy its own lock and a reference count of 1.
Class_VSSEncoder::Class_VSSEncoder(const Class_VSSEncoder& other)
    : Class_VCOM(other), HostValue(other.HostValue), Source(other.Source), Output(other.Output),
      Param(other.Param), TrackInfo(other.TrackInfo), ProgressProc(other.ProgressProc),
      ProgressContext(other.ProgressContext)
{
}

Class_VSSEncoder& Class_VSSEncoder::operator=(const Class_VSSEncoder& other)
{
    Class_VCOM::operator=(other);
    HostValue = other.HostValue;
    Source = other.Source;
    Output = other.Output;
    Param = other.Param;
    TrackInfo = other.TrackInfo;
    ProgressProc = other.ProgressProc;
    ProgressContext = other.ProgressContext;
    return *this;
}

Class_VSSEncoder::~Class_VSSEncoder() = default;

VssU32 Class_VSSEncoder::ResetData()
{
    HostValue = 0;
    Source = nullptr;
    Output = nullptr;
    Param = nullptr;
    TrackInfo = nullptr;
    ProgressProc = nullptr;
    ProgressContext = 0;
    // The base clears CreatedFlag and supplies the result. The pointers above are dropped without
    // being released or freed.
    return Class_VCOM::ResetData();
}

VssU32 Class_VSSEncoder::QueryInterface(VssU32 id, void** out)
{
    if (out == nullptr)
        return VSS_E_INVALID;
    if (id == FourCC_VSSE) {
        *out = this;
        // The returned pointer carries a reference of its own, which the caller gives back with
        // Release.
        AddRef();
        return VSS_OK;
    }
    // For other ids the base sets *out to null and returns VSS_E_INVALID.
    return Class_VCOM::QueryInterface(id, out);
}

VssU32 Class_VSSEncoder::ProcessData()
{
    // No encoding happens at this level, so a call that lands here fails whatever the fields hold.
    return VSS_E_NOT_CREATED;
}

VssU32 Class_VSSEncoder::AddInterface(VssU32 value)
{
    return Class_VCOM::AddInterface(value);
}

VssU32 Class_VSSEncoder::DeleteInterface()
{
    return Class_VCOM::DeleteInterface();
}
