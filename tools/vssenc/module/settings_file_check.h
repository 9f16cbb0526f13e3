// The settings file's values the plug-in's loader does not take as written:
// text that is no number or switch, a bitrate that is no mode bitrate, a
// cut-off or limits it lowers or raises, a quality the library refuses. The
// loader replaces them silently; vssenc, as the host, says which key held
// what and which value the record got.
#pragma once

#include <string>
#include <vector>

#include "settings/vorbis_enc_param.h"

namespace vssenc {

// One line per such key ("Bitrate=999 is not one of the mode bitrates ...;
// the plug-in uses Bitrate=160"), in the order of the record's fields; the
// file read as the plug-in reads it (keys without case, the first of
// repeated keys, one pair of quotes taken off). loaded: the record the plug-in
// loaded from that file.
std::vector<std::string> CheckSettingsFile(const std::string& path, const VorbisEncParam& loaded);

}  // namespace vssenc
