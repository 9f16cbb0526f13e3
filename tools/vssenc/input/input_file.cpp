#include "tools/vssenc/input/input_file.h"

#include <cstring>
#include <sys/stat.h>

#include "host/vss_types.h"
#include "tools/vssenc/common/descriptor_limit.h"
#include "tools/vssenc/input/flac_source.h"
#include "tools/vssenc/input/ogg_chain_source.h"
#include "tools/vssenc/input/ogg_head.h"
#include "tools/vssenc/input/ogg_page_walk.h"
#include "tools/vssenc/input/sndfile_source.h"
#include "tools/vssenc/input/tag_chunks.h"

namespace vssenc {
namespace {

enum class Container { Flac, Ogg, Other };

// Whether the bytes are native FLAC: "fLaC" at the start, or after an ID3v2
// tag (which libFLAC skips itself).
bool IsFlac(InputBytes& bytes)
{
    uint8_t head[10];
    const int64_t n = bytes.ReadAt(0, head, sizeof head);
    if (n >= 4 && std::memcmp(head, "fLaC", 4) == 0)
        return true;
    if (n < 10 || std::memcmp(head, "ID3", 3) != 0)
        return false;
    // The tag's size: four 7-bit bytes, plus the header and a footer when flagged.
    int64_t size = 10;
    for (int i = 6; i < 10; ++i)
        size += int64_t{head[i] & 0x7F} << (7 * (9 - i));
    if ((head[5] & 0x10) != 0)
        size += 10;
    char magic[4];
    return bytes.ReadAt(size, magic, 4) == 4 && std::memcmp(magic, "fLaC", 4) == 0;
}

}  // namespace

bool IsEncoderComment(const Comment& comment)
{
    return SameCommentName(comment.name, "ENCODER") || SameCommentName(comment.name, "ENCODER_OPTIONS");
}

bool IsPictureComment(const Comment& comment)
{
    return SameCommentName(comment.name, "METADATA_BLOCK_PICTURE") ||
           SameCommentName(comment.name, "COVERART") || SameCommentName(comment.name, "COVERARTMIME");
}

InputFile::InputFile(std::string path) : path_(std::move(path)) {}

InputFile::~InputFile()
{
    // The decoders read through the bytes and close their handles there.
    decoder_.reset();
}

bool InputFile::Probe(const InputOptions& options, bool keepOpen)
{
    // A pipe's bytes belong to the encode, and opening a FIFO waits for its writer.
    struct stat st {};
    if (path_ == "-" || bytes_ || ::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file cut short still has a length and tags worth knowing.
    InputOptions lenient = options;
    lenient.ignoreLength = true;
    std::string error;
    const bool read = Open(lenient, &error);
    decoder_.reset();
    pictures_ = CommentList();
    if (!keepOpen)
        bytes_.reset();
    return read;
}

bool InputFile::Open(const InputOptions& options, std::string* error)
{
    if (!bytes_) {
        bytes_ = InputBytes::Open(path_, error);
        if (!bytes_)
            return false;
        ++opens_;
        if (!bytes_->regular()) {
            streamPages_ = std::make_unique<OggPageWalk>();
            bytes_->WatchStream([walk = streamPages_.get()](const uint8_t* data, size_t size) { walk->Feed(data, size); });
        }
    }
    decoder_.reset();
    comments_.clear();
    pictures_.clear();
    work_ = 0;
    oggHeadersEnd_ = -1;
    oggEmptyGranule_ = 0;
    ignoreLength_ = options.ignoreLength;
    if (!Decode(options, error)) {
        decoder_.reset();
        return false;
    }
    if (options.raw != nullptr) {
        const int sampleBytes = options.raw->bits / 8;
        if (bytes_->regular() && sampleBytes > 0)
            work_ = static_cast<uint64_t>(bytes_->size()) / static_cast<uint64_t>(sampleBytes);
    } else if (decoder_->totalFrames() > 0) {
        work_ = static_cast<uint64_t>(decoder_->totalFrames()) * static_cast<uint64_t>(decoder_->channels());
    }
    return true;
}

bool InputFile::Decode(const InputOptions& options, std::string* error)
{
    InputBytes& bytes = *bytes_;
    CommentList found, blocks;
    const bool nativeFlac = options.raw == nullptr && IsFlac(bytes);
    OggHead head = options.raw == nullptr && !nativeFlac ? ReadOggHead(bytes) : OggHead{};
    if (nativeFlac || head.codec == OggCodec::Flac) {
        std::unique_ptr<FlacSource> flac = FlacSource::Open(&bytes, !nativeFlac, options.ignoreLength, error);
        if (!flac)
            return false;
        found = flac->TakeComments();
        blocks = flac->TakePictures();
        decoder_ = std::move(flac);
    } else {
        // libvorbis and libopus take a damaged comment header for no audio at
        // all: an encode that ends at once with nothing to show for it.
        if (head.commentsDamaged) {
            *error = std::string("the ") + (head.codec == OggCodec::Vorbis ? "Ogg Vorbis" : "Opus") +
                     " comment header is damaged (its counts or lengths run past it, or the stream ends "
                     "before it); its audio cannot be read";
            return false;
        }
        if (head.codec == OggCodec::Vorbis || head.codec == OggCodec::Opus) {
            std::unique_ptr<OggChainSource> ogg =
                OggChainSource::Open(&bytes, head.codec, options.ignoreLength, error);
            // A decoder that cannot start on a stream cut short: say what is wrong with it.
            if (!ogg && endsInsidePage())
                *error = "the Ogg stream ends inside a page (truncated or damaged): " + *error;
            if (!ogg)
                return false;
            bytes.KeepNoMore();
            found = std::move(head.comments);
            oggHeadersEnd_ = head.headersEnd;
            oggEmptyGranule_ = head.emptyGranule;
            decoder_ = std::move(ogg);
        } else {
            std::unique_ptr<SndfileSource> source =
                SndfileSource::Open(&bytes, options.raw, options.ignoreLength, error);
            if (!source)
                return false;
            if (options.raw == nullptr) {
                ChunkTags chunks = ReadTagChunks(bytes);
                found = MergeChunkTags(CommentsFromTagSet(source->tags()), chunks);
                blocks = std::move(chunks.pictures);
            }
            decoder_ = std::move(source);
        }
    }
    for (Comment& comment : found) {
        if (IsEncoderComment(comment))
            continue;
        (IsPictureComment(comment) ? pictures_ : comments_).push_back(std::move(comment));
    }
    for (Comment& picture : blocks)
        pictures_.push_back(std::move(picture));
    return true;
}

std::string InputFile::readProblem() const
{
    std::string problem = decoder_->readProblem();
    // A stop ends the read early; that is no damage of the input.
    if (!problem.empty() || interrupted())
        return problem;
    // The decoders deliver the whole pages and pass over a cut one in silence.
    if (oggHeadersEnd_ >= 0 && !ignoreLength_ && endsInsidePage())
        return "the Ogg stream ends inside a page (truncated or damaged; --ignore-length encodes the whole pages)";
    if (decoder_->framesRead() > 0)
        return problem;
    // Ogg Vorbis and Opus: the header pages are known here, and the pages
    // after them are the audio's (those of a stream, which went through
    // once, as they passed: header pages have no later granule position than
    // an empty stream's); every other container asks its decoder.
    bool empty = decoder_->audioPartEmpty();
    if (oggHeadersEnd_ >= 0)
        empty = bytes_->regular() ? OggAudioEmpty(*bytes_, oggHeadersEnd_, oggEmptyGranule_)
                                  : streamPages_->maxGranule() <= oggEmptyGranule_;
    if (!empty)
        problem = "no audio could be read, though the input holds more than its header (damaged)";
    return problem;
}

std::vector<std::string> InputFile::notes() const
{
    std::vector<std::string> notes = decoder_->notes();
    if (oggHeadersEnd_ >= 0 && ignoreLength_ && !interrupted() && endsInsidePage())
        notes.push_back("the Ogg stream ends inside a page (truncated); encoded the whole pages before it");
    return notes;
}

bool InputFile::endsInsidePage() const
{
    if (!bytes_->regular() && !bytes_->streamEnded())
        return false;
    const OggPageWalk walk = bytes_->regular() ? WalkPages(*bytes_) : *streamPages_;
    return !walk.lost() && !walk.wholePages();
}

uint32_t InputFile::GetLength(uint64_t* frames)
{
    if (frames == nullptr)
        return VSS_E_INVALID;
    const int64_t total = totalFrames();
    *frames = total >= 0 ? static_cast<uint64_t>(total) : 0;
    return total >= 0 ? static_cast<uint32_t>(VSS_OK) : 1u;
}

uint32_t InputFile::GetFormat(WaveFormatRecord* format)
{
    if (format == nullptr)
        return VSS_E_INVALID;
    const int bytes = BytesPerSample(kind());
    format->wFormatTag = kind() == SampleKind::F32 ? WaveFormatFloat : WaveFormatPcm;
    format->nChannels = static_cast<uint16_t>(channels());
    format->nSamplesPerSec = static_cast<uint32_t>(rate());
    format->nBlockAlign = static_cast<uint16_t>(bytes * channels());
    format->nAvgBytesPerSec = format->nSamplesPerSec * static_cast<uint32_t>(bytes * channels());
    format->wBitsPerSample = static_cast<uint16_t>(bytes * 8);
    return VSS_OK;
}

uint32_t InputFile::Read(void* buffer, uint32_t wanted, uint32_t* got)
{
    if (got == nullptr)
        return VSS_E_INVALID;
    *got = 0;
    if (buffer == nullptr)
        return VSS_E_INVALID;
    decoder_->Read(buffer, wanted, got);
    return VSS_OK;
}

std::vector<std::unique_ptr<InputFile>> ProbeInputs(const std::vector<std::string>& paths,
                                                    const InputOptions& options, bool probe, size_t reserve)
{
    std::vector<std::unique_ptr<InputFile>> inputs;
    inputs.reserve(paths.size());
    for (const std::string& path : paths)
        inputs.push_back(std::make_unique<InputFile>(path));
    if (!probe)
        return inputs;
    // A limit that cannot be read is taken for the usual 1024.
    const uint64_t limit = RaiseDescriptorLimit(paths.size() + reserve).value_or(1024);
    size_t room = limit > reserve ? static_cast<size_t>(limit - reserve) : 0;
    for (std::unique_ptr<InputFile>& input : inputs) {
        const bool keep = room > 0;
        input->Probe(options, keep);
        if (keep && input->opens() > 0)
            --room;
    }
    return inputs;
}

}  // namespace vssenc
