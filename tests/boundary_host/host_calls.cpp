/*
 * Lets C callers supply an encoder's streams and drive the encoder object itself. Each stream
 * object keeps a function table and turns the virtual calls made on it into calls through that
 * table, passing the table's object pointer along. Most of the functions below make a single
 * virtual call on a Class_VCOM pointer. Those that need more than that interface query for another
 * part, use it and then release the reference the query gave.
 */
#include "tests/boundary_host/host_calls.h"

#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "host/vss_encoder.h"
#include "host/vss_types.h"

namespace {

// Both kinds of stream object live in framework memory: no C++ library is
// at hand for the Microsoft-ABI build of this file.
class CallSource final : public Class_VAudioSource {
public:
    CallSource(const PassSource& calls, uint64_t frames) : calls_(calls), frames_(frames) {}

    // Being noexcept matters: when CoreAlloc gives null, the new expression then yields null and
    // skips the constructor, instead of constructing at address zero.
    static void* operator new(size_t size) noexcept { return CoreAlloc(1, static_cast<uint32_t>(size)); }
    static void operator delete(void* block) noexcept { CoreFree(block); }

    VssU32 GetLength(uint64_t* frames) override
    {
        *frames = frames_;
        return VSS_OK;
    }
    VssU32 GetFormat(WaveFormatRecord* format) override { return calls_.getFormat(calls_.object, format); }
    VssU32 Read(void* buffer, VssU32 wanted, VssU32* got) override
    {
        // Starts at zero so that a callback which sets nothing reports no bytes. The count is all
        // the encoder learns from the callback, since Read returns VSS_OK in every case.
        uint32_t count = 0;
        calls_.read(calls_.object, buffer, static_cast<uint32_t>(wanted), &count);
        *got = count;
        return VSS_OK;
    }

private:
    // A copy, so the caller's PassSource may go once the object exists; what its object pointer
    // refers to must last as long as reads are made.
    PassSource calls_;
    uint64_t frames_;
};

class CallOutput final : public Class_VOutputStream {
public:
    explicit CallOutput(const PassOutput& calls) : calls_(calls) {}

    static void* operator new(size_t size) noexcept { return CoreAlloc(1, static_cast<uint32_t>(size)); }
    static void operator delete(void* block) noexcept { CoreFree(block); }

    VssU32 Write(const void* data, VssU32 length, VssU32* written) override
    {
        uint32_t count = 0;
        // Unlike in Read, the callback's result goes back to the encoder, so a test can make a
        // chosen write fail.
        const uint32_t result = calls_.write(calls_.object, data, static_cast<uint32_t>(length), &count);
        if (written != nullptr)
            *written = count;
        return result;
    }
    // The seek callback receives only the origin, so a non-zero distance is refused before the
    // callback is reached.
    VssU32 Seek(VssI32 distance, VssU32 origin, VssU32 /*reserved*/) override
    {
        // The encoder only ever asks for the start or the end itself.
        if (distance != 0)
            return VSS_E_INVALID;
        calls_.seek(calls_.object, static_cast<uint32_t>(origin));
        return VSS_OK;
    }
    VssU32 GetPosition(uint64_t* position, VssU32 /*reserved*/) override
    {
        *position = calls_.position(calls_.object);
        return VSS_OK;
    }

private:
    PassOutput calls_;
};

}  // namespace

Class_VAudioSource* HostNewSource(const PassSource* calls, uint64_t frames)
{
    return new CallSource(*calls, frames);
}

void HostDeleteSource(Class_VAudioSource* source)
{
    // The cast is unchecked: only a pointer from HostNewSource is valid here. It makes delete use
    // CallSource's own operator, which returns the block to CoreFree.
    delete static_cast<CallSource*>(source);
}

Class_VOutputStream* HostNewOutput(const PassOutput* calls)
{
    return new CallOutput(*calls);
}

void HostDeleteOutput(Class_VOutputStream* output)
{
    delete static_cast<CallOutput*>(output);
}

uint32_t HostCreate(Class_VCOM* object, const void* info)
{
    return object->Create(info);
}

uint32_t HostResetData(Class_VCOM* object)
{
    return object->ResetData();
}

uint32_t HostQueryInterface(Class_VCOM* object, uint32_t id, void** out)
{
    return object->QueryInterface(id, out);
}

int32_t HostAddRef(Class_VCOM* object)
{
    return object->AddRef();
}

int32_t HostRelease(Class_VCOM* object)
{
    return object->Release();
}

int32_t HostGetRefCount(Class_VCOM* object)
{
    return object->GetRefCount();
}

uint32_t HostGetFourCC(Class_VCOM* object)
{
    return object->GetFourCC();
}

int HostIsCreated(Class_VCOM* object)
{
    return object->IsCreated();
}

void HostDelete(Class_VCOM* object)
{
    delete object;
}

uint32_t HostProcessData(Class_VCOM* object)
{
    void* part = nullptr;
    if (object->QueryInterface(FourCC_VSSE, &part) != VSS_OK || part == nullptr)
        return VSS_E_INVALID;
    // A cast from void* adjusts no address, so the type must be the one the query for this id
    // hands out.
    auto* encoder = static_cast<Class_VSSEncoder*>(part);
    const uint32_t result = encoder->ProcessData();
    encoder->Release();  // the query's reference
    return result;
}

uint32_t HostGetEncoderMembers(Class_VCOM* object, HostEncoderMembers* members)
{
    void* part = nullptr;
    if (object->QueryInterface(FourCC_VSSE, &part) != VSS_OK || part == nullptr)
        return VSS_E_INVALID;
    auto* encoder = static_cast<Class_VSSEncoder*>(part);
    // Plain copies that take no references. On the failure path above, the caller's record is left
    // untouched.
    members->hostValue = encoder->HostValue;
    members->source = encoder->Source;
    members->output = encoder->Output;
    members->param = encoder->Param;
    members->trackInfo = encoder->TrackInfo;
    members->progressContext = encoder->ProgressContext;
    encoder->Release();  // the query's reference
    return VSS_OK;
}

uint32_t HostContainerFlags(Class_VCOM* object)
{
    void* self = nullptr;
    if (object->QueryInterface(FourCC_AOTV, &self) != VSS_OK || self == nullptr)
        return 0xFFFFFFFFu;
    auto* encoder = static_cast<Class_ZUZuveziEnc*>(self);
    // Read before Release, while the query's reference still holds the object.
    const uint32_t flags = encoder->ContainerFlags;
    encoder->Release();  // the query's reference
    return flags;
}
