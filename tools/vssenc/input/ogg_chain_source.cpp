/*
 * Turns the bytes of an Ogg Vorbis or Opus input into one run of interleaved floats. Open first
 * asks a throwaway seekable decoder for a regular file's length, then keeps a second decoder that
 * reads from the start in order. Read pulls blocks from it into pending_, has CheckLink compare
 * each block's shape with the first link's, and copies whole frames out. Gaps, link changes and
 * errors met on the way stay in hole_, links_ and problem_, which readProblem and notes report
 * once reading is over.
 */
#include "tools/vssenc/input/ogg_chain_source.h"

#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vssenc {

// One of the two libraries behind one face: the next block of interleaved
// floats with the shape and serial of the link it came from.
class OggChainSource::Decoder {
public:
    virtual ~Decoder() = default;
    // The next frames, interleaved in pcm, with their link's shape and
    // serial; 0 at the end, negative on an error.
    virtual long Decode(std::vector<float>* pcm, int* rate, int* channels, uint32_t* serial) = 0;
    virtual int64_t Total() = 0;
    virtual std::string ErrorText(long code) const = 0;
};

namespace {

constexpr int BlockFrames = 4096;

// The bytes as the decoders' callbacks read them: a position of our own.
struct Cursor {
    InputBytes* bytes;
    // Each decoder owns a cursor starting at 0, so the seeks made to measure the chain do not move
    // the one that decodes the audio.
    int64_t position = 0;

    long Read(void* out, int64_t count)
    {
        const int64_t n = bytes->ReadAt(position, out, count);
        position += n;
        return static_cast<long>(n);
    }
    // Works out the target before touching position, so a refused seek (overflow, or a place
    // before the start) leaves the cursor where it was. From SEEK_END, an offset of -100 in 1000
    // bytes gives 900.
    int Seek(int64_t offset, int whence)
    {
        int64_t target = offset;
        if (whence == SEEK_CUR && __builtin_add_overflow(position, offset, &target))
            return -1;
        if (whence == SEEK_END && __builtin_add_overflow(bytes->size(), offset, &target))
            return -1;
        if (target < 0)
            return -1;
        position = target;
        return 0;
    }
};

class VorbisDecoder final : public OggChainSource::Decoder {
public:
    VorbisDecoder(InputBytes* bytes, bool seekable) : cursor_{bytes}, seekable_(seekable) {}
    ~VorbisDecoder() override
    {
        // There is something to free only after a successful open: libvorbisfile cleans up by
        // itself when opening fails.
        if (open_)
            ov_clear(&file_);
    }

    int Open()
    {
        ov_callbacks callbacks{};
        callbacks.read_func = [](void* out, size_t size, size_t count, void* user) -> size_t {
            // The callback follows fread: it returns items, not bytes, hence the division, guarded
            // against a size of 0.
            return static_cast<size_t>(static_cast<Cursor*>(user)->Read(out, static_cast<int64_t>(size * count))) /
                   (size > 0 ? size : 1);
        };
        if (seekable_) {
            callbacks.seek_func = [](void* user, ogg_int64_t offset, int whence) {
                return static_cast<Cursor*>(user)->Seek(offset, whence);
            };
            callbacks.tell_func = [](void* user) { return static_cast<long>(static_cast<Cursor*>(user)->position); };
        }
        const int result = ov_open_callbacks(&cursor_, &file_, nullptr, 0, callbacks);
        open_ = result == 0;
        return result;
    }

    long Decode(std::vector<float>* pcm, int* rate, int* channels, uint32_t* serial) override
    {
        float** planes = nullptr;
        int link = 0;
        // planes points into the library's own buffers, which the next call reuses, so the samples
        // are copied out below. A result of 0 or less goes to Read as it is.
        const long frames = ov_read_float(&file_, &planes, BlockFrames, &link);
        if (frames <= 0)
            return frames;
        // Asked after the read, -1 means the link these frames came from, which may differ from
        // that of the previous block.
        const vorbis_info* info = ov_info(&file_, -1);
        *rate = static_cast<int>(info->rate);
        *channels = info->channels;
        *serial = static_cast<uint32_t>(ov_serialnumber(&file_, -1));
        pcm->resize(static_cast<size_t>(frames) * static_cast<size_t>(info->channels));
        // Planar to interleaved: in stereo, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < info->channels; ++c)
                (*pcm)[static_cast<size_t>(i) * static_cast<size_t>(info->channels) + static_cast<size_t>(c)] =
                    planes[c][i];
        return frames;
    }

    int64_t Total() override
    {
        const ogg_int64_t total = ov_seekable(&file_) ? ov_pcm_total(&file_, -1) : -1;
        return total >= 0 ? total : -1;
    }

    std::string ErrorText(long code) const override
    {
        switch (code) {
        case OV_HOLE: return "the stream has a gap (pages missing or damaged)";
        case OV_EBADLINK: return "a link of the chain is damaged";
        case OV_EREAD: return "read failed";
        default: return "the Vorbis stream is damaged (libvorbisfile error " + std::to_string(code) + ")";
        }
    }

