// The RIFF/WAVE wrapping of the ATBT format: a 66-byte header (fmt , fact, data),
// the Ogg stream as the data chunk, and an optional LIST/INFO chunk.
#pragma once

#include <cstdint>

#include "encoder/track_info.h"
#include "encoder/pass_streams.h"

constexpr uint32_t RiffHeaderSize = 66;
constexpr uint16_t RiffOggFormatTag = 0x674F;

// Writes the 66-byte placeholder with one Write. Returns that Write's result.
uint32_t BeginRiffContainer(const PassOutput& output);

// Pads the data chunk to even length, appends the LIST/INFO chunk when the
// record has a non-empty string, and writes the final header over the
// placeholder. Every step is attempted even after a failed Write, so the file
// is finished as far as the stream allows; returns the first nonzero Write
// result, or 0. 32-bit fields hold their values saturated, not wrapped.
uint32_t FinishRiffContainer(const PassOutput& output, const TrackInfoRecord* record, int channels,
                             int rate, int64_t totalFrames);
