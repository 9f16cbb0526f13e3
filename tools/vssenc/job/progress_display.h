// The progress line on standard error (terminals only): percent, elapsed and
// remaining time and speed as a multiple of real time, for one file or for a
// batch running in parallel; and the final line of each file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vssenc {

// One running encode, updated from its progress callback.
struct FileProgress {
    std::string name;
    uint64_t totalBytes = 0;      // input PCM bytes; 0 when unknown
    double bytesPerSecond = 0.0;  // input PCM bytes per second of audio
    std::atomic<uint64_t> doneBytes{0};
};

class ProgressBoard {
public:
    // enabled false (quiet, or standard error is no terminal): draws nothing.
    ProgressBoard(bool enabled, size_t fileCount);

    void Begin(FileProgress* file);
    // The file is over (encoded or not); counts towards the batch.
    void End(FileProgress* file);
    // Redraws at most ten times a second.
    void Update();

private:
    void Draw();  // caller holds mutex_

    using Clock = std::chrono::steady_clock;
    const bool enabled_;
    const size_t fileCount_;
    const Clock::time_point start_;
    std::mutex mutex_;
    std::vector<FileProgress*> running_;
    size_t finished_ = 0;
    double finishedSeconds_ = 0.0;  // audio seconds of finished files
    Clock::time_point lastDraw_{};
};

// The status line: the label, then the first of tails (widest first) that
// leaves it room within width columns. A batch's counter ("[1/3 done, 2
// running]") is kept whole: a tail that would cut it is passed over, and
// with no tail that leaves room it stands alone. A file name keeps at least
// a dozen characters, shortened from the left ("...me.flac"), and comes
// with the last tail when none leaves it more.
std::string LayOutStatus(const std::string& label, bool counter, const std::vector<std::string>& tails,
                         size_t width);

// "3:25.40" style for audio durations, "1:02:03" for longer ones.
std::string FormatDuration(double seconds);
// "0:07" style for wall-clock times.
std::string FormatClock(double seconds);
// "3.2 MB" style.
std::string FormatSize(uint64_t bytes);

}  // namespace vssenc
