// Encoder settings from the command line: the options applied on top of the
// record the plug-in loaded from its settings file, and the --show-settings
// report with the settings dialog's read-outs.
#pragma once

#include <optional>
#include <string>

#include "settings/vorbis_enc_param.h"
#include "tools/vssenc/module/bitrate_totals.h"

namespace vssenc {

struct SettingsOptions {
    std::optional<double> quality;  // oggenc scale, -1..10
    std::optional<int> bitrate;     // kbps, managed mode
    std::optional<int> minBitrate;  // kbps
    std::optional<int> maxBitrate;  // kbps
    std::optional<int> lowpass;     // Hz; 0 = the library's choice
    bool managed = false;  // --managed
    bool hardLimit = false;
    bool noCoupling = false;
};

// Writes the options into the record loaded from the settings file, and the
// whole-file bitrates in force into *totals (-m or -M alone, or --managed,
// select the managed mode with a nominal bitrate as oggenc's); false with
// *error when they cannot be combined with the record.
bool ApplySettingsOptions(const SettingsOptions& options, VorbisEncParam* record, BitrateTotals* totals,
                          std::string* error);

// "%d.%03d kbps" of a bitrate in bits per second; "%d Hz".
std::string FormatKbps(int bitsPerSecond);
std::string FormatHz(int hz);
// The record's Quality, which holds -q in tenths (hundredths of libvorbis's
// own -0.1..1 scale), as -q takes it: 30 is "3.0".
std::string FormatQualityTenths(int32_t qualityTenths);

// vssenc's mode without a settings file and without -q or -b: oggenc's
// default, quality 3 (in the record's tenths of -q).
constexpr int32_t DefaultQualityTenths = 30;

// The report of --show-settings: the record's fields, the mode, the nominal
// bitrate and the library's default cut-off. present: whether the settings
// file exists; bitrateIsTotal: the Bitrate came from -b (whole-file kbps).
std::string DescribeSettings(const VorbisEncParam& record, const std::string& settingsFile, bool present,
                             bool bitrateIsTotal);

// One line for encode reports: "quality 4.0" or "128 kbps managed" (the
// nominal bitrate for that many channels).
std::string ModeSummary(const VorbisEncParam& record, int channels);

}  // namespace vssenc
