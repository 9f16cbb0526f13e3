/*
 * Decodes native or Ogg FLAC with libFLAC's stream decoder and hands it out as interleaved
 * little-endian PCM. Open runs the decoder through the metadata, so OnMetadata has stored the
 * stream's shape, comments and pictures before the sample kind is chosen. Read then decodes a
 * frame at a time: OnWrite queues the converted samples in pending_, and Read drains them from
 * pendingAt_. The callbacks reach the object through their user pointer and share position_, the
 * decoder's place in the input. Failures while decoding are only recorded; readProblem and notes
 * weigh them against framesRead_, so they are to be asked once reading has ended.
 */
#include "tools/vssenc/input/flac_source.h"

#include <algorithm>
#include <cstring>

#include "tools/vssenc/input/ogg_head.h"
#include "tools/vssenc/tags/picture_block.h"

namespace vssenc {
namespace {

// The reader the plug-in has for a FLAC stream of this depth: the nearest
// width at or above it, the samples shifted to fill it.
SampleKind KindForBits(int bits)
{
    // 12 bits give S16 and 20 bits give S24; OnWrite shifts the samples up by the 4 bits that are
    // left over.
    if (bits <= 8)
        return SampleKind::U8;
    if (bits <= 16)
        return SampleKind::S16;
    if (bits <= 24)
        return SampleKind::S24;
    return SampleKind::S32;
}

// Makes a deep copy, because the block belongs to libFLAC and is valid only during the metadata
// callback.
Picture PictureOf(const FLAC__StreamMetadata_Picture& block)
{
    Picture picture;
    // The type as the integer it is on disk: a value beyond the enumeration's
    // names is no valid enumerator to read.
    static_assert(sizeof block.type == sizeof picture.type, "picture type width");
    std::memcpy(&picture.type, &block.type, sizeof picture.type);
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    picture.mime = block.mime_type != nullptr ? block.mime_type : "";
    picture.description =
        block.description != nullptr ? reinterpret_cast<const char*>(block.description) : "";
    picture.width = block.width;
    picture.height = block.height;
    picture.depth = block.depth;
    picture.colors = block.colors;
    // Taken by length, since image data holds zero bytes.
    picture.data.assign(reinterpret_cast<const char*>(block.data), block.data_length);
    return picture;
}

}  // namespace

// Returns null with *error set on failure. The source keeps the bytes pointer and reads through it
// for as long as it decodes, so the input must outlive it.
std::unique_ptr<FlacSource> FlacSource::Open(InputBytes* bytes, bool ogg, bool ignoreLength,
                                             std::string* error)
{
    std::unique_ptr<FlacSource> source(new FlacSource);
    source->bytes_ = bytes;
    source->ignoreLength_ = ignoreLength;
    source->decoder_.reset(FLAC__stream_decoder_new());
    FLAC__StreamDecoder* decoder = source->decoder_.get();
    if (decoder == nullptr) {
        *error = "out of memory for the FLAC decoder";
        return nullptr;
    }
    // libFLAC reports only STREAMINFO unless asked for more, and it takes such requests only
    // before the decoder is initialised.
    FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_PICTURE);
    // A stream cannot seek: libFLAC then reads straight through.
    const bool regular = bytes->regular();
    // Both init functions have the same signature, so one call below serves either container.
    const auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
    // libFLAC wants seek, tell and length together or not at all, so all three hang on the same
    // condition. The source lives on the heap, so the user pointer stays good after Open returns
    // it.
    const FLAC__StreamDecoderInitStatus status =
        init(decoder, OnRead, regular ? OnSeek : nullptr, regular ? OnTell : nullptr,
             regular ? OnLength : nullptr, OnEof, OnWrite, OnMetadata, OnError, source.get());
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        *error = std::string("the FLAC decoder cannot start: ") + FLAC__StreamDecoderInitStatusString[status];
        return nullptr;
    }
    // Stops before the first audio frame, so OnWrite does not run until kind_ has been set below.
    const bool read = FLAC__stream_decoder_process_until_end_of_metadata(decoder);
    // An interruption or a read error also makes the header look unreadable, so both are asked
    // about first; otherwise the message would blame the file's format.
    if (bytes->interrupted()) {
        *error = "stopped while reading the header";
        return nullptr;
    }
    if (bytes->error() != 0) {
        *error = std::string("read failed: ") + std::strerror(bytes->error());
        return nullptr;
    }
    // Success alone does not prove there was a header: streamInfo_ is set only once OnMetadata has
    // been given a STREAMINFO block. The first decode error, where there is one, says more than
    // the decoder's state.
    if (!read || !source->streamInfo_) {
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
        *error =
            std::string(ogg ? "not a readable Ogg FLAC stream" : "not a readable FLAC stream") + " (" +
            (!source->decodeError_.empty() ? source->decodeError_ : FLAC__StreamDecoderStateString[state]) +
            ")";
        return nullptr;
    }
    // Read divides by the size of a frame, which would be 0 with no channels.
    if (source->channels_ <= 0 || source->rate_ <= 0) {
        *error = "the file reports no channels or no sample rate";
        return nullptr;
    }
    source->kind_ = KindForBits(source->bits_);
    // Samples change if they are shifted or made unsigned: 16-bit passes as it is, 12-bit is
    // widened, and 8-bit fills its width but moves from signed to unsigned.
    source->converted_ =
        source->bits_ != 8 * BytesPerSample(source->kind_) || source->kind_ == SampleKind::U8;
    source->description_ = std::to_string(source->bits_) + "-bit " + (ogg ? "Ogg FLAC" : "FLAC");
    // Reached only on success; the failing returns above leave the input's keeping of bytes as it
    // was.
    bytes->KeepNoMore();
    return source;
}

