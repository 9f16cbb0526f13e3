/*
 * Bounds a string lookup by the record's own Size, then returns a view into the record's memory,
 * valid only while that memory is.
 */
#include "encoder/track_info.h"

#include <cstring>

std::string_view TrackInfoString(const TrackInfoRecord* record, uint32_t offset)
{
    // Must precede the unsigned subtraction: a Size of 35 would wrap area to 4294967295.
    if (record == nullptr || record->Size <= TrackInfoTextStart) {
        return {};
    }
    const uint32_t area = record->Size - TrackInfoTextStart;
    if (offset >= area) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(record) + TrackInfoTextStart + offset;
    // At least 1 here; Size 40 with offset 1 leaves 3 bytes to search.
    const size_t room = area - offset;
    const void* end = std::memchr(text, 0, room);
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : room;
    return {text, length};
}