    // Only after Open.
    const vorbis_info* Info() { return ov_info(&file_, -1); }
    uint32_t Serial() { return static_cast<uint32_t>(ov_serialnumber(&file_, -1)); }

private:
    // The library keeps a pointer to this cursor from Open on, so the object must stay at its
    // address afterwards.
    Cursor cursor_;
    bool seekable_;
    OggVorbis_File file_{};
    bool open_ = false;
};

class OpusDecoder final : public OggChainSource::Decoder {
public:
    OpusDecoder(InputBytes* bytes, bool seekable) : cursor_{bytes}, seekable_(seekable) {}
    ~OpusDecoder() override
    {
        if (file_ != nullptr)
            op_free(file_);
    }

    int Open()
    {
        OpusFileCallbacks callbacks{};
        callbacks.read = [](void* user, unsigned char* out, int count) -> int {
            return static_cast<int>(static_cast<Cursor*>(user)->Read(out, count));
        };
        if (seekable_) {
            callbacks.seek = [](void* user, opus_int64 offset, int whence) {
                return static_cast<Cursor*>(user)->Seek(offset, whence);
            };
            callbacks.tell = [](void* user) -> opus_int64 { return static_cast<Cursor*>(user)->position; };
        }
        int error = 0;
        file_ = op_open_callbacks(&cursor_, &callbacks, nullptr, 0, &error);
        return file_ != nullptr ? 0 : error;
    }

    long Decode(std::vector<float>* pcm, int* rate, int* channels, uint32_t* serial) override
    {
        // op_read_float takes the room in floats of all channels; 8 is the most a link may have.
        pcm->resize(static_cast<size_t>(BlockFrames) * 8);
        int link = 0;
        const int frames = op_read_float(file_, pcm->data(), static_cast<int>(pcm->size()), &link);
        // pcm still has its full 32768 floats here, none of them new audio; Read clears it before
        // it looks at the buffer again.
        if (frames <= 0)
            return frames;
        *rate = 48000;
        *channels = op_head(file_, -1)->channel_count;
        *serial = static_cast<uint32_t>(op_serialno(file_, -1));
        // Frames are counted per channel: 960 stereo frames shrink the buffer to 1920 floats, so
        // that its size tells Read how much is pending.
        pcm->resize(static_cast<size_t>(frames) * static_cast<size_t>(*channels));
        return frames;
    }

    int64_t Total() override
    {
        const ogg_int64_t total = op_seekable(file_) ? op_pcm_total(file_, -1) : -1;
        return total >= 0 ? total : -1;
    }

    std::string ErrorText(long code) const override
    {
        switch (code) {
        case OP_HOLE: return "the stream has a gap (pages missing or damaged)";
        case OP_EBADLINK: return "a link of the chain is damaged";
        case OP_EREAD: return "read failed";
        default: return "the Opus stream is damaged (libopusfile error " + std::to_string(code) + ")";
        }
    }

    const OpusHead* Head() { return op_head(file_, -1); }
    uint32_t Serial() { return static_cast<uint32_t>(op_serialno(file_, -1)); }

private:
    Cursor cursor_;
    bool seekable_;
    OggOpusFile* file_ = nullptr;
};

// The chain's length from a decoder that may seek in a regular file (it
// looks for each link's end); -1 for a stream or where it cannot tell.
template <typename SeekableDecoder>
int64_t ChainLength(InputBytes* bytes)
{
    if (!bytes->regular())
        return -1;
    // Lives just for the measurement. If it fails to open, the length is merely unknown; whether
    // the input can be decoded is settled by the second decoder in OggChainSource::Open.
    SeekableDecoder decoder(bytes, true);
    return decoder.Open() == 0 ? decoder.Total() : -1;
}

}  // namespace

// The audio is decoded as a stream in every case, so that a file gives what
// a pipe gives: seeking, libvorbisfile takes links that share a serial
// number for one.
std::unique_ptr<OggChainSource> OggChainSource::Open(InputBytes* bytes, OggCodec codec, bool ignoreLength,
                                                     std::string* error)
{
    std::unique_ptr<OggChainSource> source(new OggChainSource);
    source->ignoreLength_ = ignoreLength;
    if (codec == OggCodec::Vorbis) {
        source->totalFrames_ = ChainLength<VorbisDecoder>(bytes);
        auto vorbis = std::make_unique<VorbisDecoder>(bytes, false);
        if (const int result = vorbis->Open(); result != 0) {
            *error = "the Ogg Vorbis stream cannot be decoded (" + vorbis->ErrorText(result) + ")";
            return nullptr;
        }
        source->rate_ = static_cast<int>(vorbis->Info()->rate);
        source->channels_ = vorbis->Info()->channels;
        // Seeds CheckLink with the first link's serial: links_ already counts that link, so its
        // first block must not look like a change.
        source->serial_ = vorbis->Serial();
        source->description_ = "Vorbis in Ogg";
        source->decoder_ = std::move(vorbis);
    } else {
        source->totalFrames_ = ChainLength<OpusDecoder>(bytes);
        auto opus = std::make_unique<OpusDecoder>(bytes, false);
        if (const int result = opus->Open(); result != 0) {
            *error = "the Opus stream cannot be decoded (" + opus->ErrorText(result) + ")";
            return nullptr;
        }
        source->rate_ = 48000;
        source->channels_ = opus->Head()->channel_count;
        source->serial_ = opus->Serial();
        source->description_ = "Opus in Ogg";
        source->decoder_ = std::move(opus);
    }
    return source;
}

