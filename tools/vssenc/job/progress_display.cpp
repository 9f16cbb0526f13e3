/*
 * Sums up the running encodes in one terminal status line. Encoding threads register a
 * FileProgress with Begin, advance its atomic byte count, call Update and leave through End; the
 * board's mutex guards the list and totals they share. Draw turns these into a label and several
 * tails of decreasing width, and LayOutStatus picks the combination that fits.
 */
#include "tools/vssenc/job/progress_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/vssenc/common/console.h"

namespace vssenc {
namespace {

constexpr int BarWidth = 24;
constexpr size_t MinLabelWidth = 12;  // name characters kept before the bar and fields go

double SecondsOf(const FileProgress& file)
{
    return file.bytesPerSecond > 0 ? static_cast<double>(file.doneBytes.load()) / file.bytesPerSecond : 0.0;
}

// Fraction done; negative when the length is unknown.
double FractionOf(const FileProgress& file)
{
    if (file.totalBytes == 0)
        return -1.0;
    // Capped at 1 in case more bytes arrive than the stated length promised.
    return std::min(1.0, static_cast<double>(file.doneBytes.load()) / static_cast<double>(file.totalBytes));
}

}  // namespace

std::string FormatDuration(double seconds)
{
    // Written as a negation so that NaN becomes 0 as well, not just negative values.
    if (!(seconds >= 0))
        seconds = 0;
    const long whole = static_cast<long>(seconds);
    char text[48];
    // whole / 60 * 60 strips the full minutes and leaves the seconds with their fraction: 3725.5
    // gives 1, 02 and 05.50, shown as "1:02:05.50".
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%05.2f", whole / 3600, whole / 60 % 60,
                      seconds - static_cast<double>(whole / 60 * 60));
    else
        std::snprintf(text, sizeof text, "%ld:%05.2f", whole / 60,
                      seconds - static_cast<double>(whole / 60 * 60));
    return text;
}

