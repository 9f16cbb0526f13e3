// What one encode comes to, from its Status alone: the job's status and the
// lines the user is told on standard error.
#pragma once

#include <string>
#include <vector>

#include "tools/vssenc/common/status.h"
#include "tools/vssenc/job/encode_job.h"

namespace vssenc {

struct Verdict {
    JobStatus status = JobStatus::Failed;
    std::vector<std::string> lines;  // for standard error, in order
};

// Ok: Encoded, with its warnings; Stopped and ReaderGone as they are (the
// reader's going away is said by the way the process ends, not in words);
// every other code: Failed, with its message.
Verdict VerdictOf(const Status& status);

// Prints the verdict's lines; its status.
JobStatus ReportVerdict(const Status& status);

// The line for a file encoded and in place: "in -> out: duration, size, average (mode)".
// The average is the audio's (audioBytes: the pages after the headers, as
// ogginfo reports it), not the file's: a cover picture does not raise it.
void ReportEncoded(const std::string& inputName, const std::string& output, double seconds, uint64_t size,
                   uint64_t audioBytes, const std::string& mode);

}  // namespace vssenc
