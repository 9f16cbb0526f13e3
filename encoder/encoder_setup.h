// Turns a settings record into a configured libvorbis encoder.
#pragma once

#include <vorbis/codec.h>

#include "settings/vorbis_enc_param.h"

// Initialises `info` (always; the caller clears it) and configures it for
// quality or managed mode with the record's limits and cut-off, then finalises
// the setup. Returns false when libvorbis refuses any step, and for a hard
// minimum above 1000 kbps per channel (which the library would meet by
// padding every packet without bound).
bool ConfigureEncoder(vorbis_info* info, const VorbisEncParam* settings, int channels, int rate);

// The nominal bitrate in kbps the managed mode asks for: (Bitrate, or DefaultBitrate when
// not positive) x channels / 2, truncated.
int32_t NominalBitrateKbps(const VorbisEncParam* settings, int channels);
