// An encoded output on its way into place, kept apart from the encode that
// made it (the input, the PCM chain, the encoder object) so that it can wait
// after the encode has ended: in album mode for the values of the whole album.
// It holds the output's temporary file, with ReplayGain the plug-in's stream
// in a scratch file, the track's measurement and the comments the stream
// gets, and the one Status of the encode, which every stage writes.
//
// Its stages follow the encode session's (encode_session.h):
//   Open        the temporary file, and with ReplayGain the scratch file
//   WriteGain   with ReplayGain: the stream from the scratch file into the
//               temporary file, with the values in its comment header
//   Finish      the one exit: the file put into place when the Status is ok,
//               dropped otherwise; the scratch file goes either way, and the
//               outcome is reported from the Status
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/vssenc/common/status.h"
#include "tools/vssenc/job/encode_job.h"
#include "tools/vssenc/output/file_output.h"
#include "tools/vssenc/output/scratch_file.h"
#include "tools/vssenc/pcm/replay_gain.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

class PendingOutput {
public:
    // Names only; nothing is opened. inputName and outputName are the files
    // as messages name them; output is the path ("-": standard output).
    PendingOutput(std::string inputName, std::string output, std::string outputName,
                  const JobSettings& settings);
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    Status& status() { return status_; }
    const Status& status() const { return status_; }
    FileOutput* file() const { return out_.get(); }
    ScratchFile* scratch() const { return scratch_.get(); }  // null without ReplayGain
    const MeasuredTrack& measured() const { return measured_; }

    // The temporary file of the output (its folders made when the settings
    // say so), and with scratch the scratch file beside it. False when one
    // cannot be made; the Status says why.
    bool Open(bool scratch);

    // What the report says of the encoded stream: seconds of audio, the bytes
    // of its audio pages (as ogginfo counts them for the average), the mode.
    void Describe(double seconds, uint64_t audioBytes, std::string mode);
    // With ReplayGain, what the write takes from the encode once it has
    // ended: the meter's summary and the comments (without ReplayGain
    // values); serial: the stream's serial number, when one was asked for.
    void AwaitGain(MeasuredTrack measured, CommentList comments, std::optional<uint32_t> serial);

    // The stream written from the scratch file into the temporary file with
    // the track's values and, when given, the album's; the warnings of the
    // measurement go into the Status. False when the write failed: the
    // Status says why and the temporary file is dropped.
    bool WriteGain(const std::optional<Gain>& album);
    // The written output dropped and written again from the start into a new
    // temporary file, with other values (the warnings were said the first time).
    bool WriteAgain(const std::optional<Gain>& album);

    // Puts the file into place when the Status is ok; reports on the console
    // from the Status (its warnings and the "in -> out" line, or what went
    // wrong). Whatever was not committed is dropped. Call once.
    JobStatus Finish();

private:
    bool Write(const std::optional<Gain>& album);
    void WarnOfMeasurement();

    const std::string inputName_, output_, outputName_;
    const JobSettings& settings_;
    Status status_;
    std::unique_ptr<FileOutput> out_;
    std::unique_ptr<ScratchFile> scratch_;
    MeasuredTrack measured_;  // the meter's summary; the meter itself is the session's
    CommentList comments_;    // without ReplayGain values
    std::optional<uint32_t> serial_;
    double seconds_ = 0;
    uint64_t audioBytes_ = 0;
    std::string mode_;
};

}  // namespace vssenc