// Defined here, where Decoder is a complete type, as the unique_ptr member needs.
OggChainSource::~OggChainSource() = default;

// Recognises a new link by a changed serial number, and counts it before comparing shapes so that
// the message names the right one: a mono link straight after a stereo first is reported as link
// 2. Neighbouring links with the same serial count as one.
bool OggChainSource::CheckLink(int rate, int channels, uint32_t serial)
{
    if (serial != serial_) {
        serial_ = serial;
        ++links_;
    }
    if (rate == rate_ && channels == channels_)
        return true;
    problem_ = "link " + std::to_string(links_) + " of the chained stream has " + std::to_string(channels) +
               " channels at " + std::to_string(rate) + " Hz, the first " + std::to_string(channels_) + " at " +
               std::to_string(rate_) + " Hz: a chain of different formats is not encoded (convert the links to "
               "one format, or encode them one by one)";
    return false;
}

void OggChainSource::Read(void* buffer, uint32_t wanted, uint32_t* got)
{
    const size_t frameFloats = static_cast<size_t>(channels_);
    // Rounds down to whole frames: for stereo, 1001 bytes hold 125 frames of 8 bytes, so want is
    // 250 floats. Room for less than one frame gives 0.
    const size_t want = wanted / (frameFloats * sizeof(float)) * frameFloats;
    auto* out = static_cast<float*>(buffer);
    size_t done = 0;
    while (done < want) {
        if (pendingAt_ < pending_.size()) {
            const size_t n = std::min(want - done, pending_.size() - pendingAt_);
            std::memcpy(out + done, pending_.data() + pendingAt_, n * sizeof(float));
            pendingAt_ += n;
            done += n;
            continue;
        }
        // Once set, later calls hand out nothing and do not go back to the decoder.
        if (ended_)
            break;
        int rate = 0, channels = 0;
        uint32_t serial = 0;
        const long frames = decoder_->Decode(&pending_, &rate, &channels, &serial);
        pendingAt_ = 0;
        if (frames == OV_HOLE) {
            // The decoders go on after a gap (OP_HOLE is the same code); the
            // audio around it is whole. Read as a stream, libvorbisfile also
            // reports one where a new link begins: that is no gap.
            holeBefore_ = true;
            pending_.clear();
            continue;
        }
        if (frames > 0 && holeBefore_) {
            // serial_ is still the link of the last accepted block, since CheckLink runs further
            // down: the same serial means the gap lay inside that link, another one that the hole
            // was just the join. With the two checks swapped, each such join would be noted as a
            // gap.
            hole_ = hole_ || serial == serial_;
            holeBefore_ = false;
        }
        // The end, an error and a link of another shape all finish the stream here. A plain end
        // leaves problem_ empty, and a refused link has had it set by CheckLink. The block is
        // dropped, while frames already copied in this call are still handed out.
        if (frames <= 0 || !CheckLink(rate, channels, serial)) {
            if (frames < 0 && problem_.empty())
                problem_ = decoder_->ErrorText(frames);
            pending_.clear();
            ended_ = true;
        }
    }
    framesRead_ += static_cast<int64_t>(done / frameFloats);
    *got = static_cast<uint32_t>(done * sizeof(float));
}

std::string OggChainSource::readProblem() const
{
    // A recorded problem wins over a short count; in the other cases problem_ is empty, which
    // means no problem. With 90000 of 100000 frames read the message below is given, so the answer
    // is meaningful only after reading has ended.
    if (!problem_.empty() || ignoreLength_ || totalFrames_ < 0 || framesRead_ >= totalFrames_)
        return problem_;
    return "the input ended after " + std::to_string(framesRead_) + " of " + std::to_string(totalFrames_) +
           " frames its pages' positions give (truncated or damaged; --ignore-length encodes what is there)";
}

std::vector<std::string> OggChainSource::notes() const
{
    std::vector<std::string> notes = LengthNotes(totalFrames_, framesRead_, ignoreLength_);
    if (links_ > 1)
        notes.push_back("a chained stream of " + std::to_string(links_) + " links; all of them encoded as one stream");
    if (hole_)
        notes.push_back("the stream has a gap (pages missing or damaged); the audio around it was encoded");
    return notes;
}

}  // namespace vssenc