FlacSource::~FlacSource() = default;

FLAC__StreamDecoderReadStatus FlacSource::OnRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                 size_t* bytes, void* user)
{
    auto* self = static_cast<FlacSource*>(user);
    // Reads at an explicit offset, so a seek needs only to change position_.
    const int64_t n = self->bytes_->ReadAt(self->position_, buffer, static_cast<int64_t>(*bytes));
    self->position_ += n;
    *bytes = static_cast<size_t>(n);
    if (n > 0)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    // No bytes can mean a failure as well as the end. Aborting keeps a failed read from passing
    // for a normal end of stream.
    if (self->bytes_->error() != 0 || self->bytes_->interrupted())
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus FlacSource::OnSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* user)
{
    auto* self = static_cast<FlacSource*>(user);
    // Only a regular file gets this callback; the cast needs a size that is known, as a negative
    // one would turn into a huge limit. An offset equal to the size is allowed.
    if (offset > static_cast<FLAC__uint64>(self->bytes_->size()))
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    self->position_ = static_cast<int64_t>(offset);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus FlacSource::OnTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user)
{
    *offset = static_cast<FLAC__uint64>(static_cast<FlacSource*>(user)->position_);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacSource::OnLength(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                     void* user)
{
    *length = static_cast<FLAC__uint64>(static_cast<FlacSource*>(user)->bytes_->size());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacSource::OnEof(const FLAC__StreamDecoder*, void* user)
{
    auto* self = static_cast<FlacSource*>(user);
    const int64_t size = self->bytes_->size();
    // Streams get this callback too. Where their size is unknown (negative) the answer is no, and
    // the end shows when OnRead gets no bytes.
    return size >= 0 && self->position_ >= size;
}

FLAC__StreamDecoderWriteStatus FlacSource::OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const channels[], void* user)
{
    auto* self = static_cast<FlacSource*>(user);
    const FLAC__FrameHeader& header = frame->header;
    if (static_cast<int>(header.channels) != self->channels_ ||
        static_cast<int>(header.bits_per_sample) != self->bits_) {
        // The plug-in is set up for the stream's first shape; a change mid-stream ends the audio.
        self->shapeChanged_ = true;
        // Leaves the decoder in its aborted state, which ends Read's loop. Nothing already decoded
        // is lost, as Read asks for another frame only once the queue is empty.
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const int width = BytesPerSample(self->kind_);
    // 12-bit samples in S16 shift by 4, so full scale stays full scale: -2048 becomes -32768.
    const int shift = 8 * width - self->bits_;
    const size_t samples = size_t{header.blocksize} * static_cast<size_t>(self->channels_);
    // Starts over at the front once everything is handed out, so the queue does not grow with the
    // stream; otherwise the frame goes behind the unread samples.
    if (self->pendingAt_ == self->pending_.size()) {
        self->pending_.clear();
        self->pendingAt_ = 0;
    }
    const size_t start = self->pending_.size();
    // A stereo block of 4096 in S24 adds 8192 samples of 3 bytes, 24576 bytes.
    self->pending_.resize(start + samples * static_cast<size_t>(width));
    uint8_t* out = self->pending_.data() + start;
    // Interleaved, little-endian, in the reader's width; 8-bit samples unsigned.
    auto interleave = [&](auto put) {
        for (uint32_t i = 0; i < header.blocksize; ++i)
            for (int c = 0; c < self->channels_; ++c) {
                // Shifted as unsigned, which is well defined for negative samples and leaves the
                // same two's complement bits for the bytes written.
                put(out, static_cast<uint32_t>(channels[c][i]) << shift);
                out += width;
            }
    };
    switch (self->kind_) {
    case SampleKind::U8:
        // Moves the signed range to the unsigned one: -128 becomes 0, 0 becomes 128 and 127
        // becomes 255.
        interleave([](uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v + 128); });
        break;
    case SampleKind::S16:
        interleave([](uint8_t* p, uint32_t v) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
        });
        break;
    case SampleKind::S24:
        interleave([](uint8_t* p, uint32_t v) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
        });
        break;
    case SampleKind::S32:
    case SampleKind::F32:
        interleave([](uint8_t* p, uint32_t v) {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            p[3] = static_cast<uint8_t>(v >> 24);
        });
        break;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacSource::OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* user)
{
    auto* self = static_cast<FlacSource*>(user);
    switch (block->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: {
        const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
        self->streamInfo_ = true;
        self->channels_ = static_cast<int>(info.channels);
        self->rate_ = static_cast<int>(info.sample_rate);
        self->bits_ = static_cast<int>(info.bits_per_sample);
        // Zero is how STREAMINFO says the length is unknown, so it is not taken as a promise. The
        // count is per channel, the same unit as framesRead_.
        if (info.total_samples > 0 && info.total_samples < (FLAC__uint64{1} << 48))
            self->promisedFrames_ = static_cast<int64_t>(info.total_samples);
        break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
        for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
            const FLAC__StreamMetadata_VorbisComment_Entry& e = comments.comments[i];
            Comment comment;
            // An entry that does not split is dropped without failing the file; the others keep
            // their order, repeated names included.
            if (SplitCommentEntry(reinterpret_cast<const char*>(e.entry), e.length, &comment))
                self->comments_.push_back(std::move(comment));
        }
        break;
    }
    case FLAC__METADATA_TYPE_PICTURE:
        // Held once, as the comment the stream gets.
        self->pictures_.push_back(
            {"METADATA_BLOCK_PICTURE", PictureCommentValue(PictureOf(block->data.picture))});
        break;
    default:
        break;
    }
}

