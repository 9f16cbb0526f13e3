// One input file encoded into one output file through its own encoder object:
// source, tags, output stream, settings copy, Create, ProcessData, and the
// verdict that commits or discards the output; with --album-gain the outputs
// of the whole batch wait for the album's values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/vorbis_enc_param.h"
#include "tools/vssenc/common/status.h"
#include "tools/vssenc/module/bitrate_totals.h"
#include "tools/vssenc/output/file_output.h"
#include "tools/vssenc/tags/picture_block.h"
#include "tools/vssenc/module/plugin_loader.h"
#include "tools/vssenc/pcm/processed_source.h"
#include "tools/vssenc/job/progress_display.h"
#include "tools/vssenc/pcm/replay_gain.h"
#include "tools/vssenc/output/scratch_file.h"
#include "tools/vssenc/input/input_file.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

// What every job takes from the command line as it is.
struct JobOptions {
    InputOptions input;      // raw null: the format comes from each file
    bool overwrite = false;  // replace existing outputs
    bool keepPartial = false;
    bool quiet = false;
    bool verbose = false;
    PcmChanges pcm;  // applied before the plug-in sees the PCM
    bool replayGain = false;
    bool albumGain = false;  // outputs wait for the album's values (FinishAlbum)
    bool discardPictures = false;
};

// What every job of a run shares (read only while jobs run): the options,
// and what the run set up from them.
struct JobSettings : JobOptions {
    const Plugin* plugin = nullptr;
    const OutputFormat* format = nullptr;
    const VorbisEncParam* param = nullptr;  // copied per job through CopyEncoderParam
    BitrateTotals totals;                   // -b, -m, -M as given: whole-file kbps
    bool makeFolders = false;               // every output but standard output: its folders are made
    std::vector<Picture> pictures;          // --picture, read once
    ProgressBoard* board = nullptr;
};

class PendingOutput;  // pending_output.h

// Skipped: not started (a stop came first); Kept: an existing output was not
// replaced; ReaderGone: the output pipe's reader closed it.
enum class JobStatus { Encoded, Failed, Stopped, Skipped, Kept, ReaderGone };

struct JobResult {
    JobStatus status = JobStatus::Failed;
    std::string output;
    std::shared_ptr<PendingOutput> pending;  // album mode: encoded, not yet written
};

// Encodes the input (not yet opened, or probed) to output (already named)
// with the tag options for this input; reports on the console. serial: the
// stream's serial number, when one is asked for (else the plug-in's own).
JobResult EncodeFile(std::unique_ptr<InputFile> input, const std::string& output, const TagOverrides& tags,
                     const JobSettings& settings, std::optional<uint32_t> serial = std::nullopt);

// The album's values from every file of the batch, then each file written
// with them. When a file failed, the album is incomplete: its files get
// their track values only.
void FinishAlbum(std::vector<JobResult>* results, const JobSettings& settings);

// Every file of an album stays open (its scratch stream and its temporary
// output) until the whole album is measured: raises the descriptor limit as
// far as the system allows; false, with a message, for an album larger than that.
bool RoomForAlbum(size_t files);

}  // namespace vssenc
