// The host's audio source (VAFC) and output stream (VSTM) objects. Plug-ins call
// their operations through fixed virtual slots; the host derives its concrete
// objects from these bases, whose constructors make the framework report the
// objects' FourCCs through CoreGetObjectFourCC.
#pragma once

#include <stdint.h>

#include "host/qxlib_export.h"
#include "host/vss_types.h"

// The first 16 bytes of a WAVEFORMATEX.
struct WaveFormatRecord {
    uint16_t wFormatTag;  // 1 integer PCM, 3 IEEE float
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
};
static_assert(sizeof(WaveFormatRecord) == 16, "WaveFormatRecord layout");

constexpr uint16_t WaveFormatPcm = 1;
constexpr uint16_t WaveFormatFloat = 3;

class QXLIBCORE_CLASS Class_VAudioSource {
public:
    // Slot 1: FourCC_VAFC.
    virtual VssU32 GetFourCC();
    // Slot 2: total frames when the source knows them (0 and 1 when unknown).
    virtual VssU32 GetLength(uint64_t* frames);
    // Slot 3: fills the format record; 0, or an error code passed on to the host.
    virtual VssU32 GetFormat(WaveFormatRecord* format) = 0;
    // Slot 4: reads up to `wanted` bytes; *got always receives the bytes placed
    // in the buffer, 0 at the end of the input.
    virtual VssU32 Read(void* buffer, VssU32 wanted, VssU32* got) = 0;

    Class_VAudioSource(const Class_VAudioSource&) = delete;
    Class_VAudioSource& operator=(const Class_VAudioSource&) = delete;

protected:
    Class_VAudioSource();
    ~Class_VAudioSource();
};

enum StreamSeekOrigin : uint32_t {
    SeekFromStart = 0,
    SeekFromCurrent = 1,
    SeekFromEnd = 2,
};

class QXLIBCORE_CLASS Class_VOutputStream {
public:
    // Slot 1: FourCC_VSTM.
    virtual VssU32 GetFourCC();
    // Slot 2: writes `length` bytes; 0 on success, *written receives the count.
    virtual VssU32 Write(const void* data, VssU32 length, VssU32* written) = 0;
    // Slot 3: reads back from the current position (optional; base: not supported).
    virtual VssU32 Read(void* buffer, VssU32 length, VssU32* got);
    // Slot 4: moves the write position; origin is a StreamSeekOrigin.
    virtual VssU32 Seek(VssI32 distance, VssU32 origin, VssU32 reserved) = 0;
    // Slot 5: *position (zeroed by the caller) receives the write position.
    virtual VssU32 GetPosition(uint64_t* position, VssU32 reserved) = 0;
    // Slot 6: pushes buffered bytes to their destination (base: nothing to do).
    virtual VssU32 Flush();

    Class_VOutputStream(const Class_VOutputStream&) = delete;
    Class_VOutputStream& operator=(const Class_VOutputStream&) = delete;

protected:
    Class_VOutputStream();
    ~Class_VOutputStream();
};
