// FLAC and Ogg FLAC read in one pass with libFLAC's stream decoder over the
// input's bytes, the way opus-tools reads FLAC: the metadata callback takes the
// stream information, every Vorbis comment and every picture while the
// decoder reads its way to the audio, and the write callback feeds the PCM.
// Nothing is read twice, so a pipe gives what a file gives.
#pragma once

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/vssenc/input/audio_decoder.h"
#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

class FlacSource final : public AudioDecoder {
public:
    // Reads the metadata: null with *error when the stream cannot be decoded
    // up to its first frame. ogg: the FLAC stream is inside Ogg.
    static std::unique_ptr<FlacSource> Open(InputBytes* bytes, bool ogg, bool ignoreLength,
                                            std::string* error);
    ~FlacSource() override;

    int channels() const override { return channels_; }
    int rate() const override { return rate_; }
    SampleKind kind() const override { return kind_; }
    bool converted() const override { return converted_; }
    const std::string& description() const override { return description_; }
    int64_t totalFrames() const override { return promisedFrames_; }
    int64_t framesRead() const override { return framesRead_; }
    void Read(void* buffer, uint32_t wanted, uint32_t* got) override;
    std::string readProblem() const override;
    bool audioPartEmpty() const override { return decodeError_.empty(); }
    std::vector<std::string> notes() const override;

    // Every Vorbis comment, and every PICTURE block as its
    // METADATA_BLOCK_PICTURE comment, in the stream's order; taken once.
    CommentList TakeComments() { return std::move(comments_); }
    CommentList TakePictures() { return std::move(pictures_); }

private:
    struct DecoderDeleter {
        void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
    };
    FlacSource() = default;

    static FLAC__StreamDecoderReadStatus OnRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                size_t* bytes, void* user);
    static FLAC__StreamDecoderSeekStatus OnSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* user);
    static FLAC__StreamDecoderTellStatus OnTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user);
    static FLAC__StreamDecoderLengthStatus OnLength(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                    void* user);
    static FLAC__bool OnEof(const FLAC__StreamDecoder*, void* user);
    static FLAC__StreamDecoderWriteStatus OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const channels[], void* user);
    static void OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* user);
    static void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user);

    InputBytes* bytes_ = nullptr;
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder_;
    int64_t position_ = 0;  // the next byte the decoder reads
    bool ignoreLength_ = false;
    int channels_ = 0;
    int rate_ = 0;
    int bits_ = 0;
    SampleKind kind_ = SampleKind::S16;
    bool converted_ = false;
    std::string description_;
    int64_t promisedFrames_ = -1;  // STREAMINFO's total; -1 when the stream does not say
    int64_t framesRead_ = 0;
    bool streamInfo_ = false;
    bool shapeChanged_ = false;  // a frame of another channel count or depth
    std::string decodeError_;    // the first error the decoder reported
    CommentList comments_;
    CommentList pictures_;
    // Decoded frames not yet handed out, interleaved, in kind_'s bytes.
    std::vector<uint8_t> pending_;
    size_t pendingAt_ = 0;
};

}  // namespace vssenc
