// The host's audio source (VAFC) and output stream (VSTM) objects. Plug-ins call
// their operations through fixed virtual slots; the host derives its concrete
// objects from these bases, whose constructors make the framework report the
// objects' FourCCs through CoreGetObjectFourCC.
#pragma once

#include <cstdint>

#include "host/qxlib_export.h"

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

class QXLIBCORE_API Class_VAudioSource {
public:
    // Slot 1: FourCC_VAFC.
    virtual uint32_t GetFourCC();
    // Slot 2: total frames when the source knows them (0 and 1 when unknown).
    virtual uint32_t GetLength(uint64_t* frames);
    // Slot 3: fills the format record; 0, or an error code passed on to the host.
    virtual uint32_t GetFormat(WaveFormatRecord* format) = 0;
    // Slot 4: reads up to `wanted` bytes; *got always receives the bytes placed
    // in the buffer, 0 at the end of the input.
    virtual uint32_t Read(void* buffer, uint32_t wanted, uint32_t* got) = 0;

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

class QXLIBCORE_API Class_VOutputStream {
public:
    // Slot 1: FourCC_VSTM.
    virtual uint32_t GetFourCC();
    // Slot 2: writes `length` bytes; 0 on success, *written receives the count.
    virtual uint32_t Write(const void* data, uint32_t length, uint32_t* written) = 0;
    // Slot 3: reads back from the current position (optional; base: not supported).
    virtual uint32_t Read(void* buffer, uint32_t length, uint32_t* got);
    // Slot 4: moves the write position; origin is a StreamSeekOrigin.
    virtual uint32_t Seek(int32_t distance, uint32_t origin, uint32_t reserved) = 0;
    // Slot 5: *position (zeroed by the caller) receives the write position.
    virtual uint32_t GetPosition(uint64_t* position, uint32_t reserved) = 0;
    // Slot 6: pushes buffered bytes to their destination (base: nothing to do).
    virtual uint32_t Flush();

    Class_VOutputStream(const Class_VOutputStream&) = delete;
    Class_VOutputStream& operator=(const Class_VOutputStream&) = delete;

protected:
    Class_VOutputStream();
    ~Class_VOutputStream();
};
