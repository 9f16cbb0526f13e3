// The encode of one input file into one output file, in stages:
//
//   construct  names only; nothing is opened
//   Init       the input (its PCM, comments and pictures, in one step), the
//              PCM changes, the comments, the settings copy, the output, the
//              encoder object; a step that fails ends the stage
//   Process    the plug-in's pass, then what every part reports, gathered into the Status
//   Finish     finish ok: with ReplayGain the values written into the
//              stream's comment header, then the output put into place; in
//              album mode the output is handed on instead, to wait for the
//              album's values (FinishAlbum, encode_job.h); finish error: the
//              one exit of every failure, the ReplayGain write's included,
//              which removes the temporary output
//
// The output side (the temporary file, the scratch stream, the measurement
// and the Status) is a PendingOutput (pending_output.h) apart from the
// encoder, the PCM chain and the input, so that it can outlive the session.
// Every stage writes its one Status (tools/vssenc/common/status.h); the
// verdict and its message are a function of it alone (verdict.h).
#pragma once

#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/vssenc/common/status.h"
#include "tools/vssenc/job/encode_job.h"
#include "tools/vssenc/job/pending_output.h"
#include "tools/vssenc/module/track_info_buffer.h"

namespace vssenc {

class CommentRewriter;

class EncodeSession {
public:
    // The input not yet opened (or probed); its path "-" is standard input,
    // output "-" standard output. serial: the stream's serial number, when one
    // is asked for (else the plug-in's own).
    EncodeSession(std::unique_ptr<InputFile> input, std::string output, const TagOverrides& tags,
                  const JobSettings& settings, std::optional<uint32_t> serial = std::nullopt);
    ~EncodeSession();
    EncodeSession(const EncodeSession&) = delete;
    EncodeSession& operator=(const EncodeSession&) = delete;

    // False when a step failed; status() says which.
    bool Init();
    // Runs the pass (only after Init succeeded). False when the encode
    // failed or was stopped.
    bool Process();
    // Ends the session whatever came before and reports it on the console.
    JobResult Finish();

    const Status& status() const { return pending_->status(); }

private:
    struct Progress;

    // The steps of Init, in order.
    bool OpenInput();
    bool CheckOutputIsNotInput();
    bool ChangePcm();
    bool ArrangeComments();
    bool CopySettings();
    bool OpenOutput();
    bool CreateEncoder();

    // What each part reports after the pass, into the Status.
    void Gather();
    JobResult FinishOk();
    void ReportTime(double seconds) const;
    JobResult FinishError();
    bool Fail(StatusCode code, const std::string& subject, std::string detail);

    const std::string input_, output_;
    const std::string inputName_, outputName_;  // for messages
    const TagOverrides tags_;
    const JobSettings& settings_;
    const std::optional<uint32_t> serial_;
    const std::chrono::steady_clock::time_point started_;
    // The output and the Status; in album mode handed on to wait for the
    // album's values after the session has ended.
    const std::shared_ptr<PendingOutput> pending_;

    // Held in the order they are made; the encoder object (last) is released
    // first, before the streams it points to.
    std::unique_ptr<InputFile> source_;
    CommentList comments_;  // as the options want them
    std::unique_ptr<ProcessedSource> pcm_;
    std::unique_ptr<TrackInfoBuffer> track_;
    ParamRecord param_;
    std::unique_ptr<LoudnessMeter> meter_;
    std::unique_ptr<CommentRewriter> rewriter_;
    std::unique_ptr<Progress> progress_;
    EncoderObject object_;
    bool initialized_ = false;
    bool processed_ = false;
    uint32_t passResult_ = 0;  // ProcessData's
};

}  // namespace vssenc
