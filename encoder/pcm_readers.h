// Block readers: one Read of 1024 frames from the source, converted to float
// and de-interleaved into libvorbis's channel planes.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/pass_streams.h"

constexpr uint32_t PcmBlockFrames = 1024;

// Bytes of `frames` frames of PCM (the figure progress reports), counted in
// 64 bits so that a pass past 2^32 bytes or 2^31 frames does not wrap; no
// frames count as 0 bytes.
constexpr uint64_t PcmBytes(int64_t frames, int channels, int bytesPerSample)
{
    return frames > 0 && channels > 0 && bytesPerSample > 0
               ? static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) *
                     static_cast<uint64_t>(bytesPerSample)
               : 0;
}

// Scratch memory kept for a whole pass by the 3+-channel readers, so that the
// block buffer (1024 x frame size) is allocated once, not per block.
struct PcmReadBuffer {
    std::vector<uint8_t> bytes;
};

// Reads one block from `source` into planes[0 .. channels-1] (each with room
// for 1024 floats). Returns the whole frames stored; 0 at the end of the input
// (planes untouched). Mono and stereo readers ignore `channels` and `scratch`.
using PcmReader = int32_t (*)(const PassSource& source, float** planes, uint32_t channels,
                              PcmReadBuffer& scratch);

// The fifteen readers: five sample formats by three layouts. 8-, 16- and
// 24-bit samples map the most negative value to -1.0; 32-bit integers are
// divided by 2147483904 (float 0x4F000001); floats are copied bit for bit.
// The 3+-channel readers take the stream's channel count and place source
// channel PcmSourceChannel(channels, plane) in each plane.
int32_t ReadU8Multi(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadU8Mono(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadU8Stereo(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS16Multi(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS16Mono(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS16Stereo(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS24Multi(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS24Mono(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS24Stereo(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS32Multi(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS32Mono(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadS32Stereo(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadF32Multi(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadF32Mono(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);
int32_t ReadF32Stereo(const PassSource& source, float** planes, uint32_t channels, PcmReadBuffer& scratch);

constexpr int PcmReaderCount = 15;

// Index = 3 x (bytes per sample - 1 + float flag) + layout, layout 1 mono,
// 2 stereo, 0 three or more channels.
extern const PcmReader PcmReaderTable[PcmReaderCount];

// The table index for a validated format (bits 8/16/24/32, tag 1, or 3 with 32).
int PcmReaderIndex(uint16_t formatTag, uint16_t bitsPerSample, uint16_t channels);

// Source channel placed in stream plane `plane` for a stream of `channels`
// channels: WAVE default order in, Vorbis channel order out for 3 to 8
// channels; identity otherwise.
uint32_t PcmSourceChannel(uint32_t channels, uint32_t plane);
