#include "tools/vssenc/job/encode_job.h"

#include <string>

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/descriptor_limit.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/common/status.h"
#include "tools/vssenc/job/encode_session.h"
#include "tools/vssenc/job/job_runner.h"
#include "tools/vssenc/job/verdict.h"
#include "tools/vssenc/job/pending_output.h"

namespace vssenc {

JobResult EncodeFile(std::unique_ptr<InputFile> input, const std::string& output, const TagOverrides& tags,
                     const JobSettings& settings, std::optional<uint32_t> serial)
{
    EncodeSession session(std::move(input), output, tags, settings, serial);
    if (session.Init())
        session.Process();
    return session.Finish();
}

namespace {

// The album's values, from every file of the batch; none when a file failed,
// which is said in album.
std::optional<Gain> AlbumValues(const std::vector<JobResult>& results, Status* album)
{
    std::vector<const MeasuredTrack*> tracks;
    bool complete = true;
    for (const JobResult& r : results) {
        if (r.pending)
            tracks.push_back(&r.pending->measured());
        else
            complete = false;
    }
    if (complete)
        return AlbumGain(tracks);
    if (!tracks.empty())
        album->Warn({}, "not every file of the album was encoded; no album values written");
    return std::nullopt;
}

// A file's last stage; a file that fails there is counted as failed.
void FinishPending(JobResult* r)
{
    if (r->pending->Finish() != JobStatus::Encoded)
        r->status = JobStatus::Failed;
    r->pending.reset();
}

// With the album's values every file is written before any goes into place:
// a file that fails at this last write leaves the album as incomplete as one
// that failed before, and the others are written again with their track
// values only.
void WriteAlbum(std::vector<JobResult>* results, const Gain& values, Status* album)
{
    bool allWritten = true;
    for (JobResult& r : *results)
        allWritten = r.pending->WriteGain(values) && allWritten;
    if (allWritten)
        return;
    album->Warn({}, "not every file of the album was written; no album values written");
    ReportVerdict(*album);
    for (JobResult& r : *results)
        if (r.pending->status().ok())
            r.pending->WriteAgain(std::nullopt);
}

}  // namespace

void FinishAlbum(std::vector<JobResult>* results, const JobSettings&)
{
    Status album;  // the album's own warnings, which concern no one file
    const std::optional<Gain> values = AlbumValues(*results, &album);
    if (!values) {
        ReportVerdict(album);
        // Each file goes into place as it is written, its scratch stream
        // freed before the next is written.
        for (JobResult& r : *results)
            if (r.pending) {
                r.pending->WriteGain(std::nullopt);
                FinishPending(&r);
            }
        return;
    }
    WriteAlbum(results, *values, &album);
    for (JobResult& r : *results)
        FinishPending(&r);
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
