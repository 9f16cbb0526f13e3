// One input file encoded into one output file through its own encoder object:
// source, tags, output stream, settings copy, Create, ProcessData, and the
// verdict that commits or discards the output.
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
    bool albumGain = false;  // outputs wait for the album's values (FinishOutput)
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

// An encoded output on its way into place: its temporary file and what the
// report says of it; with ReplayGain also the plug-in's stream, waiting in a
// scratch file for its values, its measurement and the comments it gets.
struct PendingOutput {
    std::string inputName, output;
    std::unique_ptr<ScratchFile> stream;
    std::unique_ptr<FileOutput> out;
    MeasuredTrack measured;  // the meter's summary; the meter itself is gone
    CommentList comments;  // without ReplayGain values
    double seconds = 0;    // of audio, for the report
    uint64_t audioBytes = 0;  // of the audio pages, for the report
    std::string mode;      // ModeSummary, for the report
    std::optional<uint32_t> serial;  // the stream's serial number, when one was asked for
    Status status;  // the encode's (with its warnings), then what the write and the commit add
};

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

// The one exit of an encoded output: put into place and reported from its
// Status (its warnings and the "in -> out" line, or what went wrong). A
// failed output is not committed; its temporary file goes with it.
JobStatus CommitOutput(PendingOutput* pending, const JobSettings& settings);

// Writes a pending output with its track values and, when given, the
// album's, and commits it; reports on the console. False on failure.
bool FinishOutput(PendingOutput* pending, const std::optional<Gain>& album, const JobSettings& settings);

// The album's values from every file of the batch, then each file written
// with them. When a file failed, the album is incomplete: its files get
// their track values only.
void FinishAlbum(std::vector<JobResult>* results, const JobSettings& settings);

// Every file of an album stays open (its scratch stream and its temporary
// output) until the whole album is measured: raises the descriptor limit as
// far as the system allows; false, with a message, for an album larger than that.
bool RoomForAlbum(size_t files);

}  // namespace vssenc
