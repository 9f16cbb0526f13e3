// What vssenc reports when asked (--version, --show-settings, -v): to
// standard output, as what was asked for; errors go to standard error.
#pragma once

#include <string>

#include "tools/vssenc/module/bitrate_totals.h"
#include "tools/vssenc/module/plugin_loader.h"
#include "settings/vorbis_enc_param.h"

namespace vssenc {

// vssenc's, libsndfile's and the plug-in's versions, its formats and the
// libvorbis files the loader chose.
void PrintVersion(const std::string& pluginPath);

// The record as it would go to a stereo 44100 Hz file, and whether the
// library accepts it there (asked of the plug-in itself). False when not (or,
// with a message, when the record does not fit two channels).
bool ShowSettings(const Plugin& plugin, const OutputFormat& format, const VorbisEncParam& loaded,
                  const BitrateTotals& totals, const std::string& settingsFile, bool present);

// The libvorbis this process encodes with, for -v: its version and the files
// the loader chose (the CPU variant shows in their folder).
std::string LibraryInUse();

}  // namespace vssenc
