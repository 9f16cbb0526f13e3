// The encoding pass below the encoder object: everything ProcessData does
// once it has gathered the object's state, behind a C interface.
#pragma once

#include <stdint.h>

#include "encoder/pass_streams.h"
#include "encoder/zuzuvezi_enc.h"

// What the encoder object hands to the pass: its created state, its variant
// and the seven members Create stored, with the host's streams as calls.
struct PassRequest {
    uint32_t created;         // the object's CreatedFlag
    uint32_t containerFlags;  // ContainerRiff asks for the RIFF/WAVE wrapping
    PassSource source;
    PassOutput output;
    VorbisEncParam* param;  // null: the pass loads the settings file
    const TrackInfoRecord* trackInfo;
    VssProgressProc progress;
    uintptr_t progressContext;
};

extern "C" {
// The whole pass; its result is ProcessData's.
uint32_t RunEncodingPass(const PassRequest* request);
}
