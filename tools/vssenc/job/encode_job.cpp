#include "tools/vssenc/job/encode_job.h"

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/common/status.h"
#include "tools/vssenc/job/encode_session.h"
#include "tools/vssenc/job/verdict.h"
#include "tools/vssenc/tags/comment_rewriter.h"

namespace vssenc {
namespace {

void AddReplayGain(CommentList* comments, const char* prefix, const Gain& gain)
{
    for (auto& [name, value] : ReplayGainComments(prefix, gain))
        comments->push_back({std::move(name), std::move(value)});
}

// The last stage of an encode with ReplayGain: the stream from its scratch
// file into the output with the values in its comment header, then the
// output put into place.
Status WriteWithGain(PendingOutput* pending, const std::optional<Gain>& album)
{
    Status status;
    CommentList comments = pending->comments;
    const std::optional<Gain> track = TrackGain(*pending->meter);
    if (!track) {
        PrintError("warning: " + pending->inputName + ": silent; no ReplayGain values written");
    } else {
        AddReplayGain(&comments, "REPLAYGAIN_TRACK", *track);
        if (album)
            AddReplayGain(&comments, "REPLAYGAIN_ALBUM", *album);
    }
    CommentRewriter rewriter(pending->out.get(), comments);
    const uint32_t code = pending->stream->CopyTo(&rewriter);
    rewriter.Finish();
    if (code != VSS_OK || pending->out->error() != 0) {
        const int why = pending->out->error() != 0 ? pending->out->error() : pending->stream->error();
        status.Set(StatusCode::WriteFailed, pending->output, ResultText(why != 0 ? ErrnoResult(why) : code));
    }
    if (!rewriter.problem().empty())
        status.Set(StatusCode::CommentHeader, pending->output, rewriter.problem());
    std::string error;
    if (status.ok() && !pending->out->Commit(&error))
        status.Set(StatusCode::OutputFailed, pending->output, error);
    if (!status.ok())
        pending->out->Discard();
    return status;
}

}  // namespace

JobResult EncodeFile(std::unique_ptr<InputFile> input, const std::string& output, const TagOverrides& tags,
                     const JobSettings& settings)
{
    EncodeSession session(std::move(input), output, tags, settings);
    if (session.Init())
        session.Process();
    return session.Finish();
}

bool FinishOutput(PendingOutput* pending, const std::optional<Gain>& album, const JobSettings& settings)
{
    const Status status = WriteWithGain(pending, album);
    pending->stream.reset();
    if (ReportVerdict(status) != JobStatus::Encoded)
        return false;
    if (!settings.quiet)
        ReportEncoded(pending->inputName, pending->output, pending->seconds, pending->out->size(),
                      pending->mode);
    return true;
}

void FinishAlbum(std::vector<JobResult>* results, const JobSettings& settings)
{
    std::vector<const LoudnessMeter*> meters;
    bool complete = true;
    for (const JobResult& r : *results) {
        if (r.pending)
            meters.push_back(r.pending->meter.get());
        else
            complete = false;
    }
    std::optional<Gain> album;
    if (complete)
        album = AlbumGain(meters);
    if (!complete && !meters.empty())
        PrintError("warning: not every file of the album was encoded; no album values written");
    for (JobResult& r : *results) {
        if (!r.pending)
            continue;
        if (!FinishOutput(r.pending.get(), album, settings))
            r.status = JobStatus::Failed;
        r.pending.reset();
    }
}

}  // namespace vssenc
