// The host stream objects' bases: they make the framework know each object
// by its FourCC for as long as it lives. On Windows this file is compiled for
// Microsoft's C++ ABI, freestanding.
#include "host/host_streams.h"

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "qxlib/core/object_registry.h"

Class_VAudioSource::Class_VAudioSource()
{
    QxRegisterObject(this, FourCC_VAFC, this);
}

Class_VAudioSource::~Class_VAudioSource()
{
    QxUnregisterOwner(this);
}

VssU32 Class_VAudioSource::GetFourCC()
{
    return FourCC_VAFC;
}

VssU32 Class_VAudioSource::GetLength(uint64_t* frames)
{
    if (frames != nullptr)
        *frames = 0;
    return 1;
}

Class_VOutputStream::Class_VOutputStream()
{
    QxRegisterObject(this, FourCC_VSTM, this);
}

Class_VOutputStream::~Class_VOutputStream()
{
    QxUnregisterOwner(this);
}

VssU32 Class_VOutputStream::GetFourCC()
{
    return FourCC_VSTM;
}

VssU32 Class_VOutputStream::Read(void* /*buffer*/, VssU32 /*length*/, VssU32* got)
{
    if (got != nullptr)
        *got = 0;
    return VSS_E_INVALID;
}

VssU32 Class_VOutputStream::Flush()
{
    return VSS_OK;
}
