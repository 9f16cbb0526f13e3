/*
 * Opens a temporary output, optionally copies a scratch stream into it through a rewriter that
 * adds gain values to the comments, then commits or drops it. The steps record their failures in
 * one Status, which Write and Finish both consult, so a failure in an earlier stage also keeps the
 * output from being committed. Writing gain needs the scratch file from Open and the data from
 * AwaitGain beforehand, and Finish comes last.
 */
#include "tools/vssenc/job/pending_output.h"

#include <utility>

#include "host/vss_types.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/common/paths.h"
#include "tools/vssenc/job/job_runner.h"
#include "tools/vssenc/job/verdict.h"
#include "tools/vssenc/output/output_names.h"
#include "tools/vssenc/tags/comment_rewriter.h"

namespace vssenc {
namespace {

void AddReplayGain(CommentList* comments, const char* prefix, const Gain& gain)
{
    for (auto& [name, value] : ReplayGainComments(prefix, gain))
        comments->push_back({std::move(name), std::move(value)});
}

}  // namespace

PendingOutput::PendingOutput(std::string inputName, std::string output, std::string outputName,
                             const JobSettings& settings)
    : inputName_(std::move(inputName)),
      output_(std::move(output)),
      outputName_(std::move(outputName)),
      settings_(settings)
{
}

bool PendingOutput::Open(bool scratch)
{
    std::string error;
    if (settings_.makeFolders && !MakeParentFolders(output_, &error)) {
        status_.Set(StatusCode::OutputFailed, outputName_, error);
        return false;
    }
    out_ = FileOutput::Open(output_, settings_.overwrite, &error);
    if (!out_) {
        status_.Set(StatusCode::OutputFailed, outputName_, error);
        return false;
    }
    if (scratch) {
        // When this fails, the temporary file opened above stays in out_ until Finish drops it.
        scratch_ = ScratchFile::Create(FolderOf(output_), &error);
        if (!scratch_) {
            status_.Set(StatusCode::OutputFailed, inputName_, error);
            return false;
        }
    }
    return true;
}

void PendingOutput::Describe(double seconds, uint64_t audioBytes, std::string mode)
{
    seconds_ = seconds;
    audioBytes_ = audioBytes;
    mode_ = std::move(mode);
}

void PendingOutput::AwaitGain(MeasuredTrack measured, CommentList comments, std::optional<uint32_t> serial)
{
    // Kept as members rather than used up by the first write, because WriteAgain builds the
    // comment header from them a second time.
    measured_ = std::move(measured);
    comments_ = std::move(comments);
    serial_ = serial;
}

bool PendingOutput::WriteGain(const std::optional<Gain>& album)
{
    WarnOfMeasurement();
    return Write(album);
}

bool PendingOutput::WriteAgain(const std::optional<Gain>& album)
{
    out_->Discard();
    std::string error;
    // Held in a local until it is known to be open; on failure out_ still points to the old,
    // dropped output instead of becoming null.
    std::unique_ptr<FileOutput> out = FileOutput::Open(output_, settings_.overwrite, &error);
    if (!out) {
        status_.Set(StatusCode::OutputFailed, outputName_, error);
        return false;
    }
    out_ = std::move(out);
    return Write(album);
}

// What the measurement found that the values do not say.
void PendingOutput::WarnOfMeasurement()
{
    if (const uint64_t count = measured_.nonFinite; count != 0)
        status_.Warn(inputName_, std::to_string(count) + " sample" + (count == 1 ? " was" : "s were") +
                                     " not finite (NaN or infinite); the loudness is measured without them");
    // A track too short for a loudness block of its own still has its part
    // in the album's.
    if (!measured_.track)
        status_.Warn(inputName_, "silent or shorter than 0.4 s; no track values written");
}

bool PendingOutput::Write(const std::optional<Gain>& album)
{
    CommentList gain;  // after the list the output keeps (not copied: pictures can be large)
    if (measured_.track)
        AddReplayGain(&gain, "REPLAYGAIN_TRACK", *measured_.track);
    if (album)
        AddReplayGain(&gain, "REPLAYGAIN_ALBUM", *album);
    CommentRewriter rewriter(out_.get(), comments_, std::move(gain), serial_);
    const uint32_t code = scratch_->CopyTo(&rewriter);
    rewriter.Finish();
    audioBytes_ = rewriter.audioBytes();
    // Flushed only after a complete copy and before error() is read below, so that a write failure
    // showing up in the flush still counts against this output.
    if (code == VSS_OK)
        out_->Flush();
    if (code != VSS_OK || out_->error() != 0) {
        // The output's error comes first, then the scratch file's; when both are 0 the text comes
        // from the code CopyTo returned.
        const int why = out_->error() != 0 ? out_->error() : scratch_->error();
        status_.Set(StatusCode::WriteFailed, outputName_, ResultText(why != 0 ? ErrnoResult(why) : code));
    }
    if (!rewriter.problem().empty())
        status_.Set(StatusCode::CommentHeader, outputName_, rewriter.problem());
    // Tests the whole Status, not just this copy, so a failure recorded earlier also makes the
    // write return false.
    if (status_.ok())
        return true;
    out_->Discard();
    return false;
}

JobStatus PendingOutput::Finish()
{
    ReleaseWorkerSlot();  // the commit waits on the disk
    std::string error;
    // A failed commit enters the Status before the verdict is taken, so the console shows the
    // failure and not the encoded line.
    if (status_.ok() && !out_->Commit(&error))
        status_.Set(StatusCode::OutputFailed, outputName_, error);
    scratch_.reset();
    // out_ is null when Open failed before it had a temporary file.
    if (out_)
        out_->Discard();
    const JobStatus verdict = ReportVerdict(status_);
    if (verdict == JobStatus::Encoded && !settings_.quiet)
        ReportEncoded(inputName_, output_, seconds_, out_->size(), audioBytes_, mode_);
    return verdict;
}

}  // namespace vssenc