std::string FormatClock(double seconds)
{
    if (!(seconds >= 0))
        seconds = 0;
    // Rounds before splitting, so 59.6 becomes "1:00" and never "0:60".
    const long whole = std::lround(seconds);
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// Units are decimal: 1500 bytes show as "1.5 kB" and 3200000 as "3.20 MB".
std::string FormatSize(uint64_t bytes)
{
    char text[48];
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

ProgressBoard::ProgressBoard(bool enabled, size_t fileCount)
    : enabled_(enabled && ConsoleIsTerminal()), fileCount_(fileCount), start_(Clock::now())
{
    if (enabled_)
        ConsoleWidth();  // reads the width and starts following resizes
}

// The board does not own file; it has to stay valid until End, because Draw reads it from
// whichever thread calls Update.
void ProgressBoard::Begin(FileProgress* file)
{
    std::lock_guard<std::mutex> hold(mutex_);
    running_.push_back(file);
}

void ProgressBoard::End(FileProgress* file)
{
    std::lock_guard<std::mutex> hold(mutex_);
    running_.erase(std::remove(running_.begin(), running_.end(), file), running_.end());
    ++finished_;
    // Keeps the audio time the file reached, since its figures are out of reach once it has left
    // running_.
    finishedSeconds_ += SecondsOf(*file);
    // The line is cleared only after the last running file; otherwise the next Update draws over
    // it.
    if (enabled_ && running_.empty())
        ClearStatus();
}

void ProgressBoard::Update()
{
    if (!enabled_)
        return;
    std::lock_guard<std::mutex> hold(mutex_);
    const Clock::time_point now = Clock::now();
    // Redraws within 100 ms are dropped, unless the terminal was resized and the line has to be
    // laid out anew.
    if (now - lastDraw_ < std::chrono::milliseconds(100) && !ConsoleResized())
        return;
    lastDraw_ = now;
    Draw();
}

void ProgressBoard::Draw()
{
    if (running_.empty())
        return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    double audioSeconds = finishedSeconds_;
    double fractionSum = static_cast<double>(finished_);
    bool known = true;
    for (const FileProgress* file : running_) {
        audioSeconds += SecondsOf(*file);
        const double f = FractionOf(*file);
        // One running file of unknown length is enough to drop percentage, bar and time left for
        // the whole batch.
        known = known && f >= 0;
        // FractionOf returns -1 for an unknown length; the max keeps that from lowering the sum.
        fractionSum += std::max(0.0, f);
    }
    // Every file weighs the same whatever its length: with 4 files, one finished and two half done
    // give 2 / 4, or 50%.
    const double fraction = fileCount_ > 0 ? fractionSum / static_cast<double>(fileCount_) : 0.0;

    std::string label;
    if (fileCount_ == 1)
        label = QuotedName(running_.front()->name);
    else
        label = "[" + std::to_string(finished_) + "/" + std::to_string(fileCount_) + " done, " +
                std::to_string(running_.size()) + " running]";
    char text[160];
    std::string stats, shortStats;
    if (known) {
        // Assumes the pace so far continues: 30 s elapsed at 25% leaves 30 * 0.75 / 0.25 = 90 s,
        // shown as "1:30".
        const double remaining = fraction > 0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        const std::string left = fraction > 0 ? FormatClock(remaining) : "?:??";
        std::snprintf(text, sizeof text, " %5.1f%%  %s elapsed  %s left", fraction * 100.0,
                      FormatClock(elapsed).c_str(), left.c_str());
        stats = text;
        std::snprintf(text, sizeof text, " %.0f%% %s left", fraction * 100.0, left.c_str());
        shortStats = text;
    } else {
        std::snprintf(text, sizeof text, " %s of audio  %s elapsed", FormatDuration(audioSeconds).c_str(),
                      FormatClock(elapsed).c_str());
        stats = text;
        shortStats = " " + FormatDuration(audioSeconds);
    }
    std::string speed;
    // Too short a time would give a meaningless speed, or a division by zero.
    if (elapsed > 0.05) {
        std::snprintf(text, sizeof text, "  %.1fx", audioSeconds / elapsed);
        speed = text;
    }
    auto bar = [&](int width) {
        if (!known)
            return std::string();
        // Rounds down, so the bar is full only at 100%; half done fills 12 of 24 cells.
        const int filled = static_cast<int>(fraction * width);
        return " [" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(width - filled), '.') + "]";
    };
    // The widest variant that fits the terminal; ShowStatus cuts whatever is still too wide.
    const size_t width = static_cast<size_t>(std::max(1, ConsoleWidth() - 1));
    // The tails must go from wide to narrow, because LayOutStatus takes the first that fits. With
    // an unknown length bar() returns nothing and the first three are equal.
    ShowStatus(LayOutStatus(
        label, fileCount_ != 1,
        {bar(BarWidth) + stats + speed, bar(10) + stats + speed, stats + speed, stats, shortStats}, width));
}

std::string LayOutStatus(const std::string& label, bool counter, const std::vector<std::string>& tails,
                         size_t width)
{
    for (size_t i = 0; i < tails.size(); ++i) {
        const std::string& tail = tails[i];
        // Clamped at 0, as the unsigned subtraction would wrap for a tail wider than the line.
        const size_t room = width > tail.size() ? width - tail.size() : 0;
        const size_t needed = counter ? label.size() : std::min(label.size(), MinLabelWidth);
        // A file name accepts the last tail even without enough room, while a counter never does
        // and falls through to the return below the loop.
        if (room < needed && (counter || i + 1 < tails.size()))
            continue;
        std::string shown = label;
        // With 15 columns of room, a 20-character name becomes "..." and its last 12 characters.
        // With 3 or fewer there is no space for the dots, and the name's first characters are
        // shown.
        if (shown.size() > room)
            shown = room > 3 ? "..." + shown.substr(shown.size() - (room - 3)) : shown.substr(0, room);
        return shown + tail;
    }
    return label;  // a counter alone, when no tail leaves it room
}

}  // namespace vssenc
