/*
 * Turns a Status into a job result and console lines, and prints the summary line of a finished
 * encode. VerdictOf only computes; ReportVerdict does the printing and passes the result back,
 * which lets the caller decide whether ReportEncoded follows.
 */
#include "tools/vssenc/job/verdict.h"

#include <cstdio>

#include "tools/vssenc/common/console.h"
#include "tools/vssenc/job/progress_display.h"

namespace vssenc {

Verdict VerdictOf(const Status& status)
{
    Verdict verdict;
    switch (status.code()) {
    case StatusCode::Ok:
        verdict.status = JobStatus::Encoded;
        verdict.lines = status.warnings();
        return verdict;
    case StatusCode::ReaderGone:
        // Leaves lines empty, so this ending prints nothing, unlike Stopped, which goes on to the
        // message below.
        verdict.status = JobStatus::ReaderGone;
        return verdict;
    case StatusCode::Stopped:
        verdict.status = JobStatus::Stopped;
        break;
    case StatusCode::CommentHeader:
    case StatusCode::InputFailed:
    case StatusCode::PluginFailed:
    case StatusCode::SettingsRefused:
    case StatusCode::WriteFailed:
    case StatusCode::ReadFailed:
    case StatusCode::OutputFailed:
        verdict.status = JobStatus::Failed;
        break;
    }
    // A failed or stopped job shows only this message; its warnings are left out.
    verdict.lines.push_back(status.message());
    return verdict;
}

JobStatus ReportVerdict(const Status& status)
{
    const Verdict verdict = VerdictOf(status);
    for (const std::string& line : verdict.lines)
        PrintError(line);
    return verdict.status;
}

void ReportEncoded(const std::string& inputName, const std::string& output, double seconds, uint64_t size,
                   uint64_t audioBytes, const std::string& mode)
{
    // Stays empty when seconds is 0, which avoids the division. Otherwise 4,800,000 audio bytes
    // over 240 s give 160.0 kbps.
    char rate[48] = "";
    if (seconds > 0)
        std::snprintf(rate, sizeof rate, ", %.1f kbps average",
                      static_cast<double>(audioBytes) * 8.0 / seconds / 1000.0);
    PrintLine(inputName + " -> " + (output == "-" ? "standard output" : QuotedName(output)) + ": " +
              FormatDuration(seconds) + ", " + FormatSize(size) + rate + " (" + mode + ")");
}

}  // namespace vssenc
