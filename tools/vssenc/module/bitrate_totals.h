// -b, -m and -M are kbps for the whole file, whatever its channel count (as
// with oggenc). The settings record holds its bitrate for a channel pair and
// the plug-in scales it (nominal = Bitrate x channels / 2, truncated), while
// the limits do not scale; this turns the user's totals into the record for
// one file so that the stream's nominal bitrate is what was asked for.
#pragma once

#include <optional>
#include <string>

#include "settings/vorbis_enc_param.h"

namespace vssenc {

struct BitrateTotals {
    std::optional<int> nominal;  // -b
    std::optional<int> min;      // -m
    std::optional<int> max;      // -M
    bool any() const { return nominal || min || max; }
};

// The nominal kbps the plug-in asks libvorbis for with this record and channel count.
int PluginNominalKbps(const VorbisEncParam& record, int channels);

// Fits a managed-mode record to a file of `channels` channels: Bitrate so that
// the plug-in's nominal bitrate is totals.nominal (or the nearest value the
// record can give, reported in *note), and, when any total was given, checks
// that the limits in force enclose the nominal bitrate. False with *error.
// A quality-mode record is left alone.
bool FitRecordToChannels(const BitrateTotals& totals, int channels, VorbisEncParam* record,
                         std::string* error, std::string* note);

// "1 channel", "6 channels".
std::string ChannelsText(int channels);

}  // namespace vssenc
