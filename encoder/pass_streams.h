// The host's audio source and output stream as the encoding pass reaches
// them: plain functions on the host's object. The encoder object fills these
// from the host's stream objects (host_stream_calls.h), so that the pass, its
// readers and the RIFF writer never call a host class themselves and do not
// depend on the C++ ABI the host's classes are built in.
#pragma once

#include <stdint.h>

#include "host/host_streams.h"

struct PassSource {
    void* object;
    // 0 with the record filled, or the source's error code.
    uint32_t (*getFormat)(void* object, WaveFormatRecord* format);
    // *got always receives the bytes placed in the buffer, 0 at the end.
    void (*read)(void* object, void* buffer, uint32_t wanted, uint32_t* got);
};

struct PassOutput {
    void* object;
    // 0 on success; *written receives the bytes written.
    uint32_t (*write)(void* object, const void* data, uint32_t length, uint32_t* written);
    // Moves the write position by 0 from the start or the end (a StreamSeekOrigin).
    void (*seek)(void* object, uint32_t origin);
    // The current write position.
    uint64_t (*position)(void* object);
};
