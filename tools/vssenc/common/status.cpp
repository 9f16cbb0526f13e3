#include "tools/vssenc/common/status.h"

#include <cstddef>
#include <utility>

namespace vssenc {
namespace {

struct StatusEntry {
    StatusCode code;
    const char* text;
    // How a stage's detail joins the text in a message; null: the detail
    // stands for the text (it names what failed itself).
    const char* joiner;
};

// Most serious first. Why this order:
// - a stop request ends reads and writes early: what failed after it
//   followed from the stop;
// - when the output pipe's reader goes away the writes fail and the rest of
//   the input is not wanted: the end of a pipeline, not a fault;
// - a comment header that could not be rewritten leaves a stream that is not
//   the plug-in's, whatever the pass reported;
// - an input that could not be read or changed makes the plug-in's pass
//   fail, so the input is named rather than the pass;
// - then the plug-in's own failures, then a failed write, then an input
//   that ended early (the stream written from it is otherwise sound);
// - last the failure to put the finished file into place, which only
//   happens after all the rest went well.
constexpr StatusEntry Table[] = {
    {StatusCode::Stopped, "stopped", "; "},
    {StatusCode::ReaderGone, "the reader of the output went away", ": "},
    {StatusCode::CommentHeader, "cannot complete the comment header", ": "},
    {StatusCode::InputFailed, "cannot read the input", nullptr},
    {StatusCode::PluginFailed, "the plug-in failed", nullptr},
    {StatusCode::SettingsRefused, "the settings do not fit the input", nullptr},
    {StatusCode::WriteFailed, "write failed", ": "},
    {StatusCode::ReadFailed, "the input was not read to its end", nullptr},
    {StatusCode::OutputFailed, "cannot write the output", nullptr},
    {StatusCode::Ok, "encoded", nullptr},
};

// The table is indexed by the code: each row stands at its code's place, and
// every code has its row, so a code's rank is its value.
constexpr bool TableFollowsTheCodes()
{
    for (size_t i = 0; i < std::size(Table); ++i)
        if (static_cast<size_t>(Table[i].code) != i)
            return false;
    return std::size(Table) == static_cast<size_t>(StatusCode::Ok) + 1;
}
static_assert(TableFollowsTheCodes(), "one row per StatusCode, in the enum's order");

size_t RankOf(StatusCode code)
{
    return static_cast<size_t>(code);
}

const StatusEntry& EntryOf(StatusCode code)
{
    return Table[RankOf(code)];
}

}  // namespace

const char* StatusText(StatusCode code)
{
    return EntryOf(code).text;
}

bool MoreSerious(StatusCode a, StatusCode b)
{
    return RankOf(a) < RankOf(b);
}

void Status::Set(StatusCode code, std::string subject, std::string detail)
{
    if (MoreSerious(code, code_))
        Restate(code, std::move(subject), std::move(detail));
}

void Status::Restate(StatusCode code, std::string subject, std::string detail)
{
    code_ = code;
    subject_ = std::move(subject);
    detail_ = std::move(detail);
}

void Status::Warn(std::string subject, std::string warning)
{
    warnings_.push_back({std::move(subject), std::move(warning)});
}

std::string WarningLine(const std::string& subject, const std::string& text)
{
    return subject.empty() ? "warning: " + text : subject + ": warning: " + text;
}

std::string Status::message() const
{
    if (ok())
        return {};
    const StatusEntry& entry = EntryOf(code_);
    std::string text;
    if (detail_.empty())
        text = entry.text;
    else if (entry.joiner == nullptr)
        text = detail_;
    else
        text = entry.text + std::string(entry.joiner) + detail_;
    return subject_.empty() ? text : subject_ + ": " + text;
}

std::vector<std::string> Status::warnings() const
{
    std::vector<std::string> lines;
    for (const Warning& w : warnings_)
        lines.push_back(WarningLine(w.subject, w.text));
    return lines;
}

}  // namespace vssenc
