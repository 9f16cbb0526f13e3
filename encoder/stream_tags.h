// The stream's Vorbis comments, built from the host's track information.
#pragma once

#include <vorbis/codec.h>

#include "encoder/track_info.h"

extern const char EncodedByText[];  // "Ogg Vorbis Encoder for Sound Player Tirsel"

// Initialises `comment` and, when a record is given, adds "encoded by" and the
// record's non-empty strings (ANSI -> UTF-16 -> UTF-8) in the stream's order.
// The caller releases `comment` with vorbis_comment_clear.
void BuildStreamComments(vorbis_comment* comment, const TrackInfoRecord* record);
