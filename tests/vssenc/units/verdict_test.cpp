// What an encode comes to from its Status (the job's status, the lines the
// user reads, the code kept when several stages report), and what a batch
// comes to: its summary line and the process's exit status as --help states
// them, from the results of its files.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "tools/vssenc/common/status.h"
#include "tools/vssenc/job/batch_outcome.h"
#include "tools/vssenc/job/verdict.h"

namespace vssenc {
namespace {

// The arguments of one Status::Set call, in its order. Both table tests below feed their rows
// through it. An empty detail means the report has nothing to add: the line then ends with the
// code's own words, as in "o.ogg: write failed", instead of a dangling colon.
struct Report {
    StatusCode code;
    const char* subject;
    const char* detail;
};

// Every code, walked by its value: each has a text of its own, and a status
// that every code reaches, in any order, keeps the first of them.
TEST(Verdict, EveryCodeHasItsOwnTextAndARank)
{
    // The count holds only while Ok is the last enumerator and the values run from 0 without gaps.
    // A code placed after Ok would go untested here, and a gap would cast to a value that has no
    // enumerator. Ok itself is walked too, so it needs a text like the others.
    constexpr int Codes = static_cast<int>(StatusCode::Ok) + 1;
    std::set<std::string> texts;
    for (int i = 0; i < Codes; ++i) {
        const auto code = static_cast<StatusCode>(i);
        const std::string text = StatusText(code);
        EXPECT_FALSE(text.empty()) << i;
        // The second member of insert's result is false when the set already holds the text, so
        // the failure appears at the later of the two codes that share it.
        EXPECT_TRUE(texts.insert(text).second) << "two codes read \"" << text << "\"";
    }
    // One status climbs the values and the other descends, so any two codes arrive in both orders.
    // A rule that simply kept the first report, or the last, would leave the two with different
    // codes.
    Status forward, backward;
    for (int i = 0; i < Codes; ++i) {
        forward.Set(static_cast<StatusCode>(i), "in");
        backward.Set(static_cast<StatusCode>(Codes - 1 - i), "in");
    }
    EXPECT_EQ(forward.code(), StatusCode::Stopped);
    EXPECT_EQ(backward.code(), StatusCode::Stopped);
}

// Each code alone: its verdict and the message as the user reads it.
TEST(Verdict, EachCodeGivesItsStatusAndMessage)
{
    using C = StatusCode;
    using S = JobStatus;
    struct Case {
        Report report;
        JobStatus status;
        // Empty when the user is told nothing, as for ReaderGone.
        std::vector<std::string> lines;
    };
    // The rows pin three shapes of message: "stopped" joined to its detail by a semicolon, codes
    // that put fixed words before the detail ("write failed: No space left on device"), and codes
    // whose detail stands alone after the subject. OutputFailed has a row with and one without a
    // detail because its own words, "cannot write the output", appear only when the detail is
    // empty. Ok has no row; the next test covers a status with nothing reported.
    const Case cases[] = {
        {{C::Stopped, "in.wav", "no output written"}, S::Stopped, {"in.wav: stopped; no output written"}},
        {{C::Stopped, "in.wav", "the partial output stays in o.ogg"},
         S::Stopped,
         {"in.wav: stopped; the partial output stays in o.ogg"}},
        {{C::ReaderGone, "standard output", ""}, S::ReaderGone, {}},
        {{C::CommentHeader, "o.ogg", "the plug-in's Ogg stream is not made of whole pages"},
         S::Failed,
         {"o.ogg: cannot complete the comment header: the plug-in's Ogg stream is not made of whole pages"}},
        {{C::InputFailed, "in.wav", "File contains data in an unknown format."},
         S::Failed,
         {"in.wav: File contains data in an unknown format."}},
        {{C::PluginFailed, "in.wav", "encoding failed: error 0x1234 (0x1234)"},
         S::Failed,
         {"in.wav: encoding failed: error 0x1234 (0x1234)"}},
        {{C::SettingsRefused, "in.wav", "-m 500 is above -M 400"},
         S::Failed,
         {"in.wav: -m 500 is above -M 400"}},
        {{C::WriteFailed, "o.ogg", "No space left on device"},
         S::Failed,
         {"o.ogg: write failed: No space left on device"}},
        {{C::WriteFailed, "o.ogg", ""}, S::Failed, {"o.ogg: write failed"}},
        {{C::ReadFailed, "in.wav", "the input ended after 100 of 200 frames"},
         S::Failed,
         {"in.wav: the input ended after 100 of 200 frames"}},
        {{C::OutputFailed, "o.ogg", "is a directory"}, S::Failed, {"o.ogg: is a directory"}},
        {{C::OutputFailed, "o.ogg", ""}, S::Failed, {"o.ogg: cannot write the output"}},
    };
    for (const Case& c : cases) {
        // The code's text serves as the label, which the test above keeps distinct for each code.
        SCOPED_TRACE(StatusText(c.report.code));
        // Each row needs a fresh status. Set keeps the most serious report, so a shared one would
        // hold the first row's stop through all the others.
        Status status;
        status.Set(c.report.code, c.report.subject, c.report.detail);
        const Verdict verdict = VerdictOf(status);
        EXPECT_EQ(verdict.status, c.status);
        EXPECT_EQ(verdict.lines, c.lines);
    }
}

// When several stages report, the most serious is kept: stop > reader gone >
// comment header > input > plug-in > settings > write > read > output; of
// equal ones the first. Warnings are said only for a file that is encoded.
TEST(Verdict, TheMostSeriousReportWins)
{
    using C = StatusCode;
    using S = JobStatus;
    struct Case {
        const char* what;
        std::vector<Report> reports;  // in the order the stages write them
        std::vector<std::string> warnings;
        JobStatus status;
        std::vector<std::string> lines;
    };
    // The subjects "in" and "out" show which report won. Most rows of two reports list the loser
    // first, so arrival order alone cannot pass them; the input's failure and the pair of write
    // errors come with the winner first, so taking the last report fails as well.
    const Case cases[] = {
        {"nothing reported", {}, {}, S::Encoded, {}},
        {"warnings of an encoded file",
         {},
         {"2 frames short", "a partial frame dropped"},
         S::Encoded,
         {"in: warning: 2 frames short", "in: warning: a partial frame dropped"}},
        {"a failure hides the warnings",
         {{C::ReadFailed, "in", "cut"}},
         {"2 frames short"},
         S::Failed,
         {"in: cut"}},
        {"a stop hides the write error it caused",
         {{C::WriteFailed, "out", "Broken pipe"}, {C::Stopped, "in", "no output written"}},
         {},
         S::Stopped,
         {"in: stopped; no output written"}},
        {"the reader's going away hides the failed writes",
         {{C::WriteFailed, "out", "Broken pipe"}, {C::ReaderGone, "out", ""}},
         {},
         S::ReaderGone,
         {}},
        {"a stop comes before the reader's going away",
         {{C::ReaderGone, "out", ""}, {C::Stopped, "in", "no output written"}},
         {},
         S::Stopped,
         {"in: stopped; no output written"}},
        {"the comment header before the plug-in's failure",
         {{C::PluginFailed, "in", "encoding failed"}, {C::CommentHeader, "out", "bad pages"}},
         {},
         S::Failed,
         {"out: cannot complete the comment header: bad pages"}},
        {"the input's failure is named, not the pass it broke",
         {{C::InputFailed, "in", "resampler failed"}, {C::PluginFailed, "in", "encoding failed"}},
         {},
         S::Failed,
         {"in: resampler failed"}},
        {"a write error before an input cut short",
         {{C::ReadFailed, "in", "cut"}, {C::WriteFailed, "out", "No space left on device"}},
         {},
         S::Failed,
         {"out: write failed: No space left on device"}},
        {"of two write errors the first",
         {{C::WriteFailed, "out", "No space left on device"}, {C::WriteFailed, "out", "Input/output error"}},
         {},
         S::Failed,
         {"out: write failed: No space left on device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Status status;
        // Warnings go in before the reports, so the row where a failure hides them shows that a
        // later Set is enough to keep them out of the verdict's lines.
        for (const std::string& w : c.warnings)
            status.Warn("in", w);
        for (const Report& r : c.reports)
            status.Set(r.code, r.subject, r.detail);
        const Verdict verdict = VerdictOf(status);
        EXPECT_EQ(verdict.status, c.status);
        EXPECT_EQ(verdict.lines, c.lines);
    }
}

// A stop's last word replaces whatever was recorded, more serious or not,
// and the warnings stay with the status; a warning of no one file has no subject.
TEST(Verdict, ARestatedStatusKeepsItsWarnings)
{
    Status status;
    status.Warn("in", "2 frames short");
    status.Set(StatusCode::Stopped, "in");
    // Set could not do this: of equal codes it keeps the first, so the detail would be lost.
    status.Restate(StatusCode::Stopped, "in", "no output written");
    EXPECT_EQ(status.message(), "in: stopped; no output written");
    // OutputFailed ranks below Stopped, so Set would leave the stop in place here; Restate
    // overwrites it regardless of rank.
    status.Restate(StatusCode::OutputFailed, "out", "is a directory");
    EXPECT_EQ(status.code(), StatusCode::OutputFailed);
    EXPECT_EQ(status.message(), "out: is a directory");
    EXPECT_EQ(status.warnings(), std::vector<std::string>{"in: warning: 2 frames short"});
    EXPECT_EQ(WarningLine("", "not every file of the album was written"),
              "warning: not every file of the album was written");
}

TEST(BatchOutcome, SummaryAndExitStatusFollowFromTheResults)
{
    using S = JobStatus;
    struct Case {
        const char* what;
        std::vector<JobStatus> results;  // input i is "in<i>", its output "out<i>"
        // 0 when no signal came.
        int stopSignal;
        bool quiet;
        // Not compared in a row with readerGone set.
        int exitStatus;
        bool readerGone;
        std::string summary;
        // False also where the summary is empty.
        bool toError;
    };
    // A single input gets no summary, whatever became of it. For several, quiet silences only the
    // summary of a full success: "one of three failed" is quiet and still reports. Failed files
    // are listed by input and kept ones by output, so Kept, Encoded, Failed gives "failed: in2;
    // existing outputs kept: out0"; stopped and skipped files only lower the count. A signal
    // outranks the results in the exit status: SIGTERM, 15, gives 143.
    const Case cases[] = {
        {"one file encoded: no summary", {S::Encoded}, 0, false, 0, false, "", false},
        {"one file failed", {S::Failed}, 0, false, 1, false, "", false},
        {"one existing output kept", {S::Kept}, 0, false, 1, false, "", false},
        {"one file stopped by SIGINT", {S::Stopped}, SIGINT, false, 128 + SIGINT, false, "", false},
        {"all encoded", {S::Encoded, S::Encoded}, 0, false, 0, false, "2 of 2 files encoded", false},
        {"all encoded, quiet", {S::Encoded, S::Encoded}, 0, true, 0, false, "", false},
        {"one of three failed",
         {S::Encoded, S::Failed, S::Failed},
         0,
         true,
         1,
         false,
         "1 of 3 files encoded; failed: in1, in2",
         true},
        {"kept outputs are named by their output",
         {S::Kept, S::Encoded, S::Failed},
         0,
         false,
         1,
         false,
         "1 of 3 files encoded; failed: in2; existing outputs kept: out0",
         true},
        {"stopped by SIGTERM, the rest skipped",
         {S::Encoded, S::Stopped, S::Skipped},
         SIGTERM,
         true,
         128 + SIGTERM,
         false,
         "1 of 3 files encoded; stopped by signal",
         true},
        {"a stop after every file was encoded still ends by the signal",
         {S::Encoded, S::Encoded},
         SIGHUP,
         false,
         128 + SIGHUP,
         false,
         "2 of 2 files encoded; stopped by signal",
         true},
        {"the output pipe's reader went away: silent, whatever else happened",
         {S::Failed, S::ReaderGone},
         SIGINT,
         false,
         0,
         true,
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<JobResult> results;
        std::vector<std::string> inputs;
        // Result i and input i describe the same file, so both vectors grow together.
        for (size_t i = 0; i < c.results.size(); ++i) {
            JobResult r;
            r.status = c.results[i];
            // Every result gets an output name, even a failed one, so the choice between input and
            // output name in the summary has to come from the status.
            r.output = "out" + std::to_string(i);
            results.push_back(r);
            inputs.push_back("in" + std::to_string(i));
        }
        const BatchOutcome outcome = OutcomeOf(results, inputs, c.stopSignal, c.quiet);
        EXPECT_EQ(outcome.readerGone, c.readerGone);
        // Once the reader has gone, the outcome is told by readerGone, and the 0 in that row is
        // only a filler.
        if (!c.readerGone) {
            EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        }
        EXPECT_EQ(outcome.summary, c.summary);
        EXPECT_EQ(outcome.summaryToError, c.toError);
    }
}

}  // namespace
}  // namespace vssenc
