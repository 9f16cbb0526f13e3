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

// The last stage of an encode with ReplayGain, in two steps. First the
// stream from its scratch file into the output's temporary file, with the
// values in its comment header; warn: say what the measurement found.
Status WriteWithGain(PendingOutput* pending, const std::optional<Gain>& album, bool warn)
{
    Status status;
    CommentList gain;  // after the list the output keeps (not copied: pictures can be large)
    if (const uint64_t count = pending->measured.nonFinite; count != 0 && warn)
        PrintError(pending->inputName + ": warning: " + std::to_string(count) + " sample" +
                   (count == 1 ? " was" : "s were") +
                   " not finite (NaN or infinite); the loudness is measured without them");
    const std::optional<Gain>& track = pending->measured.track;
    // A track too short for a loudness block of its own still has its part
    // in the album's.
    if (track)
        AddReplayGain(&gain, "REPLAYGAIN_TRACK", *track);
    else if (warn)
        PrintError("warning: " + pending->inputName + ": silent or shorter than 0.4 s; no track values written");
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
    return status;
}

// The written output written again from the start, into a new temporary file.
Status WriteAgain(PendingOutput* pending, const std::optional<Gain>& album, const JobSettings& settings)
{
    pending->out->Discard();
    std::string error;
    std::unique_ptr<FileOutput> out = FileOutput::Open(pending->output, settings.overwrite, &error);
    if (!out) {
        Status status;
        status.Set(StatusCode::OutputFailed, QuotedName(pending->output), error);
        return status;
    }
    pending->out = std::move(out);
    return WriteWithGain(pending, album, false);
}

// Then the output put into place and reported.
JobStatus CommitOutput(PendingOutput* pending, Status status, const JobSettings& settings)
{
    std::string error;
    ReleaseWorkerSlot();  // the commit waits on the disk
    if (status.ok() && !pending->out->Commit(&error))
        status.Set(StatusCode::OutputFailed, QuotedName(pending->output), error);
    pending->stream.reset();
    const JobStatus verdict = ReportVerdict(status);
    if (verdict == JobStatus::Encoded && !settings.quiet)
        ReportEncoded(pending->inputName, pending->output, pending->seconds, pending->out->size(),
                      pending->audioBytes, pending->mode);
    return verdict;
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

bool FinishOutput(PendingOutput* pending, const std::optional<Gain>& album, const JobSettings& settings)
{
    return CommitOutput(pending, WriteWithGain(pending, album, true), settings) == JobStatus::Encoded;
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
        PrintError("warning: not every file of the album was encoded; no album values written");
    auto finish = [&](JobResult* r, const Status& written) {
        if (CommitOutput(r->pending.get(), written, settings) != JobStatus::Encoded)
            r->status = JobStatus::Failed;
        r->pending.reset();
    };
    // Without album values each file goes into place as it is written, its
    // scratch stream freed before the next is written.
    if (!album) {
        for (JobResult& r : *results)
            if (r.pending)
                finish(&r, WriteWithGain(r.pending.get(), std::nullopt, true));
        return;
    }
    // With them every file is written before any goes into place: a file
    // that fails at this last write leaves the album as incomplete as one
    // that failed before, and the others are written again with their track
    // values only.
    std::vector<Status> written(results->size());
    bool allWritten = true;
    for (size_t i = 0; i < results->size(); ++i) {
        written[i] = WriteWithGain((*results)[i].pending.get(), album, true);
        allWritten = allWritten && written[i].ok();
    }
    if (!allWritten) {
        PrintError("warning: not every file of the album was written; no album values written");
        for (size_t i = 0; i < results->size(); ++i)
            if (written[i].ok())
                written[i] = WriteAgain((*results)[i].pending.get(), std::nullopt, settings);
    }
    for (size_t i = 0; i < results->size(); ++i)
        finish(&(*results)[i], written[i]);
}

bool RoomForAlbum(size_t files)
{
    const uint64_t needed = 2 * static_cast<uint64_t>(files) + 64;
    const std::optional<uint64_t> limit = RaiseDescriptorLimit(needed);
    if (!limit || *limit >= needed)
        return true;
    PrintError("--album-gain keeps every file of the album open until all are measured; " +
               std::to_string(files) + " files are more than this system allows one process to open");
    return false;
}

}  // namespace vssenc
