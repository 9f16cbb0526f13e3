/*
 * Keeps each audio source and output stream in the object registry from construction to
 * destruction, so its address can be looked up by FourCC, and supplies minimal stream operations
 * that carry no data.
 */
#include "host/host_streams.h"

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "qxlib/core/object_registry.h"

Class_VAudioSource::Class_VAudioSource()
{
    // The object is registered as its own owner, which lets UnregisterOwner(this) in the
    // destructor find the entry.
    qxcore::RegisterObject(this, FourCC_VAFC, this);
}

Class_VAudioSource::~Class_VAudioSource()
{
    qxcore::UnregisterOwner(this);
}

uint32_t Class_VAudioSource::GetFourCC()
{
    return FourCC_VAFC;
}

uint32_t Class_VAudioSource::GetLength(uint64_t* frames)
{
    if (frames != nullptr)
        *frames = 0;
    return 1;
}

Class_VOutputStream::Class_VOutputStream()
{
    qxcore::RegisterObject(this, FourCC_VSTM, this);
}

Class_VOutputStream::~Class_VOutputStream()
{
    qxcore::UnregisterOwner(this);
}

uint32_t Class_VOutputStream::GetFourCC()
{
    return FourCC_VSTM;
}

uint32_t Class_VOutputStream::Read(void* /*buffer*/, uint32_t /*length*/, uint32_t* got)
{
    if (got != nullptr)
        *got = 0;
    return VSS_E_INVALID;
}

uint32_t Class_VOutputStream::Flush()
{
    return VSS_OK;
}