void FlacSource::OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user)
{
    auto* self = static_cast<FlacSource*>(user);
    // Keeps the first error only: libFLAC looks for the next frame and goes on, and later errors
    // are often consequences of the first.
    if (!self->decodeError_.empty())
        return;
    switch (status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
        self->decodeError_ = "lost sync";
        break;
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
        self->decodeError_ = "a damaged frame header";
        break;
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
        self->decodeError_ = "a frame whose checksum does not match";
        break;
    case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
        self->decodeError_ = "a frame the decoder cannot parse";
        break;
    default:
        self->decodeError_ = FLAC__StreamDecoderErrorStatusString[status];
        break;
    }
}

void FlacSource::Read(void* buffer, uint32_t wanted, uint32_t* got)
{
    const size_t frameBytes = static_cast<size_t>(BytesPerSample(kind_) * channels_);
    // Only whole frames are handed out: 1000 bytes wanted at 6 bytes a frame gives 996, and less
    // than one frame gives 0.
    const size_t want = wanted / frameBytes * frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < want) {
        if (pendingAt_ < pending_.size()) {
            const size_t n = std::min(want - done, pending_.size() - pendingAt_);
            std::memcpy(out + done, pending_.data() + pendingAt_, n);
            pendingAt_ += n;
            done += n;
            continue;
        }
        // Asked before decoding, because libFLAC's process call returns true at the end of the
        // stream and after an abort; without this the loop would never finish.
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_.get());
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED ||
            state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR)
            break;
        // A call may succeed and queue nothing, and the loop then tries again. A failed call ends
        // the loop only if it left no samples to hand out.
        if (!FLAC__stream_decoder_process_single(decoder_.get()) && pendingAt_ == pending_.size())
            break;
    }
    // Counts frames handed out, not frames decoded; done is a whole number of frames here.
    framesRead_ += static_cast<int64_t>(done / frameBytes);
    *got = static_cast<uint32_t>(done);
}

// Empty when there is nothing to report. The causes are tried from the most direct on, since a
// read error or a change of shape also leaves the stream short. Asked before the end, it would
// take the frames still to come for missing ones.
std::string FlacSource::readProblem() const
{
    if (bytes_->error() != 0)
        return std::string("read failed: ") + std::strerror(bytes_->error());
    if (shapeChanged_)
        return "read failed: the FLAC stream changes its channels or sample depth after " +
               std::to_string(framesRead_) + " frames";
    const bool shortOfPromise = promisedFrames_ >= 0 && framesRead_ < promisedFrames_;
    // Bytes the decoder could not read are damage, as flac -d says, even
    // where every promised frame came (a damaged frame that still decoded, or
    // bytes after the last frame).
    if (!decodeError_.empty() && !shortOfPromise)
        return "read failed: the FLAC stream is damaged (" + decodeError_ + ")";
    // A short stream tells its damage here: 900 of 1000 frames after a lost sync gives both counts
    // and "lost sync". With ignoreLength_ a short stream gets neither this message nor the one
    // above.
    if (shortOfPromise && !ignoreLength_)
        return "the input ended after " + std::to_string(framesRead_) + " of " +
               std::to_string(promisedFrames_) + " frames the header promises (truncated or damaged" +
               (!decodeError_.empty() ? ": " + decodeError_ : std::string()) +
               "; --ignore-length encodes what is there)";
    return {};
}

std::vector<std::string> FlacSource::notes() const
{
    // Uses the running count, so the notes are about the whole stream only after the last Read.
    std::vector<std::string> notes;
    // libFLAC decodes every frame it finds, also beyond STREAMINFO's count.
    for (std::string& note : LengthNotes(promisedFrames_, framesRead_, ignoreLength_))
        notes.push_back(std::move(note));
    return notes;
}

}  // namespace vssenc
