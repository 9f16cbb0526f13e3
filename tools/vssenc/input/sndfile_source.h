// The decoder for every format libsndfile reads (WAV, AIFF, W64, RF64, CAF,
// Ogg Vorbis and Opus, headerless PCM, ...). It reports the input file's own
// sample format wherever the plug-in has a reader for it (8-bit unsigned,
// 16/24/32-bit integer, 32-bit float, all little-endian) and converts every
// other format to the nearest of those.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "tools/vssenc/input/audio_decoder.h"
#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

struct DeclaredSize;  // what a container's header promises of its audio

// The headerless PCM layouts --raw reads, and libsndfile's subformat for each:
// 8-bit unsigned, 16/24/32-bit integer, 32/64-bit float.
struct RawLayout {
    int bits;
    bool floating;
    int subformat;
};
const std::vector<RawLayout>& RawLayouts();
// The layout with raw's bits and floating; null when there is none.
const RawLayout* RawLayoutOf(const RawFormat& raw);

class SndfileSource final : public AudioDecoder {
public:
    // Reads the input's bytes (which outlive it); a stream is read as it
    // comes, and any format libsndfile reads from a file reads from a pipe
    // too. raw null: the format comes from the file. A header whose audio
    // size is a streaming writer's placeholder is read to the end of the
    // input. ignoreLength encodes an input that holds less audio than its
    // header promises (with a note) and reads audio after a header that gives
    // it a size of 0.
    static std::unique_ptr<SndfileSource> Open(InputBytes* bytes, const RawFormat* raw, bool ignoreLength,
                                               std::string* error);
    ~SndfileSource() override;

    int channels() const override { return info_.channels; }
    int rate() const override { return info_.samplerate; }
    SampleKind kind() const override { return kind_; }
    bool converted() const override { return converted_; }
    const std::string& description() const override { return description_; }
    int64_t totalFrames() const override { return totalFrames_; }
    int64_t framesRead() const override { return framesRead_; }
    void Read(void* buffer, uint32_t wanted, uint32_t* got) override;
    std::string readProblem() const override;
    bool audioPartEmpty() const override;
    std::vector<std::string> notes() const override;

    // The fields libsndfile reports from the container's metadata.
    TagSet tags() const;

private:
    SndfileSource() = default;
    // The steps of Open: libsndfile's open of the input (the format from raw,
    // or from an open-ended CAF's header, or found by libsndfile; *caf says
    // which), then one of the length policies: headerless data, a container
    // whose size is open-ended (read to the end), or one held to its size.
    bool OpenFile(const RawFormat* raw, bool* caf, std::string* error);
    void TakeHeaderlessLength();
    bool TakeDeclaredLength(std::string* error);
    bool ReadPastOpenEndedSize(std::string* error);
    bool HoldToDeclaredSize(const DeclaredSize& declared, std::string* error);
    // Reads the audio as headerless data from offset on, in the file's format.
    bool ReadAsHeaderlessFrom(int64_t offset);
    uint32_t blockAlign() const { return static_cast<uint32_t>(BytesPerSample(kind_) * info_.channels); }

    InputBytes* bytes_ = nullptr;
    SNDFILE* file_ = nullptr;    // the file as libsndfile opened it: format and metadata
    SNDFILE* reader_ = nullptr;  // where the audio is read: file_, or its data read as headerless
    bool ignoreLength_ = false;
    int64_t promisedFrames_ = -1;  // from the header; -1 for none
    int rawFrameBytes_ = 0;        // bytes per frame when read as headerless data
    int64_t rawBase_ = 0;          // where that data starts
    int64_t dataOffset_ = -1;      // where the container's audio starts; -1 where unknown
    bool chunkAtData_ = false;     // a chunk, not audio, begins there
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
