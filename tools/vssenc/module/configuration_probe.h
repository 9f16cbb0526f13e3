// Asks the plug-in itself whether the Vorbis library accepts a settings
// record: one encoding pass over an empty input of the given shape into an
// output that keeps nothing.
#pragma once

#include <cstdint>

#include "settings/vorbis_enc_param.h"
#include "tools/vssenc/module/plugin_loader.h"

namespace vssenc {

// The pass's result code (VSS_OK: accepted; VSS_E_FAIL: the library refused).
uint32_t ProbeConfiguration(const Plugin& plugin, uint32_t fourcc, const VorbisEncParam& record, int channels,
                            int rate);

}  // namespace vssenc
