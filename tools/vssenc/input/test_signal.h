// The built-in test signal: a few seconds of a plucked C major chord, written
// as a 16-bit stereo WAV with a title and artist, so a newcomer can hear the
// encoder work without a file of their own.
#pragma once

#include <string>

namespace vssenc {

// false with *error when the file cannot be written.
bool WriteTestSignal(const std::string& path, std::string* error);

}  // namespace vssenc
