/*
 * Adapts the host's audio source and output stream to the plain function tables the encoding pass
 * calls. Each table pairs the object's untyped pointer with functions that cast it back and
 * forward the call, so the host object must outlive its table.
 */
#include "encoder/host_stream_calls.h"

namespace {

uint32_t SourceGetFormat(void* object, WaveFormatRecord* format)
{
    return static_cast<Class_VAudioSource*>(object)->GetFormat(format);
}

void SourceRead(void* object, void* buffer, uint32_t wanted, uint32_t* got)
{
    // The result is not examined; the count is always written.
    VssU32 count = 0;
    static_cast<Class_VAudioSource*>(object)->Read(buffer, wanted, &count);
    *got = static_cast<uint32_t>(count);
}

uint32_t OutputWrite(void* object, const void* data, uint32_t length, uint32_t* written)
{
    // Starts at 0 so the caller gets a defined count even if Write leaves it unset.
    VssU32 count = 0;
    const VssU32 result = static_cast<Class_VOutputStream*>(object)->Write(data, length, &count);
    *written = static_cast<uint32_t>(count);
    return static_cast<uint32_t>(result);
}

void OutputSeek(void* object, uint32_t origin)
{
    // With a zero offset, the origin alone picks the start or the end.
    static_cast<Class_VOutputStream*>(object)->Seek(0, origin, 0);
}

uint64_t OutputPosition(void* object)
{
    uint64_t position = 0;
    static_cast<Class_VOutputStream*>(object)->GetPosition(&position, 0);
    return position;
}

}  // namespace

PassSource PassSourceOf(Class_VAudioSource* source)
{
    return PassSource{source, SourceGetFormat, SourceRead};
}

PassOutput PassOutputOf(Class_VOutputStream* output)
{
    return PassOutput{output, OutputWrite, OutputSeek, OutputPosition};
}
