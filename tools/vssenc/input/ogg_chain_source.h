// Ogg Vorbis and Opus read with libvorbisfile and libopusfile over the
// input's bytes: every link of a chained stream (files joined with cat, a
// stream dump) in turn, as one stream, and in each link only its Vorbis or
// Opus stream (an Ogg Skeleton beside it is passed over). Every link must
// have the first one's rate and channel count: a chain of other links is
// refused, since their audio cannot go into one Vorbis stream as it is.
// A regular file is opened seekable, so the decoders give the whole chain's
// length up front; a stream is read once, in order, and decodes to the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/vssenc/input/audio_decoder.h"
#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/input/ogg_head.h"

namespace vssenc {

class OggChainSource final : public AudioDecoder {
public:
    // codec: Vorbis or Opus, as the stream's head says. Null with *error
    // when the decoder cannot read the first link's headers. A file's
    // length, from its pages' granule positions, is held to as a promise
    // (ignoreLength: fewer frames are a note, not an error).
    static std::unique_ptr<OggChainSource> Open(InputBytes* bytes, OggCodec codec, bool ignoreLength,
                                                std::string* error);
    ~OggChainSource() override;

    int channels() const override { return channels_; }
    int rate() const override { return rate_; }
    SampleKind kind() const override { return SampleKind::F32; }
    bool converted() const override { return false; }
    const std::string& description() const override { return description_; }
    int64_t totalFrames() const override { return totalFrames_; }
    int64_t framesRead() const override { return framesRead_; }
    void Read(void* buffer, uint32_t wanted, uint32_t* got) override;
    std::string readProblem() const override;
    // The empty-audio rule of Ogg streams lives with the input file, which
    // knows where the headers end.
    bool audioPartEmpty() const override { return true; }
    std::vector<std::string> notes() const override;

    // libvorbisfile or libopusfile, behind one face.
    class Decoder;

private:
    OggChainSource() = default;

    // A link of the shape of the first; false (and the problem noted) otherwise.
    bool CheckLink(int rate, int channels, uint32_t serial);

    std::unique_ptr<Decoder> decoder_;
    int channels_ = 0;
    int rate_ = 0;
    std::string description_;
    int64_t totalFrames_ = -1;
    int64_t framesRead_ = 0;
    bool ignoreLength_ = false;
    uint32_t serial_ = 0;  // the current link's stream serial
    int links_ = 1;
    bool ended_ = false;
    bool hole_ = false;        // a gap inside a link
    bool holeBefore_ = false;  // the decoder reported a gap before the frames to come
    std::string problem_;
    // Decoded frames not yet handed out, interleaved floats.
    std::vector<float> pending_;
    size_t pendingAt_ = 0;
};

}  // namespace vssenc
