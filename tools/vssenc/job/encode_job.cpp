#include "tools/vssenc/job/encode_job.h"

#include <string>

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/descriptor_limit.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/common/status.h"
#include "tools/vssenc/job/encode_session.h"
#include "tools/vssenc/job/job_runner.h"
#include "tools/vssenc/job/verdict.h"
#include "tools/vssenc/tags/comment_rewriter.h"

namespace vssenc {
namespace {

void AddReplayGain(CommentList* comments, const char* prefix, const Gain& gain)
{
    for (auto& [name, value] : ReplayGainComments(prefix, gain))
        comments->push_back({std::move(name), std::move(value)});
}

// The last stages of an encode with ReplayGain, each writing into the
// pending output's Status. First the stream from its scratch file into the
// output's temporary file, with the values in its comment header; warn: say
// what the measurement found.
void WriteWithGain(PendingOutput* pending, const std::optional<Gain>& album, bool warn)
{
    Status& status = pending->status;
    CommentList gain;  // after the list the output keeps (not copied: pictures can be large)
    if (const uint64_t count = pending->measured.nonFinite; count != 0 && warn)
        status.Warn(pending->inputName,
                    std::to_string(count) + " sample" + (count == 1 ? " was" : "s were") +
                        " not finite (NaN or infinite); the loudness is measured without them");
    const std::optional<Gain>& track = pending->measured.track;
    // A track too short for a loudness block of its own still has its part
    // in the album's.
    if (track)
        AddReplayGain(&gain, "REPLAYGAIN_TRACK", *track);
    else if (warn)
        status.Warn(pending->inputName, "silent or shorter than 0.4 s; no track values written");
    if (album)
        AddReplayGain(&gain, "REPLAYGAIN_ALBUM", *album);
    CommentRewriter rewriter(pending->out.get(), pending->comments, std::move(gain), pending->serial);
    const uint32_t code = pending->stream->CopyTo(&rewriter);
    rewriter.Finish();
    pending->audioBytes = rewriter.audioBytes();
    if (code == VSS_OK)
        pending->out->Flush();
    if (code != VSS_OK || pending->out->error() != 0) {
        const int why = pending->out->error() != 0 ? pending->out->error() : pending->stream->error();
        status.Set(StatusCode::WriteFailed, QuotedName(pending->output),
                   ResultText(why != 0 ? ErrnoResult(why) : code));
    }
    if (!rewriter.problem().empty())
        status.Set(StatusCode::CommentHeader, QuotedName(pending->output), rewriter.problem());
    if (!status.ok())
        pending->out->Discard();
}

// The written output written again from the start, into a new temporary file.
void WriteAgain(PendingOutput* pending, const std::optional<Gain>& album, const JobSettings& settings)
{
    pending->out->Discard();
    std::string error;
    std::unique_ptr<FileOutput> out = FileOutput::Open(pending->output, settings.overwrite, &error);
    if (!out) {
        pending->status.Set(StatusCode::OutputFailed, QuotedName(pending->output), error);
        return;
    }
    pending->out = std::move(out);
    WriteWithGain(pending, album, false);
}

}  // namespace

JobResult EncodeFile(std::unique_ptr<InputFile> input, const std::string& output, const TagOverrides& tags,
                     const JobSettings& settings, std::optional<uint32_t> serial)
{
    EncodeSession session(std::move(input), output, tags, settings, serial);
    if (session.Init())
        session.Process();
    return session.Finish();
}

JobStatus CommitOutput(PendingOutput* pending, const JobSettings& settings)
{
    std::string error;
    ReleaseWorkerSlot();  // the commit waits on the disk
    if (pending->status.ok() && !pending->out->Commit(&error))
        pending->status.Set(StatusCode::OutputFailed, QuotedName(pending->output), error);
    pending->stream.reset();
    const JobStatus verdict = ReportVerdict(pending->status);
    if (verdict == JobStatus::Encoded && !settings.quiet)
        ReportEncoded(pending->inputName, pending->output, pending->seconds, pending->out->size(),
                      pending->audioBytes, pending->mode);
    return verdict;
}

bool FinishOutput(PendingOutput* pending, const std::optional<Gain>& album, const JobSettings& settings)
{
    WriteWithGain(pending, album, true);
    return CommitOutput(pending, settings) == JobStatus::Encoded;
}

void FinishAlbum(std::vector<JobResult>* results, const JobSettings& settings)
{
    std::vector<const MeasuredTrack*> tracks;
    bool complete = true;
    for (const JobResult& r : *results) {
        if (r.pending)
            tracks.push_back(&r.pending->measured);
        else
            complete = false;
    }
    std::optional<Gain> album;
    if (complete)
        album = AlbumGain(tracks);
    if (!complete && !tracks.empty())
        PrintError(WarningLine({}, "not every file of the album was encoded; no album values written"));
    auto finish = [&](JobResult* r) {
        if (CommitOutput(r->pending.get(), settings) != JobStatus::Encoded)
            r->status = JobStatus::Failed;
        r->pending.reset();
    };
    // Without album values each file goes into place as it is written, its
    // scratch stream freed before the next is written.
    if (!album) {
        for (JobResult& r : *results)
            if (r.pending) {
                WriteWithGain(r.pending.get(), std::nullopt, true);
                finish(&r);
            }
        return;
    }
    // With them every file is written before any goes into place: a file
    // that fails at this last write leaves the album as incomplete as one
    // that failed before, and the others are written again with their track
    // values only.
    bool allWritten = true;
    for (JobResult& r : *results) {
        WriteWithGain(r.pending.get(), album, true);
        allWritten = allWritten && r.pending->status.ok();
    }
    if (!allWritten) {
        PrintError(WarningLine({}, "not every file of the album was written; no album values written"));
        for (JobResult& r : *results)
            if (r.pending->status.ok())
                WriteAgain(r.pending.get(), std::nullopt, settings);
    }
    for (JobResult& r : *results)
        finish(&r);
}

bool RoomForAlbum(size_t files)
{
    // Asked before the workers are counted: the album's own files decide.
    const uint64_t needed = DescriptorsBesideInputs(0, files);
    const std::optional<uint64_t> limit = RaiseDescriptorLimit(needed);
    if (!limit || *limit >= needed)
        return true;
    PrintError("--album-gain keeps every file of the album open until all are measured; " +
               std::to_string(files) + " files are more than this system allows one process to open");
    return false;
}

}  // namespace vssenc
