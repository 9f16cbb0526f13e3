// Bounded access to the strings of a track-information record.
#pragma once

#include <cstdint>
#include <string_view>

#include "encoder/zuzuvezi_enc.h"

// The string at `offset`, read only inside the record: an offset at or beyond
// Size - 36 gives an empty string, and a string without a terminator inside the
// record ends at the record's end. The view excludes the terminator.
std::string_view TrackInfoString(const TrackInfoRecord* record, uint32_t offset);
