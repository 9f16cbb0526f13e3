// The built-in test signal: a few seconds of a plucked C major chord, written
// as a 16-bit stereo WAV with a title and artist, so a newcomer can hear the
// encoder work without a file of their own. The file is made in memory; the
// caller writes it as every output is written.
#pragma once

#include <string>

namespace vssenc {

// The WAV file's bytes.
std::string TestSignalWav();

}  // namespace vssenc
