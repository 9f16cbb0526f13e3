// The host's audio source over libsndfile. It reports the input file's own
// sample format wherever the plug-in has a reader for it (8-bit unsigned,
// 16/24/32-bit integer, 32-bit float, all little-endian) and converts every
// other format to the nearest of those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "host/host_streams.h"
#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

// Headerless input, described on the command line.
struct RawFormat {
    int rate = 44100;
    int channels = 2;
    int bits = 16;  // 8 (unsigned), 16, 24, 32; with floating 32 or 64
    bool floating = false;
    bool bigEndian = false;
};

// What the plug-in is handed.
enum class SampleKind { U8, S16, S24, S32, F32 };
int BytesPerSample(SampleKind kind);
const char* SampleKindText(SampleKind kind);  // "16-bit integer"

class SndfileSource final : public Class_VAudioSource {
public:
    // path "-" reads standard input; a pipe is read as it comes, and any
    // format libsndfile reads from a file reads from a pipe too. raw null: the
    // format comes from the file. A header whose audio size is a streaming
    // writer's placeholder is read to the end of the input. ignoreLength
    // encodes an input that holds less audio than its header promises (with a
    // note) and reads audio after a header that gives it a size of 0.
    static std::unique_ptr<SndfileSource> Open(const std::string& path, const RawFormat* raw,
                                               bool ignoreLength, std::string* error);
    ~SndfileSource();

    uint32_t GetLength(uint64_t* frames) override;
    uint32_t GetFormat(WaveFormatRecord* format) override;
    uint32_t Read(void* buffer, uint32_t wanted, uint32_t* got) override;

    int channels() const { return info_.channels; }
    int rate() const { return info_.samplerate; }
    SampleKind kind() const { return kind_; }
    // Total frames the encode will read, for progress; -1 when unknown (a stream, say).
    int64_t totalFrames() const { return totalFrames_; }
    int64_t framesRead() const { return framesRead_; }
    // Bytes of the reported format per frame.
    uint32_t blockAlign() const { return static_cast<uint32_t>(BytesPerSample(kind_) * info_.channels); }
    // The file's own encoding, e.g. "24-bit PCM in WAV" or "64-bit float in AIFF".
    const std::string& description() const { return description_; }
    // Whether the samples are converted on the way (the file's format has no reader).
    bool converted() const { return converted_; }
    TagSet tags() const;
    // After the encode: a read error or an input that ended before its header's
    // frame count; empty when the input was read cleanly to its end.
    std::string readProblem() const;
    // Warnings for the user: audio read against what the header says, a
    // truncation encoded on request, a partial last frame dropped.
    std::vector<std::string> notes() const;
    // A stop signal ended a read: the input did not really end.
    bool interrupted() const;

private:
    SndfileSource() = default;

    std::unique_ptr<InputBytes> bytes_;  // owns and closes the libsndfile handles
    SNDFILE* file_ = nullptr;            // the file as libsndfile opened it: format and metadata
    SNDFILE* reader_ = nullptr;          // where the audio is read: file_, or its data read as headerless
    bool ignoreLength_ = false;
    int64_t promisedFrames_ = -1;  // from the header; -1 for none
    int rawFrameBytes_ = 0;        // bytes per frame when read as headerless data
    int64_t rawBase_ = 0;          // where that data starts
    std::vector<std::string> notes_;
    SF_INFO info_{};
    SampleKind kind_ = SampleKind::S16;
    bool converted_ = false;
    int64_t totalFrames_ = -1;
    int64_t framesRead_ = 0;
    std::string description_;
    std::vector<int32_t> scratch_;
};

}  // namespace vssenc
