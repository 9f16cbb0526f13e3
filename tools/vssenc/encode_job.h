// One input file encoded into one output file through its own encoder object:
// source, tags, output stream, settings copy, Create, ProcessData, and the
// verdict that commits or discards the output.
#pragma once

#include <string>

#include "settings/vorbis_enc_param.h"
#include "tools/vssenc/bitrate_totals.h"
#include "tools/vssenc/plugin_loader.h"
#include "tools/vssenc/progress_display.h"
#include "tools/vssenc/sndfile_source.h"
#include "tools/vssenc/track_tags.h"

namespace vssenc {

// What every job of a run shares (read only while jobs run).
struct JobSettings {
    const Plugin* plugin = nullptr;
    const OutputFormat* format = nullptr;
    const VorbisEncParam* param = nullptr;  // copied per job through CopyEncoderParam
    TagOverrides tags;
    BitrateTotals totals;  // -b, -m, -M as given: whole-file kbps
    const RawFormat* raw = nullptr;  // null: the format comes from each file
    bool ignoreLength = false;
    bool overwrite = false;  // replace existing outputs
    bool keepPartial = false;
    bool quiet = false;
    ProgressBoard* board = nullptr;
};

// Skipped: not started (a stop came first); Kept: an existing output was not
// replaced; ReaderGone: the output pipe's reader closed it.
enum class JobStatus { Encoded, Failed, Stopped, Skipped, Kept, ReaderGone };

struct JobResult {
    JobStatus status = JobStatus::Failed;
    std::string output;
};

// The output name for an input: outputOption when given, else the input name
// with its extension replaced by the format's.
std::string OutputNameFor(const std::string& input, const std::string& outputOption,
                          const OutputFormat& format);

// Encodes input to output (already named); reports on the console.
JobResult EncodeFile(const std::string& input, const std::string& output, const JobSettings& settings);

}  // namespace vssenc
