// One input of vssenc: a path, a named pipe or standard input ("-"), opened
// once. From that one byte stream it yields everything an encode needs: the
// format, the length where it is known, every comment, every picture and the
// PCM. FLAC and Ogg FLAC are decoded by libFLAC, whose metadata callbacks give
// the comments and pictures during the same pass that feeds the audio; Ogg
// Vorbis and Opus comments come from the stream's own comment header packet,
// read from the head of the stream that the byte reader keeps for libsndfile,
// which decodes every other format. Nothing reopens the path.
//
// A regular file may be probed before the batch starts (its length orders the
// batch, its tags name its output): the probe reads the header through this
// same object and keeps its descriptor, and the encode later reads the file
// again through that descriptor. Streams are never probed: their bytes are
// read once, by the encode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_streams.h"
#include "tools/vssenc/input/audio_decoder.h"
#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

class OggPageWalk;

struct InputOptions {
    const RawFormat* raw = nullptr;  // null: the format comes from the file
    bool ignoreLength = false;
};

// Comments that name the program that wrote the input (ENCODER, as ffmpeg and
// opusenc write it, and ENCODER_OPTIONS): they do not describe the new file.
bool IsEncoderComment(const Comment& comment);
// METADATA_BLOCK_PICTURE and the older COVERART, COVERARTMIME.
bool IsPictureComment(const Comment& comment);

class InputFile final : public Class_VAudioSource {
public:
    // Nothing is opened yet.
    explicit InputFile(std::string path);
    ~InputFile();

    const std::string& path() const { return path_; }
    // How often this object opened its path (once, unless a probe had to
    // give its descriptor back).
    int opens() const { return opens_; }

    // A regular file's header read ahead of the encode: its work and comments
    // are known afterwards. The decoder is released; the descriptor stays
    // open for the encode when keepOpen, else it is closed and Open opens the
    // path again. Standard input, pipes, FIFOs and missing files are left for
    // the encode; false for them.
    bool Probe(const InputOptions& options, bool keepOpen);
    // Opens the input (or takes the probe's descriptor) and reads its header
    // and metadata for the encode; false with *error.
    bool Open(const InputOptions& options, std::string* error);

    // Samples to encode (frames times channels) after Probe or Open; 0 when
    // the header does not say.
    uint64_t work() const { return work_; }
    // Every comment of the input after Probe or Open, in its order and with
    // its names and values as they are (UTF-8), without pictures and without
    // the comments that name the program that wrote the input. Formats
    // without Vorbis comments give the fields libsndfile reports.
    const CommentList& comments() const { return comments_; }
    // Every picture of the input after Open, as comments ready for the
    // stream (METADATA_BLOCK_PICTURE, or the older COVERART pair): a FLAC's
    // PICTURE blocks and the picture comments of any input, in their order.
    const CommentList& pictures() const { return pictures_; }
    // The pictures handed over, so that the encode holds them once.
    CommentList TakePictures() { return std::move(pictures_); }

    uint32_t GetLength(uint64_t* frames) override;
    uint32_t GetFormat(WaveFormatRecord* format) override;
    uint32_t Read(void* buffer, uint32_t wanted, uint32_t* got) override;

    int channels() const { return decoder_->channels(); }
    int rate() const { return decoder_->rate(); }
    SampleKind kind() const { return decoder_->kind(); }
    bool converted() const { return decoder_->converted(); }
    // The file's own encoding, e.g. "24-bit PCM in WAV" or "16-bit FLAC".
    const std::string& description() const { return decoder_->description(); }
    // Total frames the encode will read, for progress; -1 when unknown.
    int64_t totalFrames() const { return decoder_->totalFrames(); }
    int64_t framesRead() const { return decoder_->framesRead(); }
    // Bytes of the reported format per frame.
    uint32_t blockAlign() const { return static_cast<uint32_t>(BytesPerSample(kind()) * channels()); }
    // After the encode: a read error, an input that ended before its
    // header's frame count, or a read that gave no audio from an input whose
    // audio part is not really empty (every container, file or stream);
    // empty when the input was read cleanly to its end.
    std::string readProblem() const;
    std::vector<std::string> notes() const;
    // A stop signal ended a read: the input did not really end.
    bool interrupted() const { return bytes_ && bytes_->interrupted(); }

private:
    bool Decode(const InputOptions& options, std::string* error);
    // Ogg Vorbis and Opus: the input ended inside a page (a file's pages
    // walked now, a stream's as they passed, once it has ended).
    bool endsInsidePage() const;

    std::string path_;
    int opens_ = 0;
    std::unique_ptr<InputBytes> bytes_;      // outlives the decoder, which reads it
    std::unique_ptr<AudioDecoder> decoder_;  // null before Open
    uint64_t work_ = 0;
    int64_t oggHeadersEnd_ = -1;  // Ogg Vorbis and Opus: where the audio's pages begin
    int64_t oggEmptyGranule_ = 0;
    bool ignoreLength_ = false;
    std::unique_ptr<OggPageWalk> streamPages_;  // a stream's bytes as Ogg pages, as they were read
    CommentList comments_, pictures_;
};

// One InputFile per path. With probe, the regular files among them are
// probed; each keeps its descriptor for its encode while the process may
// hold that many: the soft RLIMIT_NOFILE is raised (up to the hard limit) to
// the paths plus `reserve` descriptors for everything else, and a probe
// beyond what it allows closes its descriptor again.
std::vector<std::unique_ptr<InputFile>> ProbeInputs(const std::vector<std::string>& paths,
                                                    const InputOptions& options, bool probe, size_t reserve);

}  // namespace vssenc
